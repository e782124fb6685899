/*
 * Checks how typed phrases become moments, which ready-made choices are offered and how moments
 * are labelled. The current time is passed in as an argument throughout, so results don't depend
 * on the day the tests run. The fixture sets the zone first, because both the "now" values and
 * most expected values are built from local wall times. Tables of phrases go through one shared
 * helper, while choices and labels are compared in loops of their own.
 */
#include "when/when.hpp"

#include <gtest/gtest.h>

#include "ui/mod/local_time.hpp"

namespace {

using ui::mod::testing::local_time;
using ui::mod::testing::use_zone;

// Can't clash with a real expectation, since the moments in the tables all lie in 2025 or later
// and are positive.
constexpr int64_t kNone = -1;

struct PhraseCase {
  const char* phrase;
  int64_t now;
  int64_t expected;  // kNone: no moment
};

// Returns void because ASSERT_TRUE needs that. A phrase that unexpectedly gives no moment ends the
// whole table, while a wrong moment is reported and the loop goes on.
void check_phrases(const std::vector<PhraseCase>& cases) {
  for (const auto& c : cases) {
    const auto m = when::parse(c.phrase, c.now);
    if (c.expected == kNone) {
      EXPECT_FALSE(m.has_value()) << "'" << c.phrase << "' gave " << (m ? m->at : 0);
    } else {
      // Must come before m->at is read, as the optional may be empty.
      ASSERT_TRUE(m.has_value()) << "'" << c.phrase << "'";
      // The difference in seconds hints at the cause: 3600 suggests a clock change, 86400 a wrong
      // day.
      EXPECT_EQ(m->at, c.expected)
          << "'" << c.phrase << "' off by " << (m->at - c.expected) << " s";
    }
  }
}

class When : public ::testing::Test {
 protected:
  // Runs before each TEST_F, so the test that switches to Havana needn't switch back for those
  // after it.
  void SetUp() override { use_zone("America/New_York"); }
};

TEST_F(When, Phrases) {
  // Wednesday, March 12, 2025.
  const int64_t wed = local_time(2025, 3, 12, 10, 10);
  // Later than 17:00, so "5pm" has to roll over to March 13.
  const int64_t wed_evening = local_time(2025, 3, 12, 18, 0);
  // Earlier than 9:00, so "at 9" still means today; from 10:10 it means March 13.
  const int64_t wed_early = local_time(2025, 3, 12, 8, 0);
  // From this Monday "next friday" is March 21, not the 14th, which lies in the same week.
  const int64_t mon = local_time(2025, 3, 10, 10, 0);
  // A weekday named on that very day means a week later, so "friday" gives March 21.
  const int64_t fri = local_time(2025, 3, 14, 10, 0);
  // On a Saturday "weekend" already means the following one, March 22.
  const int64_t sat = local_time(2025, 3, 15, 10, 0);
  // The year comes last with a default because few rows leave 2025, such as "march 5", which has
  // passed and so means 2026.
  auto at = [](int m, int d, int h, int min = 0, int y = 2025) {
    return local_time(y, m, d, h, min);
  };
  // Hours and minutes are added to now exactly, while days, weeks and months land at 8:00: "3d"
  // typed at 18:00 gives March 15, 8:00. A month is cut to the target's length, so January 31 plus
  // "1mo" is February 28. A date that doesn't exist, such as 2/30, gives no moment instead of
  // sliding into March. Slashed dates put the month first, so 5/3 is May 3. A bare "5" is refused,
  // but "at 5" means 17:00.
  check_phrases({
      {"", wed, kNone},
      {"   ", wed, kNone},
      {",,,", wed, kNone},
      {"in 3 days", wed, at(3, 15, 8)},
      {"3d", wed_evening, at(3, 15, 8)},
      {"90m", wed, wed + 90 * 60},
      {"in 2 hours", wed, wed + 2 * 3600},
      {"+2h", wed, wed + 2 * 3600},
      {"0d", wed, kNone},
      {"10000m", wed, kNone},
      {"9999m", wed, wed + 9999 * 60},
      {"-5d", wed, kNone},
      {"in 2 days at 5pm", wed, kNone},
      {"2 weeks", wed, at(3, 26, 8)},
      {"1mo", local_time(2025, 1, 31, 10), at(2, 28, 8)},
      {"5 pm", wed, at(3, 12, 17)},
      {"5\u00a0pm", wed, at(3, 12, 17)},  // a no-break space separates words too
      {"tomorrow\u2009at\u00a05", wed, at(3, 13, 17)},
      {"5pm", wed, at(3, 12, 17)},
      {"5pm", wed_evening, at(3, 13, 17)},
      {"5", wed, kNone},
      {"at 5", wed, at(3, 12, 17)},
      {"@ 5", wed, at(3, 12, 17)},
      {"at 9", wed_early, at(3, 12, 9)},
      {"at 9", wed, at(3, 13, 9)},
      {"17:30", wed, at(3, 12, 17, 30)},
      {"10:30 am", wed_early, at(3, 12, 10, 30)},
      {"5:3", wed, kNone},
      {"5:300", wed, kNone},
      {"5:60", wed, kNone},
      {"12am", wed, at(3, 13, 0)},
      {"12pm", wed, at(3, 12, 12)},
      {"0am", wed, kNone},
      {"13pm", wed, kNone},
      {"5xm", wed, kNone},
      {"tomorrow 3", wed, at(3, 13, 15)},
      {"tomorrow 9am", wed, at(3, 13, 9)},
      {"Tomorrow, 5PM", wed, at(3, 13, 17)},
      {"tmrw noon", wed, at(3, 13, 12)},
      {"tomorrow midnight", wed, at(3, 13, 0)},
      {"tomorrow morning", wed, at(3, 13, 8)},
      {"tomorrow afternoon", wed, at(3, 13, 13)},
      {"friday", fri, at(3, 21, 8)},
      {"fri", wed, at(3, 14, 8)},
      {"next friday", mon, at(3, 21, 8)},
      {"next friday", wed, at(3, 21, 8)},
      {"next friday", sat, at(3, 21, 8)},
      {"next week", wed, at(3, 17, 8)},
      {"weekend", sat, at(3, 22, 8)},
      {"this weekend", wed, at(3, 15, 8)},
      {"next weekend", wed, kNone},
      {"next year", wed, kNone},
      {"next", wed, kNone},
      {"next month", wed, at(4, 1, 8)},
      {"march 5", wed, at(3, 5, 8, 0, 2026)},
      {"march 20", wed, at(3, 20, 8)},
      {"mar 20th 3pm", wed, at(3, 20, 15)},
      {"5th march", wed, at(3, 5, 8, 0, 2026)},
      {"march", wed, kNone},
      {"march the 5th", wed, kNone},
      {"feb 30", wed, kNone},
      {"ma 5", wed, kNone},
      {"5/3", wed, at(5, 3, 8)},
      {"12/24", wed, at(12, 24, 8)},
      {"3/5/27", wed, at(3, 5, 8, 0, 2027)},
      {"2/30", wed, kNone},
      {"1/2/3/4", wed, kNone},
      {"a/b", wed, kNone},
      {"2020-01-01", wed, kNone},
      {"2025-04-01 9am", wed, at(4, 1, 9)},
      {"tonight", wed_evening, at(3, 12, 19)},
      {"tonight", local_time(2025, 3, 12, 19, 30), kNone},
      {"tonight at 9", wed_early, at(3, 12, 9)},
      {"tonight at 9", wed, kNone},
      {"today", local_time(2025, 3, 12, 10, 0), at(3, 12, 13)},
      {"today", local_time(2025, 3, 12, 22, 0), at(3, 13, 8)},
      {"today 4pm", wed, at(3, 12, 16)},
      {"on friday at 2:15pm", wed, at(3, 14, 14, 15)},
      {"meeting tomorrow", wed, kNone},
  });
}

// Havana skips midnight on March 9, 2025 and repeats the hour after midnight
// on November 2, 2025.
TEST_F(When, SkippedAndRepeatedLocalTimes) {
  // Has to precede the local_time calls below, so that they are worked out in Havana's time.
  use_zone("America/Havana");
  const int64_t before_skip = local_time(2025, 3, 8, 12);
  const int64_t before_repeat = local_time(2025, 11, 1, 12);
  // 00:30 CDT (UTC-4) on November 2 is 04:30 UTC; the later one is 05:30.
  const int64_t earlier_half_past = 1762057800;
  // A skipped time gives no moment, while a repeated one gives the earlier. 1 AM on November 2
  // occurs once, after both passes through the midnight hour: 04:30 UTC plus 30 minutes is the
  // second midnight, and another hour makes 06:00 UTC, which is 1:00 at UTC-5.
  check_phrases({
      {"3/9 12am", before_skip, kNone},
      {"midnight", before_skip, kNone},
      {"3/9 1am", before_skip, 1741496400},
      {"11/2 12:30am", before_repeat, earlier_half_past},
      {"11/2 1am", before_repeat, earlier_half_past + 30 * 60 + 3600},
  });
  // A preset at the skipped midnight isn't offered; the rest still are.
  const auto choices = when::quick_choices(local_time(2025, 3, 8, 22, 0));
  // Calling front() on an empty vector is undefined, so the test must stop here if nothing is
  // offered.
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices.front().label, "Tomorrow morning");
}

