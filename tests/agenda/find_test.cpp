/*
 * Runs find_events over short messages and compares the items it proposes with exact instants,
 * scores and kinds. A table covers which mail is read, dates, times, ranges, quoted history and
 * pairing; each row becomes one message, read at its own receipt time with one address as the
 * user's. The tests after it look at what the table leaves out: the point for being a recipient,
 * the texts of an item, a midnight the zone skips and very long runs of date-like text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "agenda/agenda.hpp"
#include "agenda_fixture.hpp"

namespace agenda::testing {
namespace {

using K = AgendaKind;

struct Expected {
  int64_t start = 0, end = 0;
  int32_t score = 0;
  bool all_day = false;
  AgendaKind kind = K::Event;
};

// Fields with defaults come last so that most rows can end after expected. They are filled by
// position, so a row that sets is_draft has to write from_addr and categories too.
struct Case {
  const char* name;
  std::string subject;
  std::string body;
  int64_t received;
  std::vector<Expected> expected;
  std::string from_addr = "ann@example.org";
  std::vector<std::string> categories = {};
  bool is_draft = false;
  const char* zone = "America/New_York";
};

// Every case is "received" and read at the same moment, unless it says so.
TEST(FindEvents, TableOfMessages) {
  const util::Zone ny = zone("America/New_York");
  auto at = [&](int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
    return local(ny, y, mo, d, h, mi);
  };
  // 3 is the score of a timed mention with nothing added. The last row's 8 is that 3 plus 3 for
  // the link, 1 for the proposal and 1 for the own address, which also differs in case from the
  // one passed in.
  auto timed = [&](int64_t start, int64_t end, int32_t score = 3, K kind = K::Event) {
    return Expected{start, end, score, false, kind};
  };
  // A deadline has no clock time: it runs from local midnight for 86,400 seconds and scores 2.
  auto due = [&](int64_t start, int32_t score = 2) {
    return Expected{start, start + 86'400, score, true, K::Due};
  };
  // Monday June 1, 2026, 9:00.
  const int64_t monday = at(2026, 6, 1, 9);
  // For the weekday rows. From Tuesday June 2, "next Thursday" and "next Friday" pass over the
  // days 2 and 3 ahead and land on June 11 and 12, while "next Saturday", 4 ahead, stays June 6.
  // when::parse would read that last one as June 13, so the two readers don't share a rule.
  const int64_t tuesday = at(2026, 6, 2, 9);
  const auto meet = timed(at(2026, 6, 2, 15), at(2026, 6, 2, 15, 30));
  // In the ranges a closing pm reaches back to the start if the order stays right: "10-11pm"
  // starts at 22:00, but "11-1pm" starts at 11:00, since 23:00 would come after 13:00. With
  // neither am nor pm "3:30" is afternoon, while the leading zero of "03:30" keeps it in the
  // morning. Of the two December dates without a year, 11/30 counts as past and gives nothing, and
  // 1/15 goes to the next January.
  const std::vector<Case> cases = {
      // Which mail is read.
      {"draft", "Hi", "Can we meet tomorrow at 3pm?", monday, {}, "ann@example.org", {}, true},
      {"News category",
       "Hi",
       "Can we meet tomorrow at 3pm?",
       monday,
       {},
       "ann@example.org",
       {"News"}},
      {"Newsletter category is read",
       "Hi",
       "Can we meet tomorrow at 3pm?",
       monday,
       {meet},
       "ann@example.org",
       {"Newsletter"}},
      // Times, titles and kinds.
      {"meet tomorrow at 3pm", "Hi", "Can we meet tomorrow at 3pm?", monday, {meet}},
      {"flight",
       "Trip",
       "Flight departs Friday 7:45am",
       monday,
       {timed(at(2026, 6, 5, 7, 45), at(2026, 6, 5, 8, 15), 3, K::Travel)}},
      {"lunch without a time", "Hi", "Lunch on Friday", monday, {}},
      {"invoice due", "Invoice", "Invoice due March 5", at(2026, 2, 20, 9), {due(at(2026, 3, 5))}},
      {"invoice from noreply",
       "Invoice",
       "Invoice due March 5",
       at(2026, 2, 20, 9),
       {},
       "noreply@billing.example"},
      {"two deadlines: the earlier day",
       "Forms",
       "Form due June 10. The report is due June 5.",
       monday,
       {due(at(2026, 6, 5))}},
      {"two equal timed mentions: the first",
       "Sync",
       "Call on June 3 at 10am. Or June 4 at 11am.",
       monday,
       {timed(at(2026, 6, 3, 10), at(2026, 6, 3, 10, 30))}},
      // Ranges.
      {"10am-12pm before the date",
       "Review",
       "10am-12pm on June 3",
       monday,
       {timed(at(2026, 6, 3, 10), at(2026, 6, 3, 12))}},
      {"3:30 – 4:30 is afternoon",
       "Review",
       "3:30 \u2013 4:30 on June 3",
       monday,
       {timed(at(2026, 6, 3, 15, 30), at(2026, 6, 3, 16, 30))}},
      {"03:30 stays morning",
       "Review",
       "June 3 at 03:30",
       monday,
       {timed(at(2026, 6, 3, 3, 30), at(2026, 6, 3, 4))}},
      {"11-1pm",
       "Review",
       "June 3 11-1pm",
       monday,
       {timed(at(2026, 6, 3, 11), at(2026, 6, 3, 13))}},
      {"12-2pm",
       "Review",
       "June 3 12-2pm",
       monday,
       {timed(at(2026, 6, 3, 12), at(2026, 6, 3, 14))}},
      {"10-11pm",
       "Review",
       "June 3 10-11pm",
       monday,
       {timed(at(2026, 6, 3, 22), at(2026, 6, 3, 23))}},
      // Quoted history.
      {"a > Sent: line", "Review", "See below.\n> Sent: June 3 at 10am", monday, {}},
      {"a From: line", "Review", "See below.\nFrom: Ann, June 3 at 10am", monday, {}},
      {"history below what was written",
       "Review",
       "Thanks, noted.\n-----Original Message-----\nmeeting June 3 at 10am",
       monday,
       {}},
      // Dates.
      {"1/15 in December is next January",
       "Review",
       "1/15 at 10am",
       at(2026, 12, 20, 9),
       {timed(at(2027, 1, 15, 10), at(2027, 1, 15, 10, 30))}},
      {"11/30 in December lies behind", "Review", "11/30 at 10am", at(2026, 12, 20, 9), {}},
      {"next Thursday on a Tuesday",
       "Review",
       "next Thursday at 10am",
       tuesday,
       {timed(at(2026, 6, 11, 10), at(2026, 6, 11, 10, 30))}},
      {"next Friday on a Tuesday (three days on)",
       "Review",
       "next Friday at 10am",
       tuesday,
       {timed(at(2026, 6, 12, 10), at(2026, 6, 12, 10, 30))}},
      {"next Saturday on a Tuesday",
       "Review",
       "next Saturday at 10am",
       tuesday,
       {timed(at(2026, 6, 6, 10), at(2026, 6, 6, 10, 30))}},
      {"Tuesday on a Tuesday",
       "Review",
       "Tuesday at 10am",
       tuesday,
       {timed(at(2026, 6, 9, 10), at(2026, 6, 9, 10, 30))}},
      {"February 30", "Review", "Feb 30 at 10am", at(2026, 2, 1, 9), {}},
      // Pairing.
      {"a time on the next line", "Review", "June 3\n9am", monday, {}},
      {"a time on the line before",
       "Review",
       "9am\nJune 3",
       monday,
       {timed(at(2026, 6, 3, 9), at(2026, 6, 3, 9, 30))}},
      {"a skipped local time", "Review", "March 8 at 2:30am", at(2026, 3, 1, 9), {}},
      // Message score: a meeting link (3), a proposal (1), the user's own mail (1).
      {"link, proposal and own address",
       "Review",
       "Let's talk June 3 at 10am: https://acme.zoom.us/j/123?pwd=x.",
       monday,
       {timed(at(2026, 6, 3, 10), at(2026, 6, 3, 10, 30), 8)},
       "Me@Example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::Message m = message("m1", c.subject, c.received);
    m.from_addr = c.from_addr;
    m.categories = c.categories;
    m.is_draft = c.is_draft;
    const auto got = find_events(m, c.body, c.received, {"me@example.com"}, zone(c.zone));
    // ASSERT ends the whole test, so rows after a wrong count don't run. Without it the loop below
    // could index past the end of expected.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const auto& e = c.expected[i];
      EXPECT_EQ(got[i].start, e.start) << c.name;
      EXPECT_EQ(got[i].end, e.end) << c.name;
      EXPECT_EQ(got[i].score, e.score) << c.name;
      EXPECT_EQ(got[i].all_day, e.all_day) << c.name;
      EXPECT_EQ(got[i].kind, e.kind) << c.name;
    }
  }
}

TEST(FindEvents, MailToTheUserScoresOneMore) {
  const util::Zone ny = zone("America/New_York");
  const int64_t monday = local(ny, 2026, 6, 1, 9);
  store::Message m = message("m1", "Hi", monday);
  // The user's address stands second and in another case, so the search must go past the first
  // recipient and ignore case. 3 for the timed mention plus 1 makes the 4.
  m.to = {{"Someone", "someone@example.org"}, {"Me", "ME@example.com"}};
  const auto got = find_events(m, "Can we meet tomorrow at 3pm?", monday, {"me@example.com"}, ny);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].score, 4);
  // Sent by the user to the user: still one more, not two.
  m.from_addr = "me@example.com";
  EXPECT_EQ(find_events(m, "Can we meet tomorrow at 3pm?", monday, {"me@example.com"}, ny)[0].score,
            4);
}

TEST(FindEvents, ItemTextsComeFromTheMessage) {
  const util::Zone ny = zone("America/New_York");
  const int64_t monday = local(ny, 2026, 6, 1, 9);
  store::Message m = message("m7", "RE: Fwd: Updated invitation: Design review", monday);
  m.conversation_id = "c7";
  m.from_name = "Ann Lee";
  const std::string body =
      "Hello team. We will   go over\nthe plan. Join us June 3 at 10am at "
      "https://teams.microsoft.com/l/meetup-join/19%3a; bring notes! Thanks.";
  const auto got = find_events(m, body, monday, {}, ny);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "Design review");
  EXPECT_EQ(got[0].who, "Ann Lee");
  EXPECT_EQ(got[0].message_id, "m7");
  EXPECT_EQ(got[0].conversation_id, "c7");
  EXPECT_EQ(got[0].link, "https://teams.microsoft.com/l/meetup-join/19%3a");
  // The sentence starts after "the plan." and ends at the next full stop, which is the one inside
  // the link's host. The link field still holds the address up to the semicolon.
  EXPECT_EQ(got[0].snippet, "Join us June 3 at 10am at https://teams");

  m.subject = "Re:";
  m.from_name.clear();
  m.from_addr = "ann@example.org";
  const auto bare = find_events(m, "Meeting June 3 at 10am", monday, {}, ny);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].title, "(No subject)");
  EXPECT_EQ(bare[0].who, "ann@example.org");

  // A long sentence is cut after 160 characters.
  const std::string words(300, 'w');
  // The cut falls within the run of w's, so the snippet holds 160 of them and an ellipsis, and not
  // the date that was found.
  const auto long_one = find_events(m, words + " call June 3 at 10am", monday, {}, ny);
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(long_one[0].snippet, words.substr(0, 160) + "\u2026");
}

TEST(FindEvents, ProposalsAroundAMidnightThatIsSkipped) {
  // Havana skips midnight when its clocks go forward (March 8, 2026): a
  // deadline on that day has no local midnight and is skipped.
  const util::Zone havana = zone("America/Havana");
  const int64_t received = local(havana, 2026, 3, 1, 9);
  store::Message m = message("m1", "Form", received);
  EXPECT_TRUE(find_events(m, "Form due March 8", received, {}, havana).empty());
  // March 9 has its midnight, so nearly the same wording gives an item here, and the empty result
  // above comes from the gap.
  EXPECT_EQ(find_events(m, "Form due March 9", received, {}, havana).size(), 1u);
}

TEST(FindEvents, HostileBodyEndsWithinTheMatchLimit) {
  // "12/31/1/" repeated 750 times makes 6,000 characters that resemble a date at many offsets; the
  // second text runs "11/11/11/" and so on. The empty result is what is asserted, and the running
  // time isn't measured.
  std::string body;
  while (body.size() < 6'000) body += "12/31/1/";
  store::Message m = message("m1", "x", 1'780'000'000);
  EXPECT_TRUE(find_events(m, body, 1'780'000'000, {}, zone("UTC")).empty());
  std::string digits(6'000, '1');
  for (size_t i = 2; i < digits.size(); i += 3) digits[i] = '/';
  EXPECT_TRUE(find_events(m, digits, 1'780'000'000, {}, zone("UTC")).empty());
}

}  // namespace
}  // namespace agenda::testing
