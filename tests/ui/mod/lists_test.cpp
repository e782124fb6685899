/*
 * Checks the rules that shape the message list and what surrounds it: when toasts expire, which
 * date heading a message falls under, which ids the rows stand for, and how messages are split by
 * tab, for deletion or by mailbox. The helpers take the current time, the day and the data as
 * arguments, so the tests never wait and can probe exact boundaries. Rows refer to messages by
 * index and tab keys match messages by position, so these lists must be passed in step. The date
 * tests set the zone first, because their groups change at local midnight.
 */
#include "ui/mod/lists.hpp"

#include <gtest/gtest.h>

#include "ui/mod/format.hpp"
#include "ui/mod/local_time.hpp"

namespace ui::mod {
namespace {

using namespace std::chrono_literals;
using testing::local_time;

// Sets just the fields these helpers are tested on and leaves the others at their defaults. The
// read flag comes last, so a read message has to spell out its time and folder too.
store::Message msg(std::string id, int64_t received = 0, std::string folder = "inbox",
                   bool read = false) {
  store::Message m;
  m.id = std::move(id);
  m.received = received;
  m.folder_id = std::move(folder);
  m.is_read = read;
  return m;
}

// A toast lives while its age is below its lifetime and is gone at the exact instant it is
// reached, so each row checks both sides of that edge.
TEST(ExpireToasts, LifetimesByKind) {
  const Clock::time_point t0{};
  struct Case {
    ToastKind kind;
    bool undo;
    // When set, this replaces the lifetime that kind and undo would give: the last row has undo,
    // yet goes after 2 s instead of 7.
    std::optional<std::chrono::nanoseconds> display;
    std::chrono::nanoseconds alive_at;
    std::chrono::nanoseconds gone_at;
  };
  const Case cases[] = {
      {ToastKind::Info, false, std::nullopt, 3999ms, 4s},
      {ToastKind::Info, true, std::nullopt, 6999ms, 7s},
      {ToastKind::Error, false, std::nullopt, 7999ms, 8s},
      {ToastKind::Error, true, std::nullopt, 7999ms, 8s},  // undo doesn't shorten an error
      // The undo-send toast lives exactly its delay, to the nanosecond.
      {ToastKind::Info, false, 5s + 250ms, 5s + 250ms - 1ns, 5s + 250ms},
      {ToastKind::Info, true, 2s, 2s - 1ns, 2s},
  };
  for (const auto& c : cases) {
    Toast t;
    t.text = "x";
    t.created = t0;
    t.kind = c.kind;
    t.undo = c.undo;
    t.display_time = c.display;
    EXPECT_EQ(expire_toasts({t}, t0 + c.alive_at).size(), 1u) << c.alive_at.count();
    EXPECT_TRUE(expire_toasts({t}, t0 + c.gone_at).empty()) << c.gone_at.count();
  }
}

// At 5 s the plain toast is past its 4 s, the error still has 3 s left, and "new" is only 2 s old.
TEST(ExpireToasts, KeepsOrderOfTheLiving) {
  const Clock::time_point t0{};
  std::vector<Toast> toasts(3);
  toasts[0].text = "old";
  toasts[1].text = "error";
  toasts[1].kind = ToastKind::Error;
  toasts[2].text = "new";
  toasts[2].created = t0 + 3s;
  for (auto& t : toasts) {
    if (t.text != "new") t.created = t0;
  }
  auto kept = expire_toasts(toasts, t0 + 5s);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].text, "error");
  EXPECT_EQ(kept[1].text, "new");
}

class DateGroups : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_zone(); }
};

