// The Upcoming pane's strip, card and row texts and states, in New York
// time on Monday, June 1, 2026, 9:00.
#include <gtest/gtest.h>

#include "agenda/agenda_fixture.hpp"
#include "ui/agenda_ui/rows.hpp"

namespace ui::agenda_ui {
namespace {

using agenda::AgendaKind;
using agenda::testing::local;
using model::EventResponse;

// Handed to the functions that print clock times, so the expected texts name the zone they are in.
// It must stay above kNow, whose initializer reads it.
const util::Zone kZone = agenda::testing::zone("America/New_York");
const int64_t kNow = local(kZone, 2026, 6, 1, 9);

// A plain accepted event with no place, organizer, attendees or join link. Each test adds just the
// field it is about, so a text such as "Standup" alone shows that the empty parts leave no
// separators behind.
model::CalEvent timed(int64_t start, int64_t end) {
  model::CalEvent e;
  e.id = "e";
  e.subject = "Standup";
  e.start = start;
  e.end = end;
  e.response = EventResponse::Accepted;
  return e;
}

// The three texts round differently. Countdowns and relative times round up to whole minutes,
// lengths round down but stay at 1m or more. 5,430 s is 90.5 minutes: the relative text says 1 h
// 31 min, the length 1h 30m, and the countdown drops the minutes once it reaches an hour.
TEST(Rows, CountdownsRelativeTimesAndLengths) {
  struct Case {
    int64_t seconds;
    const char* countdown;
    const char* relative;
    const char* span;
  };
  // The pairs 3,540/3,541 and 86,340/86,341 sit on either side of a change of unit: one second
  // past 59 minutes rounds up to 60 and reads as an hour, and one second past 23 h 59 min reads as
  // a day. Lengths have no day unit, so 90,000 s is 25h.
  const Case cases[] = {
      {-5, "now", "now", "1m"},
      {0, "now", "now", "1m"},
      {30, "1m", "in 1 min", "1m"},
      {2'400, "40m", "in 40 min", "40m"},
      {3'540, "59m", "in 59 min", "59m"},
      {3'541, "1h", "in 1 h", "59m"},
      {3'600, "1h", "in 1 h", "1h"},
      {5'430, "1h", "in 1 h 31 min", "1h 30m"},
      {86'340, "23h", "in 23 h 59 min", "23h 59m"},
      {86'341, "1d", "in 1 days", "23h 59m"},
      {90'000, "1d", "in 1 days", "25h"},
  };
  for (const auto& c : cases) {
    // The event lasts 60 s, so the one that began 5 s ago is still running and reads "now".
    EXPECT_EQ(countdown_text(timed(kNow + c.seconds, kNow + c.seconds + 60), kNow), c.countdown)
        << c.seconds;
    EXPECT_EQ(relative_text(c.seconds), c.relative) << c.seconds;
    // Lengths are checked for positive values only; the span given in the first two rows is never
    // compared.
    if (c.seconds > 0) {
      EXPECT_EQ(span_text(c.seconds), c.span) << c.seconds;
    }
  }
}

// Before the start the header counts up to it, and while the event runs it shows the time left.
// The event that began 20 minutes ago has 2,400 s to go, hence 40m.
TEST(Rows, TheCardHeaderAndItsTimes) {
  EXPECT_EQ(card_header(timed(kNow + 5'430, kNow + 9'000), kNow), "Next \xc2\xb7 in 1 h 31 min");
  EXPECT_EQ(card_header(timed(kNow + 25 * 3'600, kNow + 26 * 3'600), kNow),
            "Next \xc2\xb7 in 1 days");
  EXPECT_EQ(card_header(timed(kNow - 1'200, kNow + 2'400), kNow), "Now \xc2\xb7 40m left");
  auto e = timed(kNow, kNow + 1'800);
  EXPECT_EQ(card_time_line(e, kZone), "9:00 AM \xe2\x80\x93 9:30 AM");
  e.location = "Room 4";
  EXPECT_EQ(card_time_line(e, kZone), "9:00 AM \xe2\x80\x93 9:30 AM \xc2\xb7 Room 4");
}

// The button needs a link and an event that is near or running. It is primary 9 minutes ahead but
// not at 11, and absent a whole day ahead. An event whose end equals now already counts as over.
TEST(Rows, TheJoinButton) {
  struct Case {
    int64_t start, end;
    const char* link;
    bool shown, primary;
  };
  const Case cases[] = {
      {kNow + 9 * 60, kNow + 3'600, "https://meet.example/1", true, true},
      {kNow + 11 * 60, kNow + 3'600, "https://meet.example/1", true, false},
      {kNow - 600, kNow + 600, "https://meet.example/1", true, true},  // running
      {kNow - 3'600, kNow, "https://meet.example/1", false, false},    // over
      {kNow + 86'400, kNow + 90'000, "https://meet.example/1", false, false},
      {kNow + 60, kNow + 3'600, "", false, false},
  };
  for (const auto& c : cases) {
    auto e = timed(c.start, c.end);
    e.join_url = c.link;
    const JoinButton b = join_button(e, kNow);
    // Offsets from kNow identify the failing case better than raw timestamps would.
    EXPECT_EQ(b.shown, c.shown) << c.start - kNow;
    EXPECT_EQ(b.primary, c.primary) << c.start - kNow;
  }
}

TEST(Rows, AnEventRowsLinesAndColumn) {
  auto e = timed(kNow + 3'600, kNow + 3'600 + 5'400);  // 90 minutes
  EXPECT_EQ(event_second_line(e), "");
  EXPECT_EQ(event_time_column(e, kNow, kZone),
            (std::pair<std::string, std::string>{"10:00 AM", "1h 30m"}));
  // With no location the online flag supplies the first part of the line. Once a location is set
  // below, it takes that place although is_online stays true.
  e.is_online = true;
  e.organizer = {"Grace Hopper", "grace@example.com"};
  EXPECT_EQ(event_second_line(e), "Online \xc2\xb7 Grace Hopper");
  // Without a name the organizer is shown by address.
  e.organizer.name = "";
  e.location = "Room 4";
  e.attendees = {{"A", "a@x"}, {"B", "b@x"}, {"C", "c@x"}};
  EXPECT_EQ(event_second_line(e), "Room 4 \xc2\xb7 grace@example.com \xc2\xb7 3 people");
  // When the user is the organizer, the line leaves the organizer out, and a single attendee is
  // not worth a count, so only the room remains.
  e.response = EventResponse::Organizer;
  e.attendees.resize(1);
  EXPECT_EQ(event_second_line(e), "Room 4");

  // Running for 20 minutes of an hour.
  const auto now_on = timed(kNow - 1'200, kNow + 2'400);
  EXPECT_EQ(event_time_column(now_on, kNow, kZone).second, "40m left");
  EXPECT_TRUE(running(now_on, kNow));
  // The day spans midnight to midnight and so contains kNow, yet an all-day event never counts as
  // running and has no time left to show.
  auto day = timed(local(kZone, 2026, 6, 1), local(kZone, 2026, 6, 2));
  day.all_day = true;
  EXPECT_EQ(event_time_column(day, kNow, kZone),
            (std::pair<std::string, std::string>{"all day", ""}));
  EXPECT_FALSE(running(day, kNow));

  // A bar turns faint for any one of three reasons, each tried alone: the event is over, it is
  // marked free, or the invitation is unanswered. The free and unanswered events are both still
  // running.
  EXPECT_FALSE(faint_bar(now_on, kNow));
  EXPECT_TRUE(faint_bar(timed(kNow - 7'200, kNow - 3'600), kNow));
  auto free = now_on;
  free.show_as = "free";
  EXPECT_TRUE(faint_bar(free, kNow));
  auto unanswered = now_on;
  unanswered.response = EventResponse::NotResponded;
  EXPECT_TRUE(faint_bar(unanswered, kNow));
  EXPECT_EQ(event_hover(EventRow{unanswered, std::string("Review"), {}}, kZone),
            "Standup\n8:40 AM \xe2\x80\x93 9:40 AM\n\nOverlaps: Review\n"
            "You haven't answered this invitation");
}

TEST(Rows, AnEventsDetails) {
  auto e = timed(kNow, kNow + 3'600);
  // Eight attendees against a list that stops at six gives "+2". The third has no name and appears
  // by address.
  for (int i = 1; i <= 8; ++i)
    e.attendees.push_back({i == 3 ? "" : "P" + std::to_string(i), "p" + std::to_string(i) + "@x"});
  EventDetails d = event_details(e, kZone);
  EXPECT_EQ(d.when, "Mon Jun 1 \xc2\xb7 9:00 AM \xe2\x80\x93 10:00 AM");
  EXPECT_EQ(d.attendees, "P1, P2, p3@x, P4, P5, P6 +2");
  EXPECT_EQ(d.organizer, "");
  EXPECT_EQ(d.body, "");
  e.attendees.resize(6);
  e.organizer = {"", "grace@example.com"};
  // Line breaks, tabs and repeated spaces collapse to single spaces and the ends are trimmed. That
  // leaves 28 characters before the x's, 328 in all, so the limit of 220 is what sets the size
  // checked below.
  e.body = "  Agenda:\n\n  1. numbers\t2. plans  " + std::string(300, 'x');
  e.all_day = true;
  d = event_details(e, kZone);
  EXPECT_EQ(d.when, "Mon Jun 1 \xc2\xb7 all day");
  EXPECT_EQ(d.attendees, "P1, P2, p3@x, P4, P5, P6");
  EXPECT_EQ(d.organizer, "Organizer: grace@example.com");
  EXPECT_EQ(d.body.size(), 220u);
  EXPECT_EQ(d.body.substr(0, 30), "Agenda: 1. numbers 2. plans xx");
}

TEST(Rows, AMailItemsLeftColumn) {
  // The column depends on the later flag. Without it, a timed item leads with its start, followed
  // by its kind or, for an Event, its length. With it, the date leads and the second part is the
  // start of an Event or the kind of a Due item.
  auto item = [](AgendaKind kind, int64_t start, int64_t end, bool all_day) {
    agenda::AgendaItem i;
    i.kind = kind;
    i.start = start;
    i.end = end;
    i.all_day = all_day;
    return i;
  };
  const int64_t five_pm = local(kZone, 2026, 6, 5, 17), day = local(kZone, 2026, 6, 5);
  using P = std::pair<std::string, std::string>;
  struct Case {
    agenda::AgendaItem item;
    bool later;
    P column;
  };
  const Case cases[] = {
      {item(AgendaKind::Due, day, day + 86'400, true), false, {"Due", "all day"}},
      {item(AgendaKind::Travel, five_pm, five_pm + 3'600, false), false, {"5:00 PM", "Travel"}},
      {item(AgendaKind::Maintenance, five_pm, five_pm + 3'600, false),
       false,
       {"5:00 PM", "Maint."}},
      {item(AgendaKind::Event, five_pm, five_pm + 5'400, false), false, {"5:00 PM", "1h 30m"}},
      {item(AgendaKind::Due, day, day + 86'400, true), true, {"Jun 5", "Due"}},
      {item(AgendaKind::Event, five_pm, five_pm + 5'400, false), true, {"Jun 5", "5:00 PM"}},
  };
  for (const auto& c : cases) EXPECT_EQ(item_column(c.item, c.later, kZone), c.column);

  ItemRow row{item(AgendaKind::Event, five_pm, five_pm + 60, false), std::nullopt};
  row.item.title = "Review";
  row.item.who = "Ann";
  row.item.snippet = "Review on Friday at 5pm";
  // A hex escape in a C++ literal takes in every hex digit after it. The title can follow \x9c
  // directly because R is no hex digit; a snippet starting with A to F would need the literal
  // split there.
  EXPECT_EQ(item_hover(row),
            "Review\nFrom Ann\xe2\x80\x99s mail: \xe2\x80\x9cReview on Friday at 5pm\xe2\x80\x9d\n"
            "Click to open the message.");
  row.overlap = "Standup";
  EXPECT_EQ(item_hover(row),
            "Review\nFrom Ann\xe2\x80\x99s mail: \xe2\x80\x9cReview on Friday at 5pm\xe2\x80\x9d\n"
            "\nOverlaps: Standup\nClick to open the message.");
}

TEST(Rows, TheCollapsedStripsTexts) {
  UpcomingView view;
  view.now = kNow;
  EXPECT_EQ(strip_line(view, kZone), "Nothing in the next 24 hours");
  EXPECT_EQ(strip_hover(view, kZone), "Upcoming: click to expand");

  view.next = EventRow{timed(kNow + 5'430, kNow + 9'030), std::nullopt, {}};
  // The count includes the next event itself, so the strip says "2 more today" while the hover
  // text says "3 left today".
  view.left_today = 3;
  view.from_mail = 2;
  EXPECT_EQ(strip_line(view, kZone),
            "Next: Standup \xc2\xb7 10:30 AM (in 1 h 31 min)  \xc2\xb7  2 more today  \xc2\xb7  2 "
            "from mail");
  EXPECT_EQ(strip_hover(view, kZone),
            "Upcoming: click to expand\nStandup \xc2\xb7 10:30 AM \xe2\x80\x93 11:30 AM\n3 left "
            "today\n2 likely events from mail");

  // One left today is the next event alone, and no mail items remain, so both parts vanish from
  // the strip.
  view.left_today = 1;
  view.from_mail = 0;
  view.next->event = timed(kNow - 600, kNow + 7'200);
  EXPECT_EQ(strip_line(view, kZone), "Now: Standup (2h left)");
  // Time left rounds down, unlike the countdown to a start: 7,230 s stays 2h instead of 2h 1m. The
  // 20 s below would round to nothing and are shown as 1m.
  view.next->event.end = kNow + 7'230;
  EXPECT_EQ(strip_line(view, kZone), "Now: Standup (2h left)");
  view.next->event.end = kNow + 20;
  EXPECT_EQ(strip_line(view, kZone), "Now: Standup (1m left)");
}

// Everything the pane shows that moves with the clock, at `t`.
std::string face(const AgendaPane& pane, int64_t t) {
  const UpcomingView v = build_upcoming_view(pane, {}, t, kZone);
  std::string f = strip_line(v, kZone) + "|" + strip_hover(v, kZone);
  if (v.next) f += "|" + countdown_text(v.next->event, t) + "|" + card_header(v.next->event, t);
  for (const auto& section : v.sections) {
    f += "|" + section.label + " " + section.date + " " + section.summary;
    for (const auto& row : section.rows) {
      // Mail rows are skipped here; they still reach the result through the section texts and the
      // strip's count.
      const auto* e = std::get_if<EventRow>(&row.value);
      if (!e) continue;
      const auto [first, second] = event_time_column(e->event, t, kZone);
      const JoinButton join = join_button(e->event, t);
      f += "|" + first + " " + second + " " + std::to_string(join.shown) +
           std::to_string(join.primary) + std::to_string(faint_bar(e->event, t)) +
           std::to_string(running(e->event, t)) + std::to_string(over(e->event, t));
    }
  }
  return f;
}

// The pane's next frame comes when something shown changes with time, and
// nothing shown changes before it.
TEST(Rows, TheNextChangeOfWhatIsShown) {
  AgendaPane pane;
  auto linked = [](model::CalEvent e) {
    e.join_url = "https://meet.example/1";
    return e;
  };
  auto all_day = timed(local(kZone, 2026, 6, 2, 0), local(kZone, 2026, 6, 3, 0));
  all_day.all_day = true;
  agenda::AgendaItem item;
  item.message_id = "m";
  item.title = "Lunch";
  item.start = local(kZone, 2026, 6, 4, 12);
  item.end = item.start + 3'600;
  // The odd 30 seconds in the first two events put their minute changes off the full minute, so a
  // step that simply waited for the next full minute would be caught.
  pane.events = {timed(kNow - 1'200, kNow + 2'430), linked(timed(kNow + 5'430, kNow + 9'000)),
                 all_day, linked(timed(local(kZone, 2026, 6, 3, 14), local(kZone, 2026, 6, 3, 15)))};
  pane.shown = {item};
  // From an hour before until two days after: each change comes when asked
  // for, not later.
  int steps = 0;
  for (int64_t t = kNow - 3'600; t < kNow + 2 * 86'400; ++steps) {
    const int64_t next = next_shown_change(build_upcoming_view(pane, {}, t, kZone), pane.events, kZone);
    // Since t moves to next, this also keeps the loop from running forever.
    ASSERT_GT(next, t);
    EXPECT_EQ(face(pane, next - 1), face(pane, t)) << "changed before " << next - kNow;
    t = next;
  }
  // About one a minute while the next event counts down, else few.
  EXPECT_LT(steps, 2'000);

  struct Case {
    const char* what;
    std::vector<model::CalEvent> events;
    int64_t next;
  };
  // In the third case the event is 93,600 s away. After 7,200 s exactly 24 hours remain, which is
  // not yet within a day, hence 7,201. In the fourth, 30 s bring 5,430 down to 5,400, exactly 90
  // minutes.
  const Case cases[] = {
      {"nothing: midnight", {}, local(kZone, 2026, 6, 2, 0)},
      {"an event in two days: midnight",
       {linked(timed(kNow + 2 * 86'400, kNow + 2 * 86'400 + 3'600))},
       local(kZone, 2026, 6, 2, 0)},
      {"an event tomorrow at 11: when it comes within a day",
       {timed(kNow + 86'400 + 7'200, kNow + 86'400 + 9'000)},
       kNow + 7'201},
      {"next in 1 h 31 min: \"in 1 h 30 min\" at half a minute", {timed(kNow + 5'430, kNow + 9'000)},
       kNow + 30},
      {"40m left: \"39m left\" a second later", {timed(kNow - 1'200, kNow + 2'400)}, kNow + 1},
      {"all day tomorrow: midnight", {all_day}, local(kZone, 2026, 6, 2, 0)},
  };
  for (const auto& c : cases) {
    pane.events = c.events;
    // The lunch item from the walk above would otherwise add its own changes to each case.
    pane.shown.clear();
    EXPECT_EQ(next_shown_change(build_upcoming_view(pane, {}, kNow, kZone), pane.events, kZone) - kNow,
              c.next - kNow)
        << c.what;
  }
}

}  // namespace
}  // namespace ui::agenda_ui
