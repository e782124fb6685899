/*
 * Checks how the assistant turns stored events into a list of free times, reads a proposed time
 * out of message text, and names the people replying. The availability tests insert events for one
 * mailbox into a test store, then compare the text produced for a chosen current instant. Times
 * are built from local dates and no call takes a zone, so use_zone has to run before a time is
 * computed or a label is compared. The current instant is passed in as well, which keeps the
 * results independent of the day the tests run.
 */
#include "ui/assist/assist.hpp"

#include <gtest/gtest.h>

#include "store/events.hpp"
#include "store/store_fixture.hpp"
#include "ui/mod/local_time.hpp"

namespace ui::assist {
namespace {

using mod::testing::local_time;
using mod::testing::use_zone;

class Availability : public store::testing::StoreTest {
 protected:
  // The base set-up comes first because adding a mailbox needs the open store.
  void SetUp() override {
    StoreTest::SetUp();
    use_zone("America/New_York");
    mailbox_ = add_mailbox("me@example.com");
  }
  // The defaults describe an event that does block time: busy, accepted and not all-day. Tests
  // change one of these to see whether the time becomes free.
  void event(int64_t start, int64_t end, const std::string& show_as = "busy",
             model::EventResponse response = model::EventResponse::Accepted, bool all_day = false) {
    model::CalEvent e;
    // A new id for each event, e0, e1 and so on, so the upsert adds a row instead of replacing the
    // previous one.
    e.id = "e" + std::to_string(next_++);
    e.mailbox_id = mailbox_;
    e.subject = "Meeting";
    e.start = start;
    e.end = end;
    e.show_as = show_as;
    e.response = response;
    e.all_day = all_day;
    ASSERT_TRUE(store::upsert_events(db(), {e}).ok());
  }
  std::string text(int64_t now) { return availability_text(db(), {mailbox_}, now); }

