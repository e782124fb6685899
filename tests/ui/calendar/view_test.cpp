// The Calendar view's rules without a window, under fixed zones.
#include "ui/calendar/view.hpp"

#include <gtest/gtest.h>

#include "store/events.hpp"
#include "store/store_fixture.hpp"
#include "ui/mod/local_time.hpp"

namespace ui::calendar {
namespace {

using namespace date::literals;
using date::year_month_day;
using mod::testing::local_time;
using mod::testing::use_zone;

// The subject is built from the id, and the hover text test relies on that. Times are seconds
// since the epoch, and `end` is the first second after the event.
model::CalEvent event(std::string id, int64_t start, int64_t end, int64_t mailbox = 1) {
  model::CalEvent e;
  e.id = std::move(id);
  e.mailbox_id = mailbox;
  e.subject = "Event " + e.id;
  e.start = start;
  e.end = end;
  return e;
}

TEST(CalendarDays, EachModeShowsItsDays) {
  struct Case {
    year_month_day date;
    CalMode mode;
    year_month_day first;
    size_t count;
  };
  // A month is shown as six full weeks from a Sunday, 42 days, even for February 2026, which would
  // fit into four. April 2026 begins on a Wednesday, so its grid starts on March 29.
  const Case cases[] = {
      {2026_y / 3 / 4, CalMode::Day, 2026_y / 3 / 4, 1},
      // A Sunday shows the work week before it, a Saturday its own.
      {2026_y / 3 / 8, CalMode::WorkWeek, 2026_y / 3 / 2, 5},
      {2026_y / 3 / 7, CalMode::WorkWeek, 2026_y / 3 / 2, 5},
      // A Sunday starts its own week; a Saturday belongs to the one before.
      {2026_y / 3 / 8, CalMode::Week, 2026_y / 3 / 8, 7},
      {2026_y / 3 / 7, CalMode::Week, 2026_y / 3 / 1, 7},
      // February 2026 begins on a Sunday; March 2026 on a Sunday too.
      {2026_y / 2 / 14, CalMode::Month, 2026_y / 2 / 1, 42},
      {2026_y / 4 / 30, CalMode::Month, 2026_y / 3 / 29, 42},
  };
  for (const auto& c : cases) {
    const auto days = days_in_view(c.date, c.mode);
    ASSERT_EQ(days.size(), c.count) << c.date;
    EXPECT_EQ(days.front(), c.first) << c.date;
    // Checks the days in between as well, since the count and the first day alone would miss a gap
    // or a repeat.
    for (size_t i = 1; i < days.size(); ++i)
      EXPECT_EQ(date::sys_days(days[i]) - date::sys_days(days[i - 1]), date::days(1));
  }
}

TEST(CalendarDays, SteppingMovesByTheModesUnit) {
  struct Case {
    year_month_day from;
    CalMode mode;
    int64_t n;
    year_month_day to;
  };
  // A month step lands on the first, so January 31 plus one month needs no cutting to the length
  // of February. Other modes keep the weekday until the calendar ends. The last case steps by 2 to
  // the power of 62 days, which must be limited before it is added to a date.
  const Case cases[] = {
      {2026_y / 1 / 31, CalMode::Month, 1, 2026_y / 2 / 1},
      {2026_y / 1 / 15, CalMode::Month, -1, 2025_y / 12 / 1},
      {2026_y / 3 / 18, CalMode::Month, -15, 2024_y / 12 / 1},
      {2026_y / 3 / 4, CalMode::WorkWeek, 1, 2026_y / 3 / 11},  // Wednesday to Wednesday
      {2026_y / 3 / 4, CalMode::Week, -1, 2026_y / 2 / 25},
      {2026_y / 2 / 28, CalMode::Day, 1, 2026_y / 3 / 1},
      // Past the writable dates the view stops at the last month or day.
      {9999_y / 11 / 3, CalMode::Month, 5, 9999_y / 12 / 1},
      {1_y / 1 / 3, CalMode::Month, -1, 1_y / 1 / 1},
      {9999_y / 12 / 30, CalMode::Week, 1, 9999_y / 12 / 31},
      {2026_y / 3 / 4, CalMode::Day, int64_t{1} << 62, 9999_y / 12 / 31},
  };
  for (const auto& c : cases) {
    CalendarView v;
    v.date = c.from;
    v.mode = c.mode;
    // Cleared first, so that the check below sees the flag set by step_view and not one left over.
    v.dirty = false;
    step_view(v, c.n);
    EXPECT_EQ(v.date, c.to) << c.from << " " << c.n;
    EXPECT_TRUE(v.dirty);
  }
}

TEST(CalendarDays, HeaderTitles) {
  struct Case {
    year_month_day date;
    CalMode mode;
    const char* title;
  };
  // Inside one month the title names it once and in full; across two months both are shortened.
  // The year is that of the last day, so the week of December 28, 2026 reads 2027. Literals are
  // split after the dash because a digit right behind \x93 would be read as part of the escape.
  const Case cases[] = {
      {2026_y / 3 / 4, CalMode::WorkWeek,
       "March 2\xe2\x80\x93"
       "6, 2026"},
      {2026_y / 4 / 1, CalMode::WorkWeek, "Mar 30 \xe2\x80\x93 Apr 3, 2026"},
      {2026_y / 12 / 30, CalMode::WorkWeek, "Dec 28 \xe2\x80\x93 Jan 1, 2027"},
      {2026_y / 3 / 2, CalMode::Day, "Monday, March 2, 2026"},
      {2026_y / 3 / 2, CalMode::Month, "March 2026"},
      {2026_y / 3 / 4, CalMode::Week,
       "March 1\xe2\x80\x93"
       "7, 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(header_title(c.date, c.mode), c.title);
}

TEST(CalendarDays, RangesRunFromLocalMidnightToLocalMidnight) {
  use_zone("America/New_York");
  auto z = util::current_zone();
  // The week of the spring change has an hour less.
  const Range r = view_range(2026_y / 3 / 8, CalMode::Week, z);
  EXPECT_EQ(r.from, local_time(2026, 3, 8, 0, 0));
  EXPECT_EQ(r.to, local_time(2026, 3, 15, 0, 0));
  // 601200 seconds instead of 604800. Adding seven times 86400 to the first midnight would end the
  // range at 01:00 on March 15.
  EXPECT_EQ(r.to - r.from, 7 * 86400 - 3600);
  // Havana skips midnight on 2026-03-08: the day starts at 01:00 local.
  use_zone("America/Havana");
  // Fetched again, since the zone held so far is still New York.
  z = util::current_zone();
  EXPECT_EQ(day_start(2026_y / 3 / 8, z), local_time(2026, 3, 8, 1, 0));
  // The end of a day is the start of the next one, also when midnight is missing, so no event
  // falls between two days or shows on both by mistake.
  EXPECT_EQ(day_end(2026_y / 3 / 7, z), day_start(2026_y / 3 / 8, z));
  EXPECT_EQ(day_end(2026_y / 3 / 8, z) - day_start(2026_y / 3 / 8, z), 23 * 3600);
}

TEST(CalendarView, StartsOnTodaysWorkWeek) {
  use_zone("America/New_York");
  // 23:30 in New York is already March 5 in UTC, so the date must come from the local zone.
  const CalendarView v = new_calendar_view(local_time(2026, 3, 4, 23, 30));
  EXPECT_EQ(v.date, 2026_y / 3 / 4);
  EXPECT_EQ(v.mode, CalMode::WorkWeek);
  EXPECT_TRUE(v.dirty);
  EXPECT_FALSE(v.scrolled || v.selected || v.editor);
}

// A day view of March 4, 2026 over a store with an own and a shared mailbox. UTC has no clock
// changes, so from_ and to_ are exactly 86400 seconds apart and tests can place events by plain
// offsets.
class CalendarLoading : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    use_zone("UTC");
    StoreTest::SetUp();
    me_ = add_mailbox("me@example.com");
    other_ = add_mailbox("team@example.com", store::MailboxKind::Shared);
    mailboxes_ = {{me_, "me@example.com", "Me"}, {other_, "team@example.com", "Team"}};
    view_.date = 2026_y / 3 / 4;
    view_.mode = CalMode::Day;
    from_ = local_time(2026, 3, 4, 0, 0);
    to_ = from_ + 86400;
  }
  // Shares its name with the namespace. In store::upsert_events the word before the colons is
  // looked up among namespaces and types only, so the call still gets through.
  void store(std::vector<model::CalEvent> events) {
    ASSERT_TRUE(store::upsert_events(db(), events).ok());
  }
  // Keeps the loaded order, so comparisons check the sorting too.
  std::vector<std::string> loaded_ids() {
    std::vector<std::string> ids;
    for (const auto& e : view_.events) ids.push_back(e.id);
    return ids;
  }

  int64_t me_ = 0, other_ = 0, from_ = 0, to_ = 0;
  std::vector<store::Mailbox> mailboxes_;
  CalendarView view_;
};

TEST_F(CalendarLoading, BoundsAreStrictDeclinedAndHiddenAreLeftOut) {
  auto declined = event("declined", from_ + 3600, from_ + 7200, me_);
  declined.response = model::EventResponse::Declined;
  // Stored out of order and around both bounds. "ends-at-start" stops in the very second the range
  // begins and "starts-at-end" begins in the second it stops, so neither overlaps it.
  store({event("ends-at-start", from_ - 3600, from_, me_),
         event("starts-at-end", to_, to_ + 60, me_), event("inside", from_ + 60, from_ + 120, me_),
         event("across", from_ - 60, from_ + 60, me_), declined,
         event("theirs", from_ + 600, from_ + 700, other_)});
  EXPECT_TRUE(load_visible_range(view_, db(), mailboxes_));
  // Sorted by start: "across" begins a minute before midnight, "inside" a minute after, "theirs"
  // ten minutes after.
  EXPECT_EQ(loaded_ids(), (std::vector<std::string>{"across", "inside", "theirs"}));
  EXPECT_EQ(view_.loaded_from, from_);
  EXPECT_EQ(view_.loaded_to, to_);
  EXPECT_FALSE(view_.dirty);
  // The same range, not dirty: no query.
  EXPECT_FALSE(load_visible_range(view_, db(), mailboxes_));

  view_.hidden.insert(other_);
  // Hiding a mailbox doesn't move the range, so the flag is what makes the next call query again.
  view_.dirty = true;
  EXPECT_TRUE(load_visible_range(view_, db(), mailboxes_));
  EXPECT_EQ(loaded_ids(), (std::vector<std::string>{"across", "inside"}));

  // A moved range reloads without the flag.
  view_.date = 2026_y / 3 / 3;
  EXPECT_TRUE(load_visible_range(view_, db(), mailboxes_));
  // "across" spans midnight and is listed on both days. The shared mailbox is still hidden here.
  EXPECT_EQ(loaded_ids(), (std::vector<std::string>{"ends-at-start", "across"}));
}

TEST_F(CalendarLoading, AFailedQueryLeavesTheRangeEmptyAndRecorded) {
  store({event("inside", from_ + 60, from_ + 120, me_)});
  // With the table gone the query is bound to fail.
  exec("DROP TABLE events");
  EXPECT_TRUE(load_visible_range(view_, db(), mailboxes_));
  EXPECT_TRUE(view_.events.empty());
  // The range counts as loaded although the query failed, and the flag is cleared. Otherwise each
  // call for the same range would run the failing query again.
  EXPECT_EQ(view_.loaded_from, from_);
  EXPECT_FALSE(view_.dirty);
}

// --- the time grid ------------------------------------------------------------

struct Layout {
  // Printed when a case fails.
  const char* name;
  std::vector<model::CalEvent> events;
  // Per event in the order given: column and columns.
  std::vector<std::pair<int, int>> placed;
};

// Events linked by overlaps form a cluster, and all its members get the same number of columns. In
// the last case "long" keeps the cluster open from 8 to 12, "b" takes over the column "a" left at
// 10, and "c" at 10:30 needs a third, so even "a" is drawn a third wide.
TEST(CalendarGrid, OverlappingEventsShareTheColumnsTheyNeed) {
  use_zone("UTC");
  const int64_t d = local_time(2026, 3, 2, 0, 0);
  auto at = [d](int h, int m = 0) { return d + h * 3600 + m * 60; };
  const Layout cases[] = {
      {"two overlapping",
       {event("a", at(9), at(10)), event("b", at(9, 30), at(10, 30)),
        event("c", at(10, 30), at(11))},
       {{0, 2}, {1, 2}, {0, 1}}},
      {"the longer first, a free column reused",
       {event("short", at(9), at(10)), event("long", at(9), at(12)), event("ten", at(10), at(11))},
       {{1, 2}, {0, 2}, {1, 2}}},
      {"touching events don't overlap",
       {event("a", at(9), at(10)), event("b", at(10), at(11))},
       {{0, 1}, {0, 1}}},
      {"a cluster stays open while anything runs",
       {event("long", at(8), at(12)), event("a", at(9), at(10)), event("b", at(10), at(11)),
        event("c", at(10, 30), at(11, 30))},
       {{0, 3}, {1, 3}, {1, 3}, {2, 3}}},
  };
  for (const auto& c : cases) {
    const auto placed = lay_out_day(c.events, d, d + 86400);
    ASSERT_EQ(placed.size(), c.events.size()) << c.name;
    // Results may come in another order than the events, so each is matched through its index.
    for (const auto& p : placed)
      EXPECT_EQ(std::make_pair(p.column, p.columns), c.placed[p.index]) << c.name << " " << p.index;
  }
}

TEST(CalendarGrid, BlocksAreCutToTheDayAndNeverShorterThanTwentyPixels) {
  use_zone("UTC");
  const int64_t d = local_time(2026, 3, 2, 0, 0);
  const float col = 106;  // 100 px usable, 6 px kept free at the right
  struct Case {
    const char* name;
    model::CalEvent event;
    int64_t day;
    Placed placed;
    Box box;
  };
  // An hour is 46 px high, and a block keeps 1 px free at its top and bottom: 9:00 to 10:00 runs
  // from 415 to 459. Two columns share 100 px, so the second starts at 50 + 2. Five minutes would
  // be under 4 px and are raised to 20, which leaves 18 after the margins. Times outside the day
  // are cut to 0 or 24 * 46.
  const Case cases[] = {
      {"9:00 to 10:00 alone",
       event("a", d + 9 * 3600, d + 10 * 3600),
       d,
       {0, 0, 1},
       {2, 9 * 46 + 1, 100, 10 * 46 - 1}},
      {"the second of two columns",
       event("b", d + 9 * 3600, d + 10 * 3600),
       d,
       {0, 1, 2},
       {52, 9 * 46 + 1, 100, 10 * 46 - 1}},
      {"five minutes",
       event("c", d + 9 * 3600, d + 9 * 3600 + 300),
       d,
       {0, 0, 1},
       {2, 9 * 46 + 1, 100, 9 * 46 + 19}},
      {"22:00 to 02:00, first day",
       event("n", d + 22 * 3600, d + 26 * 3600),
       d,
       {0, 0, 1},
       {2, 22 * 46 + 1, 100, 24 * 46 - 1}},
      {"22:00 to 02:00, second day",
       event("n", d + 22 * 3600, d + 26 * 3600),
       d + 86400,
       {0, 0, 1},
       {2, 1, 100, 2 * 46 - 1}},
  };
  for (const auto& c : cases) {
    const Box b = block_box(c.placed, c.event, 0, 0, col, c.day, c.day + 86400);
    EXPECT_EQ(b, c.box) << c.name;
  }
  // Two columns leave blocks (colW − 6) / 2 − 2 wide; one the width less 8.
  const Box half = block_box({0, 0, 2}, event("a", d, d + 3600), 0, 0, col, d, d + 86400);
  // With a column of 106 px that is 100 / 2 - 2 = 48.
  EXPECT_FLOAT_EQ(half.right - half.left, (col - 6) / 2 - 2);
  const Box whole = block_box({0, 0, 1}, event("a", d, d + 3600), 0, 0, col, d, d + 86400);
  EXPECT_FLOAT_EQ(whole.right - whole.left, col - 8);
  const Box tiny = block_box({0, 0, 1}, event("c", d, d + 300), 0, 0, col, d, d + 86400);
  // The shortest block, 18 px high, has no room for a second line of text.
  EXPECT_FALSE(tiny.bottom - tiny.top > kSecondLine);
  // Columns keep 60 px when seven don't fit.
  EXPECT_FLOAT_EQ(column_width(58 + 12 + 7 * 50, 7), 60);
  // 58 and 12 px are taken off before the columns share the rest. Here 500 px make five of 100;
  // above, 350 px would make seven of 50 and are raised to 60.
  EXPECT_FLOAT_EQ(column_width(58 + 12 + 5 * 100, 5), 100);
}

TEST(CalendarGrid, ADoubleClickStartsAtItsHalfHour) {
  use_zone("America/New_York");
  const int64_t d = local_time(2026, 3, 2, 0, 0);
  // The height is given in pixels from midnight. 10:44 lies in the half hour that began at 10:30.
  EXPECT_EQ(slot_start(d, (10 + 44 / 60.0f) * 46), local_time(2026, 3, 2, 10, 30));
  EXPECT_EQ(slot_start(d, 0), d);
  EXPECT_EQ(slot_start(d, 23.5f * 46), local_time(2026, 3, 2, 23, 30));
}

TEST(CalendarGrid, TentativeLookIsExactShowAsOrNoAnswer) {
  auto e = event("a", 0, 60);
  e.show_as = "tentative";
  EXPECT_TRUE(tentative_look(e));
  // Compared letter for letter, so a capital T is another value.
  e.show_as = "Tentative";
  EXPECT_FALSE(tentative_look(e));
  e.response = model::EventResponse::NotResponded;
  // Either sign is enough: `show_as` still holds the spelling that doesn't count, so the look
  // comes from the missing answer alone.
  EXPECT_TRUE(tentative_look(e));
}

// --- the month grid -----------------------------------------------------------

TEST(CalendarMonth, CellsShowWhatFitsAndCountTheRest) {
  struct Case {
    float height;
    size_t events;
    CellLines lines;
  };
  // The pair is the number of events shown and the number left over. At 106 px there are four
  // lines: four events fill them, but with six the last line goes to the count, leaving 3 and 3.
  // At 49 px there is one line, so two events show as a count only. Just below that nothing fits,
  // not even the count.
  const Case cases[] = {
      {49, 1, {1, 0}},  {49, 2, {0, 2}},  {48.9f, 1, {0, 0}}, {48.9f, 3, {0, 0}},
      {106, 6, {3, 3}}, {106, 4, {4, 0}}, {20, 0, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cell_lines(c.events, month_lines(c.height)), c.lines) << c.height << " " << c.events;
  EXPECT_EQ(month_lines(106), 4);
}

TEST(CalendarMonth, DaysListEveryEventTheyTouchInLoadedOrder) {
  use_zone("America/Havana");
  const auto z = util::current_zone();
  // The day whose midnight is skipped runs from 01:00 to the next midnight.
  const int64_t start = day_start(2026_y / 3 / 8, z), end = day_end(2026_y / 3 / 8, z);
  // The flag decides what is an all-day event, not the length: this day is 23 hours long, and
  // "three-days" covers it fully yet counts as timed.
  auto all_day = event("all-day", start, end);
  all_day.all_day = true;
  const std::vector<model::CalEvent> events = {
      event("before", start - 3600, start), all_day, event("early", start, start + 1800),
      event("three-days", start - 86400, end + 86400), event("next", end, end + 60)};
  const auto both = events_of_day(events, start, end, Which::Both);
  // These are positions in `events`. "before" ends at the first second of the day and "next"
  // begins at its end, so 0 and 4 are missing.
  EXPECT_EQ(both, (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(events_of_day(events, start, end, Which::AllDay), (std::vector<size_t>{1}));
  EXPECT_EQ(events_of_day(events, start, end, Which::Timed), (std::vector<size_t>{2, 3}));
}

// --- the side panel -------------------------------------------------------------

TEST(CalendarSide, MiniMonthArrowsAndPicks) {
  // Both arrows land on the first of the month, so the 31st causes no trouble in a shorter one.
  EXPECT_EQ(next_month(2026_y / 3 / 31), 2026_y / 4 / 1);
  EXPECT_EQ(previous_month(2026_y / 3 / 15), 2026_y / 2 / 1);
  EXPECT_EQ(next_month(2026_y / 12 / 1), 2027_y / 1 / 1);
  EXPECT_EQ(previous_month(2026_y / 1 / 20), 2025_y / 12 / 1);

  CalendarView v;
  v.date = 2026_y / 3 / 4;
  v.mode = CalMode::Week;
  EXPECT_TRUE(mini_tinted(2026_y / 3 / 1, v));
  EXPECT_TRUE(mini_tinted(2026_y / 3 / 7, v));
  // The shown week runs from March 1 to 7, so the following Sunday is outside it.
  EXPECT_FALSE(mini_tinted(2026_y / 3 / 8, v));
  v.mode = CalMode::Month;
  // In month mode no day is tinted, not even the view's own date.
  EXPECT_FALSE(mini_tinted(2026_y / 3 / 4, v));

  v.dirty = false;
  pick_day(v, 2026_y / 3 / 19);
  // A single day was picked from the month view, so the view changes to that day.
  EXPECT_EQ(v.mode, CalMode::Day);
  EXPECT_EQ(v.date, 2026_y / 3 / 19);
  EXPECT_TRUE(v.dirty);
  v.mode = CalMode::WorkWeek;
  pick_day(v, 2026_y / 3 / 25);
  // The work week view keeps its mode and moves to the week of the day picked.
  EXPECT_EQ(v.mode, CalMode::WorkWeek);
  EXPECT_EQ(v.date, 2026_y / 3 / 25);
}

TEST(CalendarSide, UpcomingLeavesOutAllDayAndDeclinedAndStopsAtSix) {
  std::vector<model::CalEvent> events;
  auto all_day = event("all-day", 0, 86400);
  all_day.all_day = true;
  auto declined = event("declined", 10, 20);
  declined.response = model::EventResponse::Declined;
  // The two that must be left out come first, so counting to six before filtering would give only
  // four.
  events.push_back(all_day);
  events.push_back(declined);
  // Seven candidates, one more than the limit.
  for (int i = 0; i < 7; ++i) events.push_back(event(std::to_string(i), 100 + i, 200 + i));
  std::vector<std::string> ids;
  for (const auto& e : upcoming(events)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

// --- the detail panel -------------------------------------------------------------

TEST(CalendarDetail, Texts) {
  use_zone("America/New_York");
  auto timed = event("t", local_time(2026, 3, 2, 9, 0), local_time(2026, 3, 2, 10, 30));
  EXPECT_EQ(when_text(timed), "Monday, March 2  9:00 AM \xe2\x80\x93 10:30 AM");
  auto all_day = event("a", local_time(2026, 3, 6, 0, 0), local_time(2026, 3, 7, 0, 0));
  all_day.all_day = true;
  // The event ends at midnight on March 7, but that end is not part of it, so only March 6 is
  // named.
  EXPECT_EQ(when_text(all_day), "Friday, March 6 (all day)");

  struct Organizer {
    model::Recipient who;
    std::optional<std::string> shown;
  };
  // The name is preferred and the address fills in for it. Without an address nothing is shown,
  // even when a name is there.
  const Organizer organizers[] = {
      {{"Grace Hopper", "grace@example.com"}, "Grace Hopper"},
      {{"", "grace@example.com"}, "grace@example.com"},
      {{"Grace Hopper", ""}, std::nullopt},
  };
  for (const auto& o : organizers) {
    timed.organizer = o.who;
    EXPECT_EQ(organizer_text(timed), o.shown) << o.who.name << "|" << o.who.address;
  }

  using R = model::EventResponse;
  struct Buttons {
    R response;
    bool answer, remove;
    const char* text;
  };
  // In each row exactly one of the two is true, so the detail panel offers either the answer
  // buttons or the delete button.
  const Buttons buttons[] = {
      {R::None, false, true, "None"},         {R::Organizer, false, true, "Organizer"},
      {R::Accepted, true, false, "Accepted"}, {R::Tentative, true, false, "Tentative"},
      {R::Declined, true, false, "Declined"}, {R::NotResponded, true, false, "Not responded"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(answerable(b.response), b.answer) << b.text;
    EXPECT_EQ(deletable(b.response), b.remove) << b.text;
    EXPECT_EQ(response_text(b.response), b.text);
  }

  timed.location = "Room 4";
  store::Mailbox box{1, "me@example.com", "Work"};
  // The last line uses the mailbox's name, not its address.
  EXPECT_EQ(hover_text(timed, &box),
            "Event t\n9:00 AM \xe2\x80\x93 10:30 AM\nRoom 4\nCalendar: Work");
  timed.location.clear();
  // An empty location drops its line and a null mailbox drops the calendar line. The line break
  // after the times stays.
  EXPECT_EQ(hover_text(timed, nullptr), "Event t\n9:00 AM \xe2\x80\x93 10:30 AM\n");
}

}  // namespace
}  // namespace ui::calendar
