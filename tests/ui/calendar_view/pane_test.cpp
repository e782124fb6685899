// The Calendar pane drawn frame by frame without a display, over the
// actions' scratch cache (New York time, Wednesday, March 12, 2025, 10:10).
#include <gtest/gtest.h>

#include <algorithm>

#include "store/events.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

using namespace date::literals;
using mod::testing::local_time;
using model::EventResponse;

// Tests fill stored_ through add(), write it to the cache with save(), then draw the pane and look
// at its texts, its view state and the queued operations.
class CalendarPane : public mod::testing::Actions {
 protected:
  // The base set-up runs first, and the calendar is then replaced with a fresh view that starts at
  // now_.
  void SetUp() override {
    Actions::SetUp();
    app_.actions.calendar = new_calendar_view(now_);
  }

  // Nothing reaches the cache until save(). The returned reference is for filling in more fields
  // and lasts until the next add(), which may move the vector, or until save(), which empties it.
  // A mailbox of 0 means the user's own.
  model::CalEvent& add(std::string id, int64_t start, int64_t end, int64_t mailbox = 0) {
    model::CalEvent e;
    e.id = std::move(id);
    e.mailbox_id = mailbox ? mailbox : me_;
    e.subject = "Subject " + e.id;
    e.start = start;
    e.end = end;
    stored_.push_back(std::move(e));
    return stored_.back();
  }
  // Emptying the batch lets a test add and save again later. A failed assert here leaves this
  // helper, not the test that called it.
  void save() {
    ASSERT_TRUE(store::upsert_events(db(), stored_).ok());
    stored_.clear();
  }
  void frame() { window_.frame(body_); }
  CalendarView& view() { return app_.actions.calendar; }
  size_t count(const std::string& text) const {
    const auto t = window_.texts();
    return static_cast<size_t>(std::count(t.begin(), t.end(), text));
  }
  // Keeps just the operation values, so a test can compare the queue with a plain list.
  std::vector<model::Op::Variant> queued_ops() {
    std::vector<model::Op::Variant> out;
    for (const auto& p : queued()) out.push_back(p.op.value);
    return out;
  }

  std::vector<model::CalEvent> stored_;
  ui::testing::TestWindow window_;
  // One body serves the frames and the clicks alike, so both see the same pane and the same state.
  std::function<void()> body_ = [this] { show_calendar_pane(app_); };
};

const char* const kAccept = "\xee\x81\xac Accept";
const char* const kDecline = "\xee\x86\xb2 Decline";
const char* const kDelete = "\xee\x86\x8e Delete";

// Follows one invitation through its whole life: selected, shown with its people, accepted, then
// declined. Accepting keeps it selected; declining clears the selection and takes the event off
// the calendar.
TEST_F(CalendarPane, AnInvitationShowsItsPeopleAndAnswers) {
  auto& e = add("invite", local_time(2025, 3, 12, 9), local_time(2025, 3, 12, 10, 30));
  e.response = EventResponse::NotResponded;
  e.organizer = {"", "grace@example.com"};
  for (int i = 1; i <= 15; ++i)
    e.attendees.push_back(
        {i % 2 ? "Person " + std::to_string(i) : "", "p" + std::to_string(i) + "@example.com"});
  save();
  frame();
  ASSERT_TRUE(window_.click("Subject invite", body_));
  EXPECT_EQ(view().selected, "invite");
  // The click set the selection; this frame draws the details for it.
  frame();
  EXPECT_TRUE(window_.find("\xee\x82\x87  Wednesday, March 12  9:00 AM \xe2\x80\x93 10:30 AM"));
  EXPECT_TRUE(window_.find("Organizer"));
  EXPECT_TRUE(window_.find("grace@example.com"));
  EXPECT_TRUE(window_.find("Attendees (15)"));
  EXPECT_TRUE(window_.find("Person 11"));
  EXPECT_TRUE(window_.find("p12@example.com"));
  EXPECT_FALSE(window_.find("Person 13"));
  EXPECT_FALSE(window_.find("p14@example.com"));
  EXPECT_TRUE(window_.find("Your response: Not responded"));
  EXPECT_TRUE(window_.find("? Tentative"));
  // An invitation is answered rather than deleted, so the two sets of buttons don't appear
  // together.
  EXPECT_FALSE(window_.find(kDelete));

  ASSERT_TRUE(window_.click(kAccept, body_));
  EXPECT_EQ(queued_ops(), (std::vector<model::Op::Variant>{
                              model::Op::RespondEvent{"invite", EventResponse::Accepted, ""}}));
  EXPECT_EQ(toast_texts(), (std::vector<std::string>{"Response sent: Accepted"}));
  frame();
  EXPECT_EQ(view().selected, "invite");
  EXPECT_TRUE(window_.find("Your response: Accepted"));

  ASSERT_TRUE(window_.click(kDecline, body_));
  EXPECT_FALSE(view().selected);
  EXPECT_EQ(toast_texts().back(), "Response sent: Declined");
  frame();
  EXPECT_FALSE(window_.find("Subject invite"));
  // The declined event is gone from the reloaded range, not just hidden from the drawing.
  EXPECT_EQ(view().events.size(), 0u);
}

