/*
 * Builds new event drafts at set times in a fixed zone and checks how the start is rounded, when a
 * given start is used instead, and which mailbox is chosen.
 */
#include "ui/calendar/event_draft.hpp"

#include <gtest/gtest.h>

#include "ui/mod/local_time.hpp"

namespace ui::calendar {
namespace {

using mod::testing::local_time;

TEST(EventDraft, DefaultsStartAndMailbox) {
  mod::testing::use_zone("America/New_York");
  std::vector<store::Mailbox> mailboxes(3);
  mailboxes[0] = {1, "help@x", "Help", store::MailboxKind::Shared};
  mailboxes[1] = {2, "me@x", "Me", store::MailboxKind::Primary};
  mailboxes[2] = {3, "me2@x", "Me 2", store::MailboxKind::Primary};
  struct Case {
    int64_t now;
    std::optional<int64_t> start;
    const char* date;
    const char* time;
  };
  // The start is the next half hour strictly after now: 14:07 gives 14:30, but 14:30 gives 15:00,
  // and 23:45 rolls over to the next day. A given start is kept to the minute, as 09:05 shows.
  const Case cases[] = {
      {local_time(2025, 3, 12, 14, 7), std::nullopt, "2025-03-12", "14:30"},
      {local_time(2025, 3, 12, 14, 30, 0), std::nullopt, "2025-03-12", "15:00"},
      {local_time(2025, 3, 12, 23, 45), std::nullopt, "2025-03-13", "00:00"},
      {local_time(2025, 3, 12, 9), local_time(2025, 4, 1, 9, 5), "2025-04-01", "09:05"},
      // A start that can't be written as a date: the current time.
      {local_time(2025, 3, 12, 9, 41), int64_t{1} << 60, "2025-03-12", "09:41"},
  };
  for (const auto& c : cases) {
    const auto d = new_event_draft(mailboxes, {}, c.start, c.now);
    EXPECT_EQ(d.date_text, c.date);
    EXPECT_EQ(d.time_text, c.time);
    EXPECT_EQ(d.duration_min, 30);
    EXPECT_EQ(d.show_as, "busy");
    EXPECT_FALSE(d.is_meeting || d.all_day || d.online);
  }
  const int64_t now = local_time(2025, 3, 12, 9);
  // The first primary mailbox wins over an earlier shared one. Ids in the second argument are
  // passed over unless that leaves no primary mailbox.
  EXPECT_EQ(new_event_draft(mailboxes, {}, {}, now).mailbox_id, 2);
  EXPECT_EQ(new_event_draft(mailboxes, {2}, {}, now).mailbox_id, 3);
  EXPECT_EQ(new_event_draft(mailboxes, {2, 3}, {}, now).mailbox_id, 2);
  EXPECT_EQ(new_event_draft({mailboxes[0]}, {}, {}, now).mailbox_id, 1);
  EXPECT_EQ(new_event_draft({}, {}, {}, now).mailbox_id, 0);
}

}  // namespace
}  // namespace ui::calendar