struct ChoiceCase {
  int64_t now;
  std::vector<std::pair<std::string, int64_t>> expected;
};

TEST_F(When, QuickChoices) {
  auto at = [](int m, int d, int h, int min = 0) { return local_time(2025, m, d, h, min); };
  // "Later today" is three hours on, rounded up to the half hour: 10:10 gives 13:10 and then
  // 13:30, and 20:20 gives 23:30. From 21:00 it would reach midnight and is dropped. The list
  // keeps a fixed order and isn't sorted by time: at 15:59 "Later today" at 19:00 stands before
  // "This evening" at 18:00.
  const std::vector<ChoiceCase> cases = {
      // Wednesday 10:10.
      {at(3, 12, 10, 10),
       {{"Later today", at(3, 12, 13, 30)},
        {"This evening", at(3, 12, 18)},
        {"Tomorrow morning", at(3, 13, 8)},
        {"This weekend", at(3, 15, 8)},
        {"Next week", at(3, 17, 8)},
        {"In two weeks", at(3, 26, 8)},
        {"In a month", at(4, 12, 8)}}},
      // 15:59 still offers the evening, 16:00 doesn't.
      {at(3, 12, 15, 59),
       {{"Later today", at(3, 12, 19)},
        {"This evening", at(3, 12, 18)},
        {"Tomorrow morning", at(3, 13, 8)},
        {"This weekend", at(3, 15, 8)},
        {"Next week", at(3, 17, 8)},
        {"In two weeks", at(3, 26, 8)},
        {"In a month", at(4, 12, 8)}}},
      {at(3, 12, 16, 0),
       {{"Later today", at(3, 12, 19)},
        {"Tomorrow morning", at(3, 13, 8)},
        {"This weekend", at(3, 15, 8)},
        {"Next week", at(3, 17, 8)},
        {"In two weeks", at(3, 26, 8)},
        {"In a month", at(4, 12, 8)}}},
      {at(3, 12, 20, 20),
       {{"Later today", at(3, 12, 23, 30)},
        {"Tomorrow morning", at(3, 13, 8)},
        {"This weekend", at(3, 15, 8)},
        {"Next week", at(3, 17, 8)},
        {"In two weeks", at(3, 26, 8)},
        {"In a month", at(4, 12, 8)}}},
      // Later today would fall on the next day; the weekend is tomorrow on
      // a Friday.
      {at(3, 14, 21, 0),
       {{"Tomorrow morning", at(3, 15, 8)},
        {"Next week", at(3, 17, 8)},
        {"In two weeks", at(3, 28, 8)},
        {"In a month", at(4, 14, 8)}}},
      // Sunday: next week is tomorrow morning; no weekend offered.
      {at(3, 16, 21, 0),
       {{"Tomorrow morning", at(3, 17, 8)},
        {"In two weeks", at(3, 30, 8)},
        {"In a month", at(4, 16, 8)}}},
  };
  for (const auto& c : cases) {
    // Copied into pairs so that one comparison covers labels, moments, order and length.
    std::vector<std::pair<std::string, int64_t>> got;
    for (const auto& w : when::quick_choices(c.now)) got.emplace_back(w.label, w.at);
    EXPECT_EQ(got, c.expected) << c.now;
  }
}

