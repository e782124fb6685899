/*
 * Builds the Upcoming list from hand-made events and mail items at a fixed time and compares the
 * resulting sections by label, row ids and summary. Most tests fill the fixture's pane and call
 * view(), which works the list out afresh from the pane, the mailboxes, the time and the zone. The
 * later tests call the functions beneath or beside it directly: the reaction to engine events, the
 * making of a single event row and the choice of busy rows. Times are made in a named zone
 * wherever day limits matter, so results don't depend on the machine's own zone.
 */
#include "ui/agenda_ui/day_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agenda/agenda_fixture.hpp"

namespace ui::agenda_ui {
namespace {

using agenda::testing::local;
using agenda::testing::zone;
using model::EventResponse;

// The defaults give an accepted, busy, timed event in the first mailbox, the kind that counts
// towards busy time and overlaps. A test names only what departs from that.
model::CalEvent ev(const std::string& id, int64_t start, int64_t end, bool all_day = false,
                   const std::string& show_as = "busy",
                   EventResponse response = EventResponse::Accepted, int64_t mailbox = 1) {
  model::CalEvent e;
  e.id = id;
  e.subject = "Subject " + id;
  e.start = start;
  e.end = end;
  e.all_day = all_day;
  e.show_as = show_as;
  e.response = response;
  e.mailbox_id = mailbox;
  return e;
}

// The message id is what ids() reports for an item, so it should differ from the event ids used in
// the same test.
agenda::AgendaItem item(const std::string& id, int64_t start, int64_t end, bool all_day = false) {
  agenda::AgendaItem i;
  i.message_id = id;
  i.title = "Title " + id;
  i.start = start;
  i.end = end;
  i.all_day = all_day;
  return i;
}

// The ids of a section's rows, event ids and item message ids alike.
std::vector<std::string> ids(const DaySection& s) {
  std::vector<std::string> out;
  for (const auto& r : s.rows) {
    // A row holds either an event or an item. Should it hold anything else, std::get throws and
    // the test fails, so no row is passed over in silence.
    if (const auto* e = std::get_if<EventRow>(&r.value))
      out.push_back(e->event.id);
    else
      out.push_back(std::get<ItemRow>(r.value).item.message_id);
  }
  return out;
}

std::vector<std::string> labels(const UpcomingView& v) {
  std::vector<std::string> out;
  for (const auto& s : v.sections) out.push_back(s.label);
  return out;
}

using Ids = std::vector<std::string>;

class DayList : public ::testing::Test {
 protected:
  // The zone has to be declared before the current time below: members are initialised in the
  // order of their declaration, and the time is worked out with the zone.
  util::Zone ny = zone("America/New_York");
  // Wednesday June 3, 2026, 9:00.
  int64_t at(unsigned day, int hour, int minute = 0) {
    return local(ny, 2026, 6, day, hour, minute);
  }
  int64_t now = local(ny, 2026, 6, 3, 9);
  AgendaPane pane;
  std::vector<store::Mailbox> mailboxes = {{1, "me@example.com"}, {2, "team@example.com"}};
  // Nothing is kept between calls, so a test may change the pane and call this again.
  UpcomingView view() { return build_upcoming_view(pane, mailboxes, now, ny); }
};

TEST_F(DayList, NothingGivesTodayAlone) {
  const auto v = view();
  // Today has a section even with nothing in it; this is the only one that gets the "Nothing
  // scheduled" text here.
  ASSERT_EQ(labels(v), Ids{"Today"});
  EXPECT_EQ(v.sections[0].date, "Jun 3");
  EXPECT_EQ(v.sections[0].summary, "");
  EXPECT_TRUE(v.sections[0].rows.empty());
  EXPECT_EQ(v.sections[0].empty_text, "Nothing scheduled");
  EXPECT_FALSE(v.next);
  EXPECT_EQ(v.left_today, 0u);
  EXPECT_EQ(v.from_mail, 0u);
  EXPECT_EQ(v.now, now);
}

TEST_F(DayList, EmptyDaysAfterTodayAreLeftOut) {
  // June 4 is tomorrow and June 6 a Saturday. Friday the 5th has nothing and gets no section, and
  // days beyond tomorrow go by their weekday.
  pane.events = {ev("t", at(4, 10), at(4, 11)), ev("sat", at(6, 10), at(6, 11))};
  const auto v = view();
  EXPECT_EQ(labels(v), (Ids{"Today", "Tomorrow", "Saturday"}));
  EXPECT_EQ(v.sections[2].date, "Jun 6");
}

TEST_F(DayList, EventsAcrossMidnightAndAllDayEvents) {
  // A timed event is listed once: the one that began yesterday at 23:00 appears under today, and
  // the one that runs until 1:00 tomorrow isn't repeated there. An all-day event is repeated on
  // each of its days. Its end is exclusive, so midnight at the start of June 6 gives the 3rd, 4th
  // and 5th and no Saturday.
  pane.events = {
      ev("late-yesterday", at(2, 23), at(3, 1)),
      ev("late-today", at(3, 23), at(4, 1)),
      ev("three-days", local(ny, 2026, 6, 3), local(ny, 2026, 6, 6), true),
      ev("tomorrow-8", at(4, 8), at(4, 9)),
  };
  const auto v = view();
  ASSERT_EQ(labels(v), (Ids{"Today", "Tomorrow", "Friday"}));
  // All-day rows first, then timed rows by start.
  EXPECT_EQ(ids(v.sections[0]), (Ids{"three-days", "late-yesterday", "late-today"}));
  EXPECT_EQ(ids(v.sections[1]), (Ids{"three-days", "tomorrow-8"}));
  EXPECT_EQ(ids(v.sections[2]), Ids{"three-days"});
}

TEST_F(DayList, Summaries) {
  pane.days = 14;
  pane.events = {
      // Today: 45 and 30 busy minutes; the free one is listed, not counted.
      ev("a", at(3, 10), at(3, 10, 45)),
      ev("b", at(3, 13), at(3, 13, 30)),
      ev("free", at(3, 15), at(3, 16), false, "free"),
      // Tomorrow: one busy two-hour event and two items.
      ev("c", at(4, 10), at(4, 12)),
  };
  pane.shown = {item("i1", at(4, 14), at(4, 15)), item("i2", at(4, 16), at(4, 17)),
                item("i3", at(5, 9), at(5, 10))};
  const auto v = view();
  ASSERT_EQ(labels(v), (Ids{"Today", "Tomorrow", "Friday"}));
  // Two busy events of 45 and 30 minutes make 75 minutes, written as 1h 15m.
  EXPECT_EQ(v.sections[0].summary, "2 \u00b7 1h 15m");
  // The parts are the number of busy events, their total time and the number of items from mail. A
  // part with nothing to count is left out, as Friday's summary below shows.
  EXPECT_EQ(v.sections[1].summary, "1 \u00b7 2h \u00b7 2 from mail");
  EXPECT_EQ(v.sections[2].summary, "1 from mail");
  EXPECT_EQ(ids(v.sections[0]), (Ids{"a", "b", "free"}));
  // Free events count among those left today.
  EXPECT_EQ(v.left_today, 3u);
  // This total runs over all the days: two items tomorrow and one on Friday.
  EXPECT_EQ(v.from_mail, 3u);
}

TEST_F(DayList, ItemOverlapsOnlyBusyEvents) {
  pane.events = {ev("free", at(3, 10), at(3, 11), false, "free"),
                 ev("declined", at(3, 10), at(3, 11), false, "busy", EventResponse::Declined),
                 ev("busy", at(3, 14), at(3, 15))};
  // The first item lies inside both the free and the declined event, and neither counts. The
  // second shares 14:30 to 15:00 with the busy one. The all-day deadline covers that event too,
  // yet reports no overlap.
  pane.shown = {item("over-free", at(3, 10, 15), at(3, 10, 45)),
                item("over-busy", at(3, 14, 30), at(3, 15, 30)),
                item("deadline", local(ny, 2026, 6, 3), local(ny, 2026, 6, 4), true)};
  const auto v = view();
  std::map<std::string, std::optional<std::string>> overlap;
  for (const auto& r : v.sections[0].rows)
    if (const auto* i = std::get_if<ItemRow>(&r.value)) overlap[i->item.message_id] = i->overlap;
  EXPECT_EQ(overlap["over-free"], std::nullopt);
  EXPECT_EQ(overlap["over-busy"], "Subject busy");
  EXPECT_EQ(overlap["deadline"], std::nullopt);
}

TEST_F(DayList, ItemsPastTheRangeGoToLater) {
  pane.days = 7;
  // Seven days from June 3 end at midnight on June 10, and that instant is already outside. An
  // item that starts a minute before it belongs to Tuesday the 9th; one that starts exactly on it
  // goes to Later.
  const int64_t range_end = local(ny, 2026, 6, 10);
  pane.shown = {item("last-day", range_end - 60, range_end),
                item("at-end", range_end, range_end + 60),
                item("far", range_end + 86'400 * 9, range_end + 86'400 * 9 + 60)};
  const auto v = view();
  ASSERT_EQ(labels(v), (Ids{"Today", "Tuesday", "Later"}));
  EXPECT_EQ(ids(v.sections[2]), (Ids{"at-end", "far"}));
  // Later gives the bare count, since its date text already says that the rows come from mail.
  EXPECT_EQ(v.sections[2].summary, "2");
  EXPECT_EQ(v.sections[2].date, "from your mail");
  EXPECT_EQ(v.sections[2].empty_text, "");
}

TEST_F(DayList, NextIsTheEarliestTimedEventWithinADay) {
  // It is 9:00 on June 3. The all-day event is passed over, the one that ended at 8:00 is gone,
  // and the one at 9:01 tomorrow is a minute more than 24 hours away.
  pane.events = {ev("all-day", local(ny, 2026, 6, 3), local(ny, 2026, 6, 4), true),
                 ev("over", at(3, 7), at(3, 8)), ev("second", at(3, 11), at(3, 12)),
                 ev("first", at(3, 11), at(3, 12)), ev("past-a-day", at(4, 9, 1), at(4, 10))};
  auto v = view();
  ASSERT_TRUE(v.next);
  EXPECT_EQ(v.next->event.id, "second");  // earlier in the list at the same start
  // With the late event alone there is nothing next, so it was the limit that ruled it out and not
  // the earlier events.
  pane.events = {ev("past-a-day", at(4, 9, 1), at(4, 10))};
  EXPECT_FALSE(view().next);
}

// Havana's clocks go forward at midnight on March 8, 2026: that day starts
// at 01:00, and no section reaches back before it.
TEST(DayListZones, ASkippedMidnightStartsTheDayAtItsFirstInstant) {
  const util::Zone havana = zone("America/Havana");
  AgendaPane pane;
  // The event on March 6 was over before today began. It would turn up only if a section reached
  // back too far.
  pane.events = {ev("yesterday", local(havana, 2026, 3, 6, 10), local(havana, 2026, 3, 6, 11)),
                 ev("sunday", local(havana, 2026, 3, 8, 10), local(havana, 2026, 3, 8, 11))};
  pane.shown = {item("saturday", local(havana, 2026, 3, 7, 15), local(havana, 2026, 3, 7, 16))};
  // The mailbox list may be empty; the rows are made all the same.
  const auto v = build_upcoming_view(pane, {}, local(havana, 2026, 3, 7, 12), havana);
  ASSERT_EQ(labels(v), (Ids{"Today", "Tomorrow"}));
  EXPECT_EQ(ids(v.sections[0]), Ids{"saturday"});
  EXPECT_EQ(ids(v.sections[1]), Ids{"sunday"});
  EXPECT_EQ(v.sections[1].summary, "1 \u00b7 1h");
}

TEST(EngineNotices, AskForScansSoonOrAtOnce) {
  using E = engine::EngineEvent;
  const auto asked = std::chrono::steady_clock::now();
  struct Case {
    E::Variant event;
    bool soon, marker_kept;
  };
  // New folders or messages ask for a scan soon and keep the time of the last one. A calendar
  // change instead clears that time and leaves the soon flag alone. A change of contacts touches
  // neither.
  const Case cases[] = {{E::FoldersChanged{}, true, true},
                        {E::MessagesChanged{}, true, true},
                        {E::EventsChanged{}, false, false},
                        {E::ContactsChanged{}, false, true}};
  for (const auto& c : cases) {
    // A new pane for each case, so that one event's effect can't carry over into the next.
    AgendaPane pane;
    pane.scan_soon = false;
    pane.last_scan_at = asked;
    note_engine_event(pane, c.event);
    EXPECT_EQ(pane.scan_soon, c.soon) << c.event.index();
    EXPECT_EQ(pane.last_scan_at.has_value(), c.marker_kept) << c.event.index();
  }
}

TEST(EventRows, OverlapAndColour) {
  const int64_t ten = 1'780'000'000;
  const std::vector<store::Mailbox> mailboxes = {{1, "a@example.com"}, {2, "b@example.com"}};
  const auto e = ev("e", ten, ten + 3'600, false, "busy", EventResponse::Accepted, 2);
  // The event itself is in the list and must not count as its own overlap. The declined, free and
  // all-day ones cover the same hour and are ignored as well.
  std::vector<model::CalEvent> others = {
      e, ev("declined", ten, ten + 3'600, false, "busy", EventResponse::Declined),
      ev("free", ten, ten + 3'600, false, "free"), ev("all-day", ten, ten + 86'400, true)};
  auto row = event_row(mailboxes, others, e);
  EXPECT_EQ(row.overlap, std::nullopt);
  EXPECT_EQ(row.colour, theme::rgb(0x22D3EE));  // the second mailbox
  // This one starts 30 minutes into the hour of the event under test, so it is the first real
  // overlap.
  others.push_back(ev("half-past", ten + 1'800, ten + 5'400));
  EXPECT_EQ(event_row(mailboxes, others, e).overlap, "Subject half-past");
  // A free event has no overlap; a mailbox that is gone takes the first colour.
  auto free = ev("mine", ten, ten + 3'600, false, "free", EventResponse::Accepted, 9);
  row = event_row(mailboxes, others, free);
  EXPECT_EQ(row.overlap, std::nullopt);
  // Mailbox 9 isn't in the list, so there is no position to take a colour from.
  EXPECT_EQ(row.colour, theme::rgb(0x8B5CF6));

  // The rows are, in order, the declined, the free and the all-day event, an item from mail, and
  // the plain busy event. Only the last should come through; putting it at the end shows that the
  // rows before it are skipped and don't end the search.
  std::vector<DayRow> rows = {{event_row(mailboxes, others, others[1])},
                              {event_row(mailboxes, others, others[2])},
                              {event_row(mailboxes, others, others[3])},
                              {ItemRow{item("i", ten, ten + 60), std::nullopt}},
                              {event_row(mailboxes, others, others[0])}};
  const auto busy = busy_events(rows);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0]->event.id, "e");
}

}  // namespace
}  // namespace ui::agenda_ui
