/*
 * Checks the plain list helpers behind the calendar and contact views: splitting typed addresses,
 * telling directory contacts from own ones by id, and picking the shown events of a day range.
 */
#include "ui/calendar/lists.hpp"

#include <gtest/gtest.h>

namespace ui::calendar {
namespace {

TEST(SplitAddresses, TrimsAndDropsEmptyPieces) {
  // Semicolons and commas both separate, and a piece holding only spaces is dropped.
  EXPECT_EQ(split_addresses("a; b, ,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_addresses(" ;, ").empty());
  EXPECT_TRUE(split_addresses("").empty());
}

TEST(FilterContacts, ByIdPrefix) {
  std::vector<model::Contact> contacts(3);
  contacts[0].id = "gal:1";
  contacts[1].id = "gal";  // three bytes: the mailbox's own
  contacts[2].id = "local-c5";
  auto ids = [&](ContactMode mode) {
    std::vector<std::string> out;
    for (const auto& c : filter_contacts(contacts, mode)) out.push_back(c.id);
    return out;
  };
  EXPECT_EQ(ids(ContactMode::All), (std::vector<std::string>{"gal:1", "gal", "local-c5"}));
  // The prefix includes the colon, so a bare "gal" isn't a directory entry.
  EXPECT_EQ(ids(ContactMode::Directory), std::vector<std::string>{"gal:1"});
  EXPECT_EQ(ids(ContactMode::Own), (std::vector<std::string>{"gal", "local-c5"}));
}

TEST(EventsInDayRange, ShownAndOverlapping) {
  struct Row {
    bool shown;
    int64_t start, end;
  };
  // Touching the range at either end is not overlapping it.
  auto kept = events_in_day_range(
      std::vector<Row>{{true, 0, 10}, {false, 0, 10}, {true, 10, 20}, {true, -5, 1}, {true, -5, 0}},
      0, 10);
  ASSERT_EQ(kept.size(), 2u);
  // The order given is kept, not sorted by start: 0 comes before -5.
  EXPECT_EQ(kept[0].start, 0);
  EXPECT_EQ(kept[1].start, -5);
}

}  // namespace
}  // namespace ui::calendar
