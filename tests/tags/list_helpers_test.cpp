// The list helpers other views call.
#include <gtest/gtest.h>

#include "tags/list_helpers.hpp"

namespace tags {
namespace {

TEST(NumericColumns, SixtyPercentOfNonBlankCells) {
  std::vector<std::vector<std::string>> rows = {
      {"Item", "$1,200.00"}, {"Thing", "€ 35"}, {"Other", "(12%)"}, {"x", "words"},
      {"y", "more"},         {"short"},         {"z", "   "}};
  // Column 1 has five cells that count, since one row is too short and one cell is blank. Three of
  // them are numeric, and 3 of 5 is exactly 60%, which is enough.
  EXPECT_EQ(numeric_columns(rows, 0, 2), (std::vector<bool>{false, true}));
  rows[2][1] = "text";
  // With "(12%)" gone it is 2 of 5, or 40%. The end column is not included, so 1 to 2 gives one
  // answer.
  EXPECT_EQ(numeric_columns(rows, 1, 2), std::vector<bool>{false});
  EXPECT_EQ(numeric_columns(rows, 5, 6), std::vector<bool>{false});  // no row that long
  // At least two of these three must read as numbers to reach 60%.
  EXPECT_EQ(numeric_columns({{"12k"}, {"3 hrs"}, {"–4"}}, 0, 1), std::vector<bool>{true});
}

TEST(SplitAddresses, TrimsAndDropsEmpty) {
  EXPECT_EQ(split_addresses("a; b, ,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_addresses(" ;, ").empty());
}

TEST(FilterContacts, ByIdPrefix) {
  std::vector<model::Contact> contacts(3);
  contacts[0].id = "gal:1";
  // Without the colon this is no directory id, so it lands among the user's own.
  contacts[1].id = "gal";
  contacts[2].id = "local-c5";
  auto ids = [](const std::vector<model::Contact>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.id);
    return out;
  };
  EXPECT_EQ(ids(filter_contacts(contacts, ContactMode::All)).size(), 3u);
  EXPECT_EQ(ids(filter_contacts(contacts, ContactMode::Directory)),
            std::vector<std::string>{"gal:1"});
  EXPECT_EQ(ids(filter_contacts(contacts, ContactMode::Own)),
            (std::vector<std::string>{"gal", "local-c5"}));
}

TEST(SmallFilters, IdsMailboxesRecipientsEvents) {
  EXPECT_EQ(keep_unlisted_ids({{"a", "A"}, {"b", "B"}, {"c", "C"}}, {"b", "B "}),
            (std::vector<std::string>{"a", "c"}));
  std::vector<store::Mailbox> boxes(3);
  boxes[0].kind = store::MailboxKind::Primary;
  boxes[1].kind = store::MailboxKind::Shared;
  boxes[2].kind = store::MailboxKind::Delegate;
  boxes[2].enabled = false;
  boxes[1].id = 2;
  // The primary box is left out for its kind and the delegate one because it is disabled.
  auto side = side_by_side_mailboxes(boxes);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].id, 2);
  // Own addresses are matched without regard to case.
  EXPECT_EQ(other_recipients({{"Me", "ME@x"}, {"You", "you@x"}}, {"me@x"}),
            (std::vector<std::pair<std::string, std::string>>{{"You", "you@x"}}));
  struct Row {
    bool shown;
    int64_t start, end;
  };
  // The range is half open: the row starting at 10 is out, while the one from -5 to 1 overlaps and
  // stays.
  auto kept = events_in_day_range(
      std::vector<Row>{{true, 0, 10}, {false, 0, 10}, {true, 10, 20}, {true, -5, 1}}, 0, 10);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].start, -5);
}

}  // namespace
}  // namespace tags