// Weeks start on Monday, and the nearer group wins. Sunday 9 March is "Yesterday" on Monday the
// 10th though it lies in last week, and 24 February is "Two Weeks Ago" rather than "Last Month".
// Weekday names appear only for earlier days of the current week, and the month groups take what
// the weeks leave.
TEST_F(DateGroups, ByDaysBeforeToday) {
  struct Case {
    std::tm today;
    int64_t received;
    const char* group;
  };
  const std::tm monday = local_date(local_time(2025, 3, 10, 9));
  const std::tm sunday = local_date(local_time(2025, 3, 16, 9));
  const std::tm month_end = local_date(local_time(2025, 3, 31, 9));  // a Monday
  const std::tm january = local_date(local_time(2025, 1, 31, 9));    // a Friday
  const Case cases[] = {
      {monday, local_time(2025, 3, 10, 0, 0), "Today"},
      {monday, local_time(2025, 3, 12), "Today"},  // the future
      {monday, local_time(2025, 3, 9, 23, 59), "Yesterday"},
      {monday, local_time(2025, 3, 8), "Last Week"},
      {monday, local_time(2025, 3, 3), "Last Week"},
      {monday, local_time(2025, 3, 2), "Two Weeks Ago"},
      {monday, local_time(2025, 2, 24), "Two Weeks Ago"},
      {monday, local_time(2025, 2, 23), "Last Month"},
      {sunday, local_time(2025, 3, 14), "Friday"},
      {sunday, local_time(2025, 3, 10, 0, 0), "Monday"},
      {sunday, local_time(2025, 3, 9, 23, 59), "Last Week"},
      {sunday, local_time(2025, 3, 2), "Two Weeks Ago"},
      {month_end, local_time(2025, 3, 1), "Earlier This Month"},
      {january, local_time(2025, 1, 5), "Earlier This Month"},
      {january, local_time(2024, 12, 10), "Last Month"},
      {january, local_time(2024, 11, 30, 23), "Older"},
      {january, local_time(2024, 1, 10), "Older"},  // January of the year before
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_group(msg("m", c.received), c.today, false, {}), c.group)
        << full_date_text(c.received) << " on day " << c.today.tm_mday;
  }
}

// A message goes under "Reminders" only if the list groups them and its mark has the second value
// set. Otherwise its date decides, here May 2024.
TEST_F(DateGroups, WokenReminderWhereTheListGroupsThem) {
  const std::tm today = local_date(local_time(2025, 3, 10, 9));
  SnoozeMarks marks{{"woken", {1, 100}}, {"waiting", {1, std::nullopt}}};
  const auto old = local_time(2024, 5, 1);
  EXPECT_EQ(date_group(msg("woken", old), today, true, marks), "Reminders");
  EXPECT_EQ(date_group(msg("woken", old), today, false, marks), "Older");
  EXPECT_EQ(date_group(msg("waiting", old), today, true, marks), "Older");
}

// The group of the previous message is carried in `last` from call to call, so it must start empty
// and be kept for the whole list. Messages out of date order bring a heading back: the 1:00
// message after yesterday's opens a second "Today".
TEST_F(DateGroups, HeadingOnlyWhereTheGroupChanges) {
  const std::tm today = local_date(local_time(2025, 3, 10, 9));
  std::vector<ListRow> rows;
  std::string last;
  for (int64_t when : {local_time(2025, 3, 10, 8), local_time(2025, 3, 10, 7),
                       local_time(2025, 3, 9), local_time(2025, 3, 10, 1)}) {
    add_date_heading(rows, last, msg("m", when), today, false, {});
  }
  EXPECT_EQ(rows, (std::vector<ListRow>{HeadingRow{"Today"}, HeadingRow{"Yesterday"},
                                        HeadingRow{"Today"}}));
  EXPECT_EQ(last, "Today");
}