  int64_t mailbox_ = 0;
  int next_ = 0;
};

// Wednesday, March 12, 2025 (New York, UTC-4).
int64_t day12(int h, int m = 0) { return local_time(2025, 3, 12, h, m); }

TEST_F(Availability, FreeDaysAndTheEarliestStart) {
  // At 15:59 the first start offered is 16:30, which leaves exactly the 30 minutes that still
  // count as an opening before 17:00. The weekend of March 15 and 16 is skipped, so the five
  // working days are the 12th, 13th, 14th, 17th and 18th.
  EXPECT_EQ(text(day12(15, 59)),
            "Here are some times that work for me (all times UTC-04):\n\n"
            "- **Wed, Mar 12:** 4:30 PM \xe2\x80\x93 5 PM\n"
            "- **Thu, Mar 13:** 9 AM \xe2\x80\x93 5 PM\n"
            "- **Fri, Mar 14:** 9 AM \xe2\x80\x93 5 PM\n"
            "- **Mon, Mar 17:** 9 AM \xe2\x80\x93 5 PM\n"
            "- **Tue, Mar 18:** 9 AM \xe2\x80\x93 5 PM");
  // At 16:00 the earliest start is 17:00: today has nothing, and the five
  // examined days end on the next Tuesday.
  const std::string at_four = text(day12(16, 0));
  EXPECT_EQ(at_four.find("Wed, Mar 12"), std::string::npos);
  EXPECT_NE(at_four.find("Tue, Mar 18"), std::string::npos);
  // Today uses up one of the five days even though it has no opening. Were it not counted,
  // Wednesday the 19th would be listed as the fifth.
  EXPECT_EQ(at_four.find("Wed, Mar 19"), std::string::npos);
  // A Saturday examines the coming week's five working days.
  const std::string saturday = text(local_time(2025, 3, 15, 10));
  EXPECT_NE(saturday.find("Mon, Mar 17"), std::string::npos);
  EXPECT_NE(saturday.find("Fri, Mar 21"), std::string::npos);
}

TEST_F(Availability, BusyEventsAndGaps) {
  // Working hours are over at 18:00, so Tuesday itself offers nothing and Wednesday is the first
  // day with a line.
  const int64_t now = local_time(2025, 3, 11, 18);  // Tuesday evening
  // Thursday: 9-10 busy, a 29-minute gap, 10:29-12 busy with a nested event
  // and an overlapping one to 12:30, a 30-minute gap, 13:00-17:00 busy.
  auto thu = [](int h, int m = 0) { return local_time(2025, 3, 13, h, m); };
  event(thu(9), thu(10));
  event(thu(10, 29), thu(12));
  // Ends at 11:00, inside the event that runs to 12:00. Merging must keep the later end, or 11:00
  // to 11:30 would wrongly appear as free.
  event(thu(10, 45), thu(11));
  // Starts before the 12:00 end and pushes the busy stretch to 12:30. That leaves 12:30 to 13:00,
  // exactly 30 minutes and so offered, while the 29 minutes from 10:00 are not.
  event(thu(11, 30), thu(12, 30));
  // A tentative event blocks time just as a busy one does.
  event(thu(13), thu(17), "tentative");
  // Wednesday: none of these make the time busy.
  event(day12(9), day12(17), "free");
  event(day12(9), day12(17), "busy", model::EventResponse::Declined);
  event(local_time(2025, 3, 12, 0), local_time(2025, 3, 13, 0), "busy",
        model::EventResponse::Accepted, true);
  const std::string t = text(now);
  EXPECT_NE(t.find("- **Wed, Mar 12:** 9 AM \xe2\x80\x93 5 PM\n"), std::string::npos) << t;
  EXPECT_NE(t.find("- **Thu, Mar 13:** 12:30 PM \xe2\x80\x93 1 PM\n"), std::string::npos) << t;
  // Friday fully busy: no line.
  event(local_time(2025, 3, 14, 8), local_time(2025, 3, 14, 18));
  // The event runs from 8:00 to 18:00, past both ends of the working day, and a day without
  // openings is left out rather than listed empty.
  EXPECT_EQ(text(now).find("Fri, Mar 14"), std::string::npos);
}

TEST_F(Availability, NoOpeningsAndZoneTexts) {
  // Each event covers 0:00 to 23:00 and so the whole working day. Starting from the 12th, the five
  // days examined end on the 18th, well within the range.
  for (int d = 12; d <= 21; ++d) event(local_time(2025, 3, d, 0), local_time(2025, 3, d, 23));
  EXPECT_EQ(text(day12(10)), "I don't have any openings in the next few working days.");
  struct Case {
    const char* zone;
    const char* text;
  };
  for (const Case c :
       {Case{"Asia/Kolkata", "UTC+05:30"}, Case{"Europe/Paris", "UTC+01"}, Case{"UTC", "UTC+00"}}) {
    use_zone(c.zone);
    // No mailboxes means no events, so there are openings and the zone line is printed. The
    // January date puts Paris on standard time, hence +01; Kolkata shows its minutes because they
    // aren't zero.
    const std::string t = availability_text(db(), {}, local_time(2025, 1, 8, 7));
    EXPECT_NE(t.find(std::string("(all times ") + c.text + "):"), std::string::npos) << t;
  }
}

TEST(Assist, LabelsAndMinutes) {
  use_zone("America/New_York");
  // A local clock time with no zone attached, which is what time_label takes; slot_label takes
  // instants and converts them itself.
  const date::local_seconds nine{date::local_days(date::year(2025) / 3 / 12).time_since_epoch() +
                                 std::chrono::hours(9)};
  EXPECT_EQ(time_label(nine), "9 AM");
  // 9:00 plus 5 hours 5 minutes is 14:05. The minutes appear only when they aren't zero, and going
  // back 9 hours from 9:00 gives midnight, written 12 AM.
  EXPECT_EQ(time_label(nine + std::chrono::minutes(5 * 60 + 5)), "2:05 PM");
  EXPECT_EQ(time_label(nine - std::chrono::hours(9)), "12 AM");
  EXPECT_EQ(slot_label({day12(16, 30), day12(17)}), "4:30 PM \xe2\x80\x93 5 PM");
  // A start 2^60 seconds out is beyond any usable date, and the answer is no label rather than a
  // wrong one.
  EXPECT_EQ(slot_label({int64_t{1} << 60, day12(17)}), std::nullopt);
  // From 60 minutes on the text is in hours, with one decimal unless the number is whole: 100 / 60
  // is 1.67 and becomes 1.7.
  const std::pair<int64_t, const char*> minutes[] = {
      {0, "0 minutes"},  {1, "1 minutes"}, {45, "45 minutes"}, {60, "1 hour"},
      {90, "1.5 hours"}, {120, "2 hours"}, {480, "8 hours"},   {100, "1.7 hours"}};
  for (const auto& [n, t] : minutes) EXPECT_EQ(minutes_text(n), t) << n;
}

TEST(Assist, FindTimeInText) {
  use_zone("America/New_York");
  const int64_t now = day12(10);  // Wednesday
  auto local = [](int m, int d, int h, int min = 0) {
    return date::local_seconds{date::local_days(date::year(2025) / m / d).time_since_epoch() +
                               std::chrono::hours(h) + std::chrono::minutes(min)};
  };
  struct Case {
    const char* text;
    std::optional<date::local_seconds> expected;
  };
  // Weekdays resolve forward from Wednesday the 12th, so Friday is the 14th. A day without a time
  // gets 8:00, as in "next friday". A weekday that yields nothing doesn't end the search:
  // "Tuesday:" is passed over and Thursday at 16:00 is found.
  const Case cases[] = {
      {"Can we meet Friday at 3pm to go over it?", local(3, 14, 15)},
      {"Tomorrow 9am, works for me", local(3, 13, 9)},
      // Words go to the reader as written: "(Tomorrow" reads as nothing.
      {"(Tomorrow 9am) works", std::nullopt},
      {"How about march 20 at 2pm, or later", local(3, 20, 14)},
      // "next" stands before the cue word and is never part of the phrase.
      {"see you next friday", local(3, 14, 8)},
      {"Lunch on sat or in may?", std::nullopt},
      {"no dates here at all", std::nullopt},
      {"", std::nullopt},
      {"Tuesday: no. Thursday 4pm instead", local(3, 13, 16)},
  };
  for (const auto& c : cases) EXPECT_EQ(find_time_in_text(c.text, now), c.expected) << c.text;
  // Only the first 600 words are read.
  std::string long_text;
  // These fill the limit exactly, which makes "tomorrow" word 601.
  for (int i = 0; i < 600; ++i) long_text += "word ";
  EXPECT_EQ(find_time_in_text(long_text + "tomorrow", now), std::nullopt);
}

// A reply's own proposal, not the dates of the history quoted under it; and a
// date that says its year is read in that year.
TEST(Assist, FindTimeReadsOnlyTheMessagesOwnWords) {
  use_zone("America/New_York");
  // Close to the year's end, so that dates cross into 2027 and the year matters. Thursday is
  // December 31, 2026.
  const int64_t now = local_time(2026, 12, 29, 10);  // Tuesday
  auto local = [](int y, int m, int d, int h, int min = 0) {
    return date::local_seconds{date::local_days(date::year(y) / m / d).time_since_epoch() +
                               std::chrono::hours(h) + std::chrono::minutes(min)};
  };
  // The block carries a date of its own, and the tests put a proposal below it. Both belong to the
  // quoted message and must not be picked up.
  const std::string outlook_header =
      "From: Ann Lee <ann@example.com>\nSent: Monday, November 9, 2026 4:12 PM\nTo: Me\n"
      "Subject: Plans\n\n";
  struct Case {
    const char* what;
    std::string text;
    std::optional<date::local_seconds> expected;
  };
  // A header block, an original-message line or an attribution line ends the reading, so the
  // Friday below it is never found. Lines starting with ">" are merely skipped, and Thursday after
  // them still counts. A written year is final: November 9, 2026 is past and gives nothing instead
  // of moving to 2027.
  const Case cases[] = {
      {"a year is kept", "Kickoff January 5, 2027 at 9am", local(2027, 1, 5, 9)},
      {"day first", "Kickoff 5th March 2027 3pm", local(2027, 3, 5, 15)},
      {"a past date isn't moved a year on", "Launch review on November 9, 2026 at 4pm",
       std::nullopt},
      {"a header block", "Thanks, noted.\n\n" + outlook_header + "Can we meet Friday at 3pm?",
       std::nullopt},
      {"a header block under a proposal",
       "Thursday 4pm works better.\n\n" + outlook_header + "Can we meet Friday at 3pm?",
       local(2026, 12, 31, 16)},
      {"an original message",
       "Sure.\n\n-----Original Message-----\nFrom: Ann\nCan we meet Friday at 3pm?", std::nullopt},
      {"an attribution line",
       "Sure.\n\nOn Mon, Dec 28, 2026 at 9:00 AM Ann Lee <ann@example.com> wrote:\n"
       "Can we meet Friday at 3pm?",
       std::nullopt},
      {"quoted lines", "> Can we meet Friday at 3pm?\n>\nThursday 4pm instead",
       local(2026, 12, 31, 16)},
  };
  for (const auto& c : cases) EXPECT_EQ(find_time_in_text(c.text, now), c.expected) << c.what;
}

TEST(Assist, ReplyingNamesAndFirstName) {
  std::vector<store::Mailbox> mailboxes(2);
  // The shared mailbox stands first but is passed over, since the user's name comes from the
  // primary one. Leading and doubled spaces are ignored, and a name of spaces alone gives
  // "Someone".
  mailboxes[0].kind = store::MailboxKind::Shared;
  mailboxes[0].display_name = "Help Desk";
  mailboxes[1].kind = store::MailboxKind::Primary;
  mailboxes[1].display_name = "  Ada  Lovelace";
  EXPECT_EQ(user_first_name(mailboxes), "Ada");
  EXPECT_EQ(user_first_name({}), "Someone");
  mailboxes[1].display_name = "   ";
  EXPECT_EQ(user_first_name(mailboxes), "Someone");
  // Needed before the labels are read: with the blank name left in place, "Ada" would not be
  // recognized as the user and would stay in the list.
  mailboxes[1].display_name = "Ada";
  store::Message m;
  m.categories = {"Replying: Ada", "Work", "Replying: Bob", "Replying: ", "Replying:"};
  // The user's own entry and the unrelated category drop out. The two entries without a name leave
  // a single empty one between them.
  EXPECT_EQ(replying_label(mailboxes, m), (std::vector<std::string>{"Bob", ""}));
  EXPECT_TRUE(other_replying_names({"Replying: Ada"}, "Ada").empty());
}

}  // namespace
}  // namespace ui::assist