// An event the user organizes has no response to show or give. It gets Delete in place of the
// answers, and one click queues the deletion.
TEST_F(CalendarPane, OwnEventsAreDeletedWithoutAsking) {
  auto& e = add("mine", local_time(2025, 3, 12, 14), local_time(2025, 3, 12, 15));
  e.response = EventResponse::Organizer;
  e.location = "Room 4";
  e.is_online = true;  // no address: no join button
  save();
  // Selecting through the state opens the details without depending on where the block is drawn.
  view().selected = "mine";
  frame();
  EXPECT_FALSE(window_.find("Join Teams meeting"));
  EXPECT_FALSE(window_.find("Your response: Organizer"));
  EXPECT_FALSE(window_.find(kAccept));
  ASSERT_TRUE(window_.click(kDelete, body_));
  EXPECT_EQ(queued_ops(), (std::vector<model::Op::Variant>{model::Op::DeleteEvent{"mine"}}));
  EXPECT_FALSE(view().selected);
  frame();
  EXPECT_TRUE(view().events.empty());
}

// The button needs an address as well as the online flag. The host records what it is asked to
// open, so no browser is started.
TEST_F(CalendarPane, JoinOpensTheAddressThroughTheHost) {
  auto& e = add("call", local_time(2025, 3, 12, 14), local_time(2025, 3, 12, 15));
  e.is_online = true;
  e.join_url = "https://teams.example.com/join/1";
  save();
  view().selected = "call";
  ASSERT_TRUE(window_.click("Join Teams meeting", body_));
  EXPECT_EQ(host_.opened, (std::vector<std::string>{"https://teams.example.com/join/1"}));
}

// The toast about a sent response must depend on the operation being queued. The single toast here
// is the queue's own failure message.
TEST_F(CalendarPane, AResponseThatIsntQueuedSendsNoConfirmation) {
  add("invite", local_time(2025, 3, 12, 9), local_time(2025, 3, 12, 10)).response =
      EventResponse::NotResponded;
  save();
  view().selected = "invite";
  frame();
  // Set up after save(), and just for pending_ops, so the invitation is in the cache and the
  // answer alone fails.
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  ASSERT_TRUE(window_.click(kDecline, body_));
  ASSERT_EQ(toast_texts().size(), 1u);
  // rfind from position 0 finds the text only at the very start, so comparing with 0 tests a
  // prefix.
  EXPECT_EQ(toast_texts()[0].rfind("Couldn't queue change: ", 0), 0u) << toast_texts()[0];
  EXPECT_FALSE(view().selected);  // the selection still changes
  EXPECT_TRUE(queued().empty());
}

// Six one-hour events start on March 19 from 8:00 AM to 1:00 PM, more than a cell can list. The
// line for the rest is the way into that day.
TEST_F(CalendarPane, MonthCellsSwitchToTheirDay) {
  view().mode = CalMode::Month;
  for (int i = 0; i < 6; ++i)
    add("m" + std::to_string(i), local_time(2025, 3, 19, 8 + i), local_time(2025, 3, 19, 9 + i));
  save();
  frame();
  // A 500 px window leaves cells room for a line or two: the rest are "+{} more".
  std::string more;
  for (const auto& t : window_.texts())
    if (t.size() > 6 && t[0] == '+' && t.ends_with(" more")) more = t;
  ASSERT_FALSE(more.empty());
  // Drops the plus sign, and stoul stops at the blank: "+4 more" gives 4.
  const size_t hidden = std::stoul(more.substr(1));
  // The first event shows unless the cell had no room for a single line, in which case all six are
  // counted as hidden.
  EXPECT_TRUE(window_.find("8:00am Subject m0") || hidden == 6);
  // Events are listed from the earliest, so once some are hidden the last one is among them.
  EXPECT_FALSE(window_.find("1:00pm Subject m5"));
  ASSERT_TRUE(window_.click(more, body_));
  EXPECT_EQ(view().mode, CalMode::Day);
  EXPECT_EQ(view().date, 2025_y / 3 / 19);
  frame();
  frame();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(window_.find("Subject m" + std::to_string(i))) << i;
}