// The ids follow the rows, not the messages. The conversation row's last number, 1, points at "b",
// then the message rows point at indexes 2 and 0, giving b, c, a. Headings add nothing.
TEST(ListRowIds, RowsInOrder) {
  const std::vector<store::Message> messages{msg("a"), msg("b"), msg("c")};
  const std::vector<ListRow> rows{HeadingRow{"Today"}, ConversationRow{"c1", 2, true, 1},
                                  MessageRow{2, true}, HeadingRow{"Older"}, MessageRow{0, false}};
  EXPECT_EQ(list_row_ids(rows, messages), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(list_row_ids({HeadingRow{"Today"}, HeadingRow{"Older"}}, messages).empty());
  // A row's place is its place among those ids; a message no row shows has none.
  EXPECT_EQ(list_row_position(rows, messages, "b"), 0u);
  // Headings aren't counted: "a" is in the fifth row but is the third id, so its place is 2.
  EXPECT_EQ(list_row_position(rows, messages, "a"), 2u);
  EXPECT_EQ(list_row_position(rows, {msg("a")}, "a"), 0u) << "rows past the list count for nothing";
  EXPECT_FALSE(list_row_position(rows, messages, "z"));
}

// keys[i] is the tab of messages[i]. Filtering keeps the messages' order, and a tab that no key
// names gives an empty list.
TEST(SplitTabs, RetainAndCountByKey) {
  const std::vector<store::Message> messages{msg("a"), msg("b", 0, "inbox", true), msg("c"),
                                             msg("d")};
  const std::vector<std::string> keys{"vip", "vip", "other", "vip"};
  auto kept = retain_split_tab(messages, keys, "vip");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[2].id, "d");
  EXPECT_TRUE(retain_split_tab(messages, keys, "team").empty());

  using Counts = std::vector<std::pair<std::string, int64_t>>;
  // Counts come back in the order the tabs are asked for, zeros included. Three messages are in
  // "vip", but "b" is read, so it counts 2.
  EXPECT_EQ(split_tab_unread_counts({"team", "vip", "other"}, messages, keys),
            (Counts{{"team", 0}, {"vip", 2}, {"other", 1}}));
  // Only as many positions as the shorter list holds.
  EXPECT_EQ(split_tab_unread_counts({"vip"}, messages, {"vip"}), (Counts{{"vip", 1}}));
}

// An id is deleted for good if that was asked for, if there is no deleted items folder, or if its
// message already lies there. One that isn't loaded has no known folder and is moved. Both results
// keep the order of the ids.
TEST(PartitionForDelete, WhereEachIdGoes) {
  const std::vector<store::Message> loaded{msg("in-inbox", 0, "inbox"),
                                           msg("in-trash", 0, "trash")};
  using Ids = std::vector<std::string>;
  struct Case {
    bool permanent;
    std::optional<std::string> deleted_items;
    Ids for_good;
    Ids moved;
  };
  const Ids ids{"in-inbox", "in-trash", "not-loaded"};
  const Case cases[] = {
      {false, "trash", {"in-trash"}, {"in-inbox", "not-loaded"}},
      {true, "trash", ids, {}},
      {false, std::nullopt, ids, {}},
  };
  for (const auto& c : cases) {
    auto p = partition_for_delete(ids, c.permanent, c.deleted_items, loaded);
    EXPECT_EQ(p.delete_for_good, c.for_good);
    EXPECT_EQ(p.to_deleted_items, c.moved);
  }
}

// Requests for other mailboxes are handed back rather than dropped, and both halves keep their
// order.
TEST(TakePendingSnoozes, SplitsByMailbox) {
  struct Request {
    std::string id;
    int64_t mailbox;
  };
  auto [mine, others] = take_pending_snoozes<Request>({{"a", 1}, {"b", 2}, {"c", 1}}, 1);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[1].id, "c");
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].id, "b");
}

// Keys match by exact case, so "Views" is as unknown as "signatures" or an empty key, and each of
// them reads "Settings". Every key gets its own label, and repeated labels aren't merged.
TEST(SettingsFamilyLabels, KnownAndUnknownKeys) {
  EXPECT_EQ(settings_family_labels({"tags", "rules", "views", "auto_labels", "smart_folders",
                                    "Views", "signatures", ""}),
            (std::vector<std::string>{"Tags", "Rules", "Saved views", "Auto labels",
                                      "Smart folders", "Settings", "Settings", "Settings"}));
}

}  // namespace
}  // namespace ui::mod
