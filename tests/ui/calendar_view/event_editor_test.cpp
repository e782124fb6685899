// The event editor: its save as a table of typed forms (New York time),
// then the window drawn frame by frame over the actions' scratch cache.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "store/events.hpp"
#include "ui/calendar/event_save.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/editor_fixture.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

using mod::testing::local_time;

// Builds the form as a user would have typed it, for mailbox 7. Duration and the all-day flag keep
// their defaults; the table below expects 14:30 to end at 15:00, so the default length is 30
// minutes.
EventDraft draft(const char* date, const char* time, const char* subject = "Review") {
  EventDraft d;
  d.mailbox_id = 7;
  d.date_text = date;
  d.time_text = time;
  d.subject = subject;
  return d;
}

// Each row is either saved, with both instants given, or refused, with the exact sentence the form
// shows. The all-day row for March 9 lies before `now` and still saves, so a start in the past is
// accepted.
TEST(EventSave, TypedFormsAndTheirSentences) {
  // The zone is set before the table is built, because the expected instants are New York wall
  // times.
  mod::testing::use_zone("America/New_York");
  const int64_t now = local_time(2025, 3, 12, 10, 10);
  struct Case {
    const char* what;
    EventDraft d;
    std::optional<int64_t> start, end;  // both set: saved
    // Stays empty in the rows that save, where it isn't read.
    const char* error = "";
  };
  // The 90 minutes are there to be ignored: an all-day event must still last 86,400 seconds, not
  // 5,400.
  auto all_day = [](EventDraft d) {
    d.all_day = true;
    d.duration_min = 90;
    return d;
  };
  // Sets a length in minutes, while the saved event holds instants in seconds: 480 minutes become
  // 28,800 seconds.
  auto lasting = [](EventDraft d, int64_t minutes) {
    d.duration_min = minutes;
    return d;
  };
  // The clock-change rows need care. March 9 has 23 hours in New York, but an all-day event there
  // still ends 86,400 seconds after midnight, which is 1:00 AM on March 10. On November 2, 01:30
  // happens twice, so the expected start is reached as 00:30 plus 3,600 seconds, which lands on
  // the first one. 02:30 on March 9 doesn't exist and is refused. An all-day form still has its
  // time text read, so "soon" fails there too.
  const Case cases[] = {
      {"24-hour", draft("2025-03-14", "14:30"), local_time(2025, 3, 14, 14, 30),
       local_time(2025, 3, 14, 15)},
      {"12-hour in lower case", draft("2025-03-14", "2:30 pm"), local_time(2025, 3, 14, 14, 30),
       local_time(2025, 3, 14, 15)},
      {"12 AM is midnight", draft("2025-03-14", "12:05 AM"), local_time(2025, 3, 14, 0, 5),
       local_time(2025, 3, 14, 0, 35)},
      {"trailing space trimmed", draft(" 2025-03-14", "14:30 "), local_time(2025, 3, 14, 14, 30),
       local_time(2025, 3, 14, 15)},
      {"eight hours", lasting(draft("2025-03-14", "09:00"), 480), local_time(2025, 3, 14, 9),
       local_time(2025, 3, 14, 9) + 28'800},
      {"all day ends a day later", all_day(draft("2025-03-14", "09:00")),
       local_time(2025, 3, 14, 0), local_time(2025, 3, 14, 0) + 86'400},
      {"all day on the spring-forward day", all_day(draft("2025-03-09", "09:00")),
       local_time(2025, 3, 9, 0), local_time(2025, 3, 9, 0) + 86'400},
      {"a repeated time is the earlier", draft("2025-11-02", "01:30"),
       local_time(2025, 11, 2, 0, 30) + 3600, local_time(2025, 11, 2, 0, 30) + 3600 + 1800},
      {"date with slashes", draft("2025/03/14", "14:30"), {}, {}, "Date must look like 2026-11-14"},
      {"no such day", draft("2025-02-30", "14:30"), {}, {}, "Date must look like 2026-11-14"},
      {"garbled time",
       draft("2025-03-14", "half past"),
       {},
       {},
       "Time must look like 14:30 or 2:30 PM"},
      {"13 PM", draft("2025-03-14", "13:00 PM"), {}, {}, "Time must look like 14:30 or 2:30 PM"},
      {"all day with a garbled time",
       all_day(draft("2025-03-14", "soon")),
       {},
       {},
       "Time must look like 14:30 or 2:30 PM"},
      {"skipped by the clocks", draft("2025-03-09", "02:30"), {}, {}, "Invalid local time"},
      {"blank title", draft("2025-03-14", "14:30", "   "), {}, {}, "Add a title"},
      {"date checked before the title",
       draft("14/3/2025", "14:30", ""),
       {},
       {},
       "Date must look like 2026-11-14"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the rows share the same checks.
    SCOPED_TRACE(c.what);
    auto e = validate_and_build(c.d, now);
    // A row with a start expects a saved event, and one without expects an error. The asserts come
    // before the result is read, and a failing one ends the whole table, not just its row.
    if (c.start) {
      ASSERT_TRUE(e.ok()) << e.error().full();
      EXPECT_EQ(e->start, *c.start);
      EXPECT_EQ(e->end, *c.end);
      // The flag is carried over from the form, so a timed event can't come back as an all-day
      // one.
      EXPECT_EQ(e->all_day, c.d.all_day);
    } else {
      ASSERT_FALSE(e.ok());
      EXPECT_EQ(e.error().full(), c.error);
    }
  }
}

// An all-day event needs the day's first instant, which isn't 00:00 when the clocks skip midnight.
// The zone is passed in directly here, so the test doesn't depend on the one set for the process.
TEST(EventSave, MidnightTheClocksSkipStartsTheDayAtItsFirstInstant) {
  // Santiago moved from 00:00 to 01:00 on 2022-09-11.
  auto zone = util::find_zone("America/Santiago");
  // The zone is dereferenced below, so a failed lookup has to stop the test here.
  ASSERT_TRUE(zone.ok());
  auto d = draft("2022-09-11", "00:00");
  d.all_day = true;
  auto e = validate_and_build(d, 1'662'000'000, *zone);
  ASSERT_TRUE(e.ok());
  // The expected start comes from the zone's own start of day, 01:00 local time on this date,
  // rather than from a midnight that doesn't exist.
  EXPECT_EQ(e->start, util::start_of_local_day(*zone, date::year{2022} / 9 / 11));
  EXPECT_EQ(e->end, e->start + 86'400);
  // The same date and time without the all-day flag is refused: the skipped midnight is forgiven
  // for whole days, not for a start typed as 00:00.
  d.all_day = false;
  EXPECT_EQ(validate_and_build(d, 1'662'000'000, *zone).error().full(), "Invalid local time");
}

// Follows one online meeting form into its saved record, then changes the location and the
// attendees step by step on the same draft.
TEST(EventSave, LocationAttendeesAndTheRecordSaved) {
  mod::testing::use_zone("America/New_York");
  const int64_t now = local_time(2025, 3, 12, 10, 10);
  auto d = draft("2025-03-14", "14:30", "  Planning  ");
  d.online = true;
  d.is_meeting = true;
  d.show_as = "tentative";
  d.body = "agenda";
  auto e = validate_and_build(d, now);
  ASSERT_TRUE(e.ok());
  // The location was left empty and the form is online, so the save fills in this text.
  EXPECT_EQ(e->location, "Microsoft Teams Meeting");
  EXPECT_TRUE(e->attendees.empty());
  // The blanks around the typed title are trimmed, as they are in the date and time fields.
  EXPECT_EQ(e->subject, "Planning");
  // A new event has no server id yet. Its local one joins the start and the moment of saving, both
  // in seconds, so two events at the same start saved at different seconds differ.
  EXPECT_EQ(e->id, "local-" + std::to_string(e->start) + "-" + std::to_string(now));
  EXPECT_EQ(e->mailbox_id, 7);
  EXPECT_EQ(e->response, model::EventResponse::Organizer);
  EXPECT_EQ(e->show_as, "tentative");
  EXPECT_TRUE(e->is_online);
  EXPECT_EQ(e->body, "agenda");
  // The response marks the user as organizer while the organizer field itself stays empty.
  EXPECT_EQ(e->organizer, model::Recipient{});
  EXPECT_FALSE(e->recurring);
  EXPECT_TRUE(e->categories.empty() && e->join_url.empty());

  // A single space counts as a typed location: it is kept untrimmed, and the online text doesn't
  // replace it.
  d.location = " ";
  EXPECT_EQ(validate_and_build(d, now)->location, " ");
  // Commas and semicolons both separate addresses, and the trailing semicolon adds no third, empty
  // attendee.
  d.attendees = "Ann <ann@example.com>, bob@example.com;";
  auto two = validate_and_build(d, now);
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two->attendees.size(), 2u);
  EXPECT_EQ(two->attendees[0], (model::Recipient{"Ann", "ann@example.com"}));
  // One bad entry refuses the whole form, even beside a valid address, and the sentence quotes the
  // entry at fault.
  d.attendees = "ann@example.com; bob";
  EXPECT_EQ(validate_and_build(d, now).error().full(), "\"bob\" isn't a valid email address");
}

using EventEditor = testing::EditorFrames;

// Runs the save without drawing anything: the draft's fields are set directly and save_event_draft
// does the rest, which is to queue the event, write it to the cache, move the calendar to its day,
// close the form and show the toast.
TEST_F(EventEditor, ASaveQueuesTheEventMovesTheCalendarAndCloses) {
  app_.actions.calendar = new_calendar_view(now_);
  ribbon::new_appointment(app_);
  // The lines below write through the editor, so it must exist first.
  ASSERT_TRUE(view().editor);
  view().editor->subject = "Dentist";
  view().editor->date_text = "2025-04-02";
  view().editor->time_text = "9:00 am";
  save_event_draft(app_);
  EXPECT_FALSE(view().editor);
  // The calendar started on the day of now_ and follows the saved event to April 2.
  EXPECT_EQ(view().date, (date::year{2025} / 4 / 2));
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subject, "Dentist");
  EXPECT_EQ(events[0].mailbox_id, me_);
  EXPECT_EQ(events[0].start, local_time(2025, 4, 2, 9));
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Saved"});
  // Applied to the cache at once, for the calendar's reload.
  auto stored = store::events_in_range(db(), events[0].start, events[0].end, {me_});
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->size(), 1u);

  // The same start saved again within the second keeps both.
  ribbon::new_appointment(app_);
  *view().editor = draft("2025-04-02", "09:00", "Dentist again");
  // draft() fills in mailbox 7, so the form is given the user's own mailbox before it is saved.
  view().editor->mailbox_id = me_;
  save_event_draft(app_);
  const auto both = queued_events();
  ASSERT_EQ(both.size(), 2u);
  // Both events share a start and may share the second of saving. An id made from those two values
  // alone would then repeat, so the ids themselves are compared as well as the number of queued
  // events.
  EXPECT_NE(both[0].id, both[1].id);
}

// The click reaches validation through the drawn form, and a refused draft must stay open with
// nothing queued and no toast.
TEST_F(EventEditor, AFailedSaveKeepsTheFormWithItsSentenceAndQueuesNothing) {
  ribbon::new_appointment(app_);
  view().editor->subject = "";
  frame();
  ASSERT_TRUE(window_.click("Save & Close", body_));
  ASSERT_TRUE(view().editor);
  EXPECT_EQ(view().editor->error, "Add a title");
  // The click stored the error in the draft; another frame is drawn so that the sentence can be
  // looked for on screen.
  frame();
  EXPECT_TRUE(window_.find("Add a title"));
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(toast_texts().empty());
}

// Here the form is valid and the write fails. The draft, the calendar's date and the queue must
// all be as they were, so the user can simply try again.
TEST_F(EventEditor, ACacheThatRefusesTheEventKeepsTheFormWithItsSentence) {
  app_.actions.calendar = new_calendar_view(now_);
  const auto shown_date = view().date;
  // The trigger makes SQLite abort each insert into pending_ops, which stands for a cache that
  // can't take the change.
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  ribbon::new_appointment(app_);
  view().editor->subject = "Dentist";
  view().editor->date_text = "2025-04-02";
  frame();
  ASSERT_TRUE(window_.click("Save & Close", body_));
  ASSERT_TRUE(view().editor);
  EXPECT_EQ(view().editor->subject, "Dentist");
  // Asserted because the next lines dereference the error.
  ASSERT_TRUE(view().editor->error);
  EXPECT_TRUE(view().editor->error->starts_with("Couldn't save the event"))
      << *view().editor->error;
  frame();
  EXPECT_TRUE(window_.find(*view().editor->error));
  // The form asks for April 2, so a calendar that moved before the write succeeded would show
  // here.
  EXPECT_EQ(view().date, shown_date);
  EXPECT_TRUE(queued().empty());
  // The queue's own toast, and no "Saved".
  const auto toasts = toast_texts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].starts_with("Couldn't queue change: ")) << toasts[0];

  // Once the cache takes it, the same form saves and closes.
  exec("DROP TRIGGER no_queue");
  ASSERT_TRUE(window_.click("Save & Close", body_));
  EXPECT_FALSE(view().editor);
  // One event, not two: the failed attempt left nothing behind in the queue.
  EXPECT_EQ(queued_events().size(), 1u);
  EXPECT_EQ(toast_texts().back(), "Saved");
}

// An opener replaces an untouched draft at once. With a changed one the new draft waits for an
// answer: Keep editing drops it, Discard puts it in the old one's place.
TEST_F(EventEditor, AnOpenerAsksBeforeReplacingAChangedDraft) {
  app_.actions.calendar = new_calendar_view(now_);
  // An untouched draft gives way without a question.
  ribbon::new_appointment(app_);
  frame();
  ribbon::new_meeting(app_);
  frame();
  ASSERT_TRUE(view().editor);
  EXPECT_TRUE(view().editor->is_meeting);
  EXPECT_FALSE(window_.find("Discard"));

  // Typed into the title, which has the keyboard.
  frame();
  // The characters wait in ImGui's input queue and reach the focused field when the next frame is
  // drawn.
  for (const char c : std::string("Typed")) ImGui::GetIO().AddInputCharacter(c);
  frame();
  ASSERT_EQ(view().editor->subject, "Typed");
  ribbon::new_appointment(app_);
  frame();
  EXPECT_EQ(view().editor->subject, "Typed");
  // The waiting draft is a plain appointment, so a form that is still a meeting shows that nothing
  // was swapped before the answer.
  EXPECT_TRUE(view().editor->is_meeting);
  ASSERT_TRUE(window_.click("Keep editing", body_));
  EXPECT_EQ(view().editor->subject, "Typed");
  // The question is gone from the frame after the answer.
  frame();
  EXPECT_FALSE(window_.find("Keep editing"));
  EXPECT_FALSE(window_.find("Discard"));

  // The People view's Meeting asks the same, and Discard takes the new one.
  meeting_with(app_, {"ann@example.com"});
  frame();
  EXPECT_EQ(view().editor->subject, "Typed");
  ASSERT_TRUE(window_.click("Discard", body_));
  ASSERT_TRUE(view().editor);
  // The empty title and the new attendee together show that the waiting draft took over whole,
  // with nothing merged from the old one.
  EXPECT_TRUE(view().editor->subject.empty());
  EXPECT_EQ(view().editor->attendees, "ann@example.com");
  frame();
  EXPECT_FALSE(window_.find("Discard"));
  EXPECT_TRUE(queued().empty());
}

// Closing by the title bar discards even a changed draft, without a question and without saving.
TEST_F(EventEditor, TheCloseButtonDropsTheDraft) {
  ribbon::new_appointment(app_);
  view().editor->subject = "Lost";
  frame();
  // The title bar's close button sits at the window's top right.
  ImGuiWindow* w = ImGui::FindWindowByName("New Appointment###event-editor");
  // The window must have been drawn once to be found. ImGui takes its id from the part starting at
  // ###, so the visible title can change while the window stays the same.
  ASSERT_TRUE(w);
  widgets::DrawnItem close;
  // An item is made by hand around the button, from 20 to 6 pixels in from the right edge and 4 to
  // 16 down from the top.
  close.min = ImVec2(w->Pos.x + w->Size.x - 20, w->Pos.y + 4);
  close.max = ImVec2(w->Pos.x + w->Size.x - 6, w->Pos.y + 16);
  window_.click_at(close, body_);
  EXPECT_FALSE(view().editor);
  EXPECT_TRUE(queued().empty());
}

// Drives three ribbon groups through one body that reads `group` by reference, so assigning the
// variable changes what the next click draws.
TEST_F(EventEditor, TheCalendarRibbonGroups) {
  app_.actions.calendar = new_calendar_view(now_);
  std::string group;
  std::function<void()> ribbon = [&] { ribbon::show_ribbon(app_, group); };
  group = "calendar.new";
  ASSERT_TRUE(window_.click("\xee\x86\xa4  New Meeting", ribbon));
  ASSERT_TRUE(view().editor);
  EXPECT_TRUE(view().editor->is_meeting && view().editor->online);
  // The meeting draft hasn't been changed, so the appointment replaces it without asking.
  ASSERT_TRUE(window_.click("\xee\x81\xa3  New Appointment", ribbon));
  EXPECT_FALSE(view().editor->is_meeting || view().editor->online);

  group = "calendar.view";
  // No two neighbours in this order are the same mode, so each click has to change it. The dirty
  // flag is cleared before each one to show that the click itself asks for a reload.
  for (const auto& [label, mode] : {std::pair{"Day", CalMode::Day},
                                    {"Month", CalMode::Month},
                                    {"Week", CalMode::Week},
                                    {"Work Week", CalMode::WorkWeek}}) {
    view().dirty = false;
    ASSERT_TRUE(window_.click(label, ribbon)) << label;
    EXPECT_EQ(view().mode, mode);
    EXPECT_TRUE(view().dirty);
  }
  group = "calendar.today";
  // A date far from now_ makes the jump back to March 12, 2025 visible.
  view().date = date::year{2024} / 1 / 1;
  view().dirty = false;
  ASSERT_TRUE(window_.click("\xee\x8d\x85  Today", ribbon));
  EXPECT_EQ(view().date, (date::year{2025} / 3 / 12));
  EXPECT_TRUE(view().dirty);
}

}  // namespace
}  // namespace ui::calendar