// Picking a day in the small month moves the date and, from Month, switches to Day as a click on a
// cell's "more" line does.
TEST_F(CalendarPane, MiniMonthPicksADayAndLeavesMonthForDay) {
  view().mode = CalMode::Month;
  frame();
  // The side panel's "20" comes first: it is drawn before the grid.
  ASSERT_TRUE(window_.click("20", body_));
  EXPECT_EQ(view().date, 2025_y / 3 / 20);
  EXPECT_EQ(view().mode, CalMode::Day);
  frame();
  EXPECT_TRUE(window_.find("Thursday, March 20, 2025"));
}

// Two events in different mailboxes tell the filter apart from an empty calendar: unticking one
// mailbox must leave the other's event, and the item count drops to 1.
TEST_F(CalendarPane, UntickingACalendarHidesItsEventsOnTheNextFrame) {
  add("theirs", local_time(2025, 3, 11, 9), local_time(2025, 3, 11, 10), help_);
  add("mine", local_time(2025, 3, 11, 11), local_time(2025, 3, 11, 12));
  save();
  frame();
  frame();  // scrolled to the morning
  ASSERT_TRUE(window_.find("Subject theirs"));
  ASSERT_TRUE(window_.click("Help Desk", body_));
  EXPECT_TRUE(view().hidden.count(help_));
  frame();
  EXPECT_FALSE(window_.find("Subject theirs"));
  EXPECT_TRUE(window_.find("Subject mine"));
  EXPECT_TRUE(window_.find("1 items"));
  // A second click on the same name ticks it again and brings the event back.
  ASSERT_TRUE(window_.click("Help Desk", body_));
  frame();
  EXPECT_TRUE(window_.find("Subject theirs"));
}

// The list goes by now_ and not by the date the grid shows, and it leaves out all-day events.
TEST_F(CalendarPane, UpcomingListsWhatStillRuns) {
  view().date = 2025_y / 1 / 8;  // the grid shows another week
  add("running", now_ - 3600, now_ + 3600);
  // Ends exactly at now_, which counts as over: an event is listed while its end is still ahead.
  add("ended", now_ - 3600, now_);
  auto& all_day = add("holiday", local_time(2025, 3, 13, 0), local_time(2025, 3, 14, 0));
  // Written before the next add(), which could leave this reference dangling.
  all_day.all_day = true;
  add("later", local_time(2025, 3, 14, 9), local_time(2025, 3, 14, 10)).location = "Lab";
  save();
  frame();
  EXPECT_TRUE(window_.find("Subject running"));
  EXPECT_FALSE(window_.find("Subject ended"));
  EXPECT_FALSE(window_.find("Subject holiday"));
  // 9:10 is now_ less 3,600 seconds. The separator stays even though this event has no location.
  EXPECT_TRUE(window_.find("Wed 9:10 AM \xc2\xb7 "));
  EXPECT_TRUE(window_.find("Fri 9:00 AM \xc2\xb7 Lab"));
  ASSERT_TRUE(window_.click("Subject later", body_));
  // The click moves the grid from January to the event's day and selects it, but leaves the view
  // mode alone.
  EXPECT_EQ(view().date, 2025_y / 3 / 14);
  EXPECT_EQ(view().selected, "later");
  EXPECT_EQ(view().mode, CalMode::WorkWeek);
}

// The pane keeps the events it loaded and doesn't read the cache in each frame, so a write alone
// changes nothing. The engine's notice sets calendar_dirty, and the next frame reloads.
TEST_F(CalendarPane, EngineNoticesReloadTheRange) {
  frame();
  EXPECT_TRUE(view().events.empty());
  add("synced", local_time(2025, 3, 13, 9), local_time(2025, 3, 13, 10));
  save();
  frame();
  EXPECT_TRUE(view().events.empty());  // nothing said the cache changed
  mod::handle_engine_event(app_, engine::EngineEvent::EventsChanged{});
  EXPECT_TRUE(app_.actions.calendar_dirty);
  frame();
  ASSERT_EQ(view().events.size(), 1u);
  EXPECT_TRUE(window_.find("Subject synced"));
}