TEST_F(When, Labels) {
  auto at = [](int y, int m, int d, int h, int min = 0) { return local_time(y, m, d, h, min); };
  const int64_t now = at(2025, 3, 3, 10);  // Monday
  struct Case {
    int64_t moment, now;
    const char* relative;
    const char* compact;
  };
  // Weekday names reach six days ahead: from Monday, March 3, the 9th is "Sun" but the 10th needs
  // its date. This holds across New Year too, so January 2 seen from December 30 is "Fri" without
  // a year. The compact form drops the minutes for later days, making 3:45 PM "3 PM", and shows
  // just the time for past moments. A moment too far off to be a date gives empty labels.
  const Case cases[] = {
      {at(2025, 3, 3, 0, 30), now, "Today 12:30 AM", "12:30 AM"},
      {at(2025, 3, 3, 12), now, "Today 12:00 PM", "12:00 PM"},
      {at(2025, 3, 3, 15, 5), now, "Today 3:05 PM", "3:05 PM"},
      {at(2025, 3, 2, 15), now, "Sun, Mar 2, 3:00 PM", "3:00 PM"},
      {at(2025, 3, 4, 15, 45), now, "Tomorrow 3:45 PM", "Tomorrow 3 PM"},
      {at(2025, 3, 9, 9), now, "Sun 9:00 AM", "Sun 9 AM"},
      {at(2025, 3, 10, 9), now, "Mon, Mar 10, 9:00 AM", "Mar 10"},
      {at(2026, 1, 2, 9), at(2025, 12, 30, 10), "Fri 9:00 AM", "Fri 9 AM"},
      {at(2026, 1, 10, 9), at(2025, 12, 30, 10), "Jan 10, 2026, 9:00 AM", "Jan 10, 2026"},
      {at(2024, 12, 30, 9), at(2025, 1, 2, 10), "Dec 30, 2024, 9:00 AM", "9:00 AM"},
      // Calendar days, not instants: 00:10 tomorrow is one day on.
      {at(2025, 3, 4, 0, 10), at(2025, 3, 3, 23, 50), "Tomorrow 12:10 AM", "Tomorrow 12 AM"},
      {int64_t{1} << 60, now, "", ""},
  };
  for (const auto& c : cases) {
    // The moment goes first and now second; both are int64_t, so swapping them would still
    // compile.
    EXPECT_EQ(when::relative_label(c.moment, c.now), c.relative) << c.moment;
    EXPECT_EQ(when::compact_label(c.moment, c.now), c.compact) << c.moment;
  }
}

}  // namespace