// The time comes from where the pointer is in the day's column, rounded down to the half hour.
TEST_F(CalendarPane, ADoubleClickOnAnEmptySlotDraftsAnEventThere) {
  add("nine", local_time(2025, 3, 12, 9), local_time(2025, 3, 12, 10));
  add("noon", local_time(2025, 3, 12, 12), local_time(2025, 3, 12, 13));
  save();
  frame();
  frame();  // the first scroll is applied
  const widgets::DrawnItem* block = window_.find("Subject nine");
  ASSERT_TRUE(block);
  // An hour is 46 pixels high and a block starts 1 pixel below its hour line. Going back 9 hours
  // and that pixel from the 9:00 block gives midnight, with the scroll already included.
  const float grid_top = block->min.y - 9 * 46 - 1;
  widgets::DrawnItem slot = *block;
  // 10:44 is about 494 pixels below midnight, and the draft must say 10:30. Top and bottom are
  // made equal so that the click lands on that very line; the sides stay those of the Wednesday
  // block.
  slot.min.y = slot.max.y = grid_top + (10 + 44 / 60.0f) * 46;
  window_.click_at(slot, body_);
  window_.click_at(slot, body_);
  ASSERT_TRUE(view().editor);
  EXPECT_EQ(view().editor->date_text, "2025-03-12");
  EXPECT_EQ(view().editor->time_text, "10:30");
  // A double-click on a block selects it instead. (With the detail panel
  // open already, so the first click doesn't move the block.)
  view().editor.reset();
  view().selected = "nine";
  frame();
  // Copied rather than pointed to, because the clicks below draw new frames.
  const widgets::DrawnItem on_block = *window_.find("Subject nine");
  // With another event selected the panel stays open and the block stays put, and the change to
  // "nine" can be seen.
  view().selected = "noon";
  window_.click_at(on_block, body_);
  window_.click_at(on_block, body_);
  EXPECT_FALSE(view().editor);
  EXPECT_EQ(view().selected, "nine");
}

// A double-click on the grid is an opener like the ribbon's buttons, so it mustn't replace typed
// text either.
TEST_F(CalendarPane, AStrayDoubleClickBehindAChangedDraftLeavesItInPlace) {
  add("nine", local_time(2025, 3, 12, 9), local_time(2025, 3, 12, 10));
  save();
  frame();
  frame();
  const widgets::DrawnItem* block = window_.find("Subject nine");
  ASSERT_TRUE(block);
  widgets::DrawnItem slot = *block;
  // Half past two in the afternoon, 14.5 × 46 = 667 pixels below midnight, where no event is in
  // the way.
  slot.min.y = slot.max.y = block->min.y - 9 * 46 - 1 + 14.5f * 46;
  ribbon::new_appointment(app_);
  view().editor->subject = "Typed";
  view().editor->body = "notes";
  window_.click_at(slot, body_);
  window_.click_at(slot, body_);
  ASSERT_TRUE(view().editor);
  EXPECT_EQ(view().editor->subject, "Typed");
  EXPECT_EQ(view().editor->body, "notes");
}

TEST_F(CalendarPane, MailAndTodayShowsTodaysDay) {
  view().date = 2024_y / 6 / 3;
  // Cleared so that the flag found at the end was set by the layout change.
  view().dirty = false;
  mod::layout_mail_and_today(app_);
  EXPECT_EQ(view().mode, CalMode::Day);
  EXPECT_EQ(view().date, 2025_y / 3 / 12);
  EXPECT_TRUE(view().dirty);
}

// In the work week an arrow moves the date by seven days, from March 12 to 19, and the title shows
// that week's Monday to Friday.
TEST_F(CalendarPane, HeaderArrowsStepAndRetitle) {
  frame();
  // The string is split after the dash because a hex escape takes in the digits that follow it:
  // "\x93" and "14" in one literal would be read as a single, too large value.
  EXPECT_TRUE(
      window_.find("March 10\xe2\x80\x93"
                   "14, 2025"));
  const widgets::DrawnItem* next = nullptr;
  // The arrow is looked up by its hover text, not by a label.
  for (const auto& item : window_.frame(body_))
    if (item.hover == "Next") next = &item;
  ASSERT_TRUE(next);
  window_.click_at(*next, body_);
  EXPECT_EQ(view().date, 2025_y / 3 / 19);
  EXPECT_TRUE(
      window_.find("March 17\xe2\x80\x93"
                   "21, 2025"));
}

}  // namespace
}  // namespace ui::calendar
