// The Calendar view's state and the rules its grids and side panel draw by:
// the days a mode shows, stepping, the header title, loading the visible
// range from the cache, the side-by-side layout of overlapping events and
// their blocks, the month cells' lines, the mini month and the "Upcoming"
// list, and the detail panel's texts. Plain functions over the state; the
// drawing is src/ui/calendar_view, which keeps these `ui::calendar::` names.
//
// Everything here is local time: days begin at local midnight (a skipped
// midnight at the day's first instant, a repeated one at the earlier
// instant), and every shown time is local. The zone is the one TZ names at
// the call unless a caller passes another.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <date/date.h>

#include "model/event.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/calendar/event_draft.hpp"
#include "util/time.hpp"

namespace ui::calendar {

enum class CalMode { Day = 0, WorkWeek = 1, Week = 2, Month = 3 };

// One per window, shared by every Calendar pane.
struct CalendarView {
  // The loaded range's events as the store gives them (start ascending),
  // declined ones left out.
  std::vector<model::CalEvent> events;
  // The selected event's id; the detail panel shows while it names an event
  // of `events`.
  std::optional<std::string> selected;
  std::optional<EventDraft> editor;  // the open event editor's form
  // The form as its opener made it, to tell whether the user changed it.
  std::optional<EventDraft> editor_opened;
  // A later opener's draft, held while the editor asks whether to discard
  // the changed one.
  std::optional<EventDraft> waiting_draft;
  bool waiting_shown = false;              // the question was brought to the front
  std::set<int64_t> hidden;                // mailboxes whose calendars are hidden
  int64_t loaded_from = 0, loaded_to = 0;  // the range `events` holds, [from, to)
  date::year_month_day date{};             // the shown date
  bool dirty = true;                       // reload on the next frame
  bool scrolled = false;                   // the time grid's first scroll is done
  CalMode mode = CalMode::WorkWeek;
};

// The view as a window starts with it: today's local date.
CalendarView new_calendar_view(int64_t now = std::time(nullptr),
                               util::Zone zone = util::current_zone());

// Opens the event editor on a draft. One the user changed since it was
// opened isn't replaced unseen: the new draft waits for the editor's
// question, which keeps or discards the changed one.
void open_event_draft(CalendarView& view, EventDraft draft);
// Whether the open form differs from what its opener made (its last
// sentence aside). A form set without an opener counts as changed until the
// editor's first frame takes it as opened.
bool event_draft_changed(const CalendarView& view);
// The question's two answers: the waiting draft in place of the open one,
// or the open one kept and the waiting one dropped.
void discard_for_waiting_draft(CalendarView& view);
void keep_editing_draft(CalendarView& view);
// Empties the editor, and whatever waited for it.
void close_event_editor(CalendarView& view);

// Stepping stops at the days the labels can write.
inline constexpr date::year_month_day kFirstDay{date::year{1}, date::January, date::day{1}};
inline constexpr date::year_month_day kLastDay{date::year{9999}, date::December, date::day{31}};

date::year_month_day today(int64_t now, util::Zone zone = util::current_zone());

// Consecutive days around `date`: the day, its Monday-to-Friday week, its
// Sunday-to-Saturday week, or the six weeks from the Sunday on or before the
// 1st of its month.
std::vector<date::year_month_day> days_in_view(date::year_month_day date, CalMode mode);

// Moves `date` by n days, weeks or months (to the 1st) and marks the view
// for reload.
void step_view(CalendarView& view, int64_t n);

// "Monday, March 2, 2026", "March 2026", "March 2–6, 2026", "Mar 30 – Apr 3, 2026".
std::string header_title(date::year_month_day date, CalMode mode);

// Local midnight at the start of a day, and of the day after it.
int64_t day_start(date::year_month_day day, util::Zone zone = util::current_zone());
int64_t day_end(date::year_month_day day, util::Zone zone = util::current_zone());

struct Range {
  int64_t from = 0, to = 0;
  bool operator==(const Range&) const = default;
};
// From the first shown day's midnight to the midnight after the last.
Range view_range(date::year_month_day date, CalMode mode, util::Zone zone = util::current_zone());

// The ids of the listed mailboxes whose calendars aren't hidden, in order.
std::vector<int64_t> shown_mailboxes(const std::vector<store::Mailbox>& mailboxes,
                                     const std::set<int64_t>& hidden);

// Reloads `events` when the view is dirty or its range moved; a failed
// query leaves it empty for that range. True when it reloaded.
bool load_visible_range(CalendarView& view, const store::Store& store,
                        const std::vector<store::Mailbox>& mailboxes,
                        util::Zone zone = util::current_zone());

// The position of an event's mailbox in the list, which picks its calendar
// colour; 0 for a mailbox not listed.
size_t mailbox_position(const std::vector<store::Mailbox>& mailboxes, int64_t mailbox_id);
const store::Mailbox* find_mailbox(const std::vector<store::Mailbox>& mailboxes, int64_t id);

// Positions into `events` of those overlapping [start, end), in their order;
// all-day ones, timed ones, or both.
enum class Which { AllDay, Timed, Both };
std::vector<size_t> events_of_day(const std::vector<model::CalEvent>& events, int64_t start,
                                  int64_t end, Which which);

// --- the time grid ----------------------------------------------------------

inline constexpr float kGutter = 58, kScrollAllowance = 12, kMinColumn = 60, kHourHeight = 46;
inline constexpr float kFirstScroll = 345, kHeaderBase = 40, kAllDayPitch = 22;
inline constexpr float kMinBlock = 20, kSecondLine = 34;

// A timed event of one day column: its column among the overlapping ones
// and how many columns its cluster needs.
struct Placed {
  size_t index = 0;  // into the events
  int column = 0;
  int columns = 1;
  bool operator==(const Placed&) const = default;
};
// The day's timed events in the calendar order (earlier first, at equal
// starts the longer first), each in the first column free at its start.
std::vector<Placed> lay_out_day(const std::vector<model::CalEvent>& events, int64_t start,
                                int64_t end);

struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Box&) const = default;
};
// A block's rectangle in a column starting at x on a grid whose top is at
// `top`; the event is cut to the day.
Box block_box(const Placed& placed, const model::CalEvent& event, float x, float top,
              float column_width, int64_t start, int64_t end);
float column_width(float available, size_t days);

// The start of the half hour under a point `offset` pixels below the grid's top.
int64_t slot_start(int64_t start, float offset);

// Drawn lighter with an outline: "tentative" exactly, or not yet answered.
bool tentative_look(const model::CalEvent& event);

// --- the month grid ---------------------------------------------------------

// The event lines a cell of that height holds.
int month_lines(float cell_height);
struct CellLines {
  size_t shown = 0;
  size_t more = 0;  // the "+{} more" count; 0 for no such line
  bool operator==(const CellLines&) const = default;
};
CellLines cell_lines(size_t events, int lines);

// --- the side panel ---------------------------------------------------------

date::year_month_day next_month(date::year_month_day shown);
date::year_month_day previous_month(date::year_month_day shown);
// Whether the mini month tints the day: one of the current view's days,
// except in Month mode.
bool mini_tinted(date::year_month_day day, const CalendarView& view);
// A day picked in the mini month: Month becomes Day, other modes stay.
void pick_day(CalendarView& view, date::year_month_day day);

// At most six timed, not declined events of what the store gave for the
// next three days.
inline constexpr int64_t kUpcomingSpan = 259'200;
std::vector<model::CalEvent> upcoming(std::vector<model::CalEvent> events);

// --- the detail panel -------------------------------------------------------

inline constexpr size_t kListedAttendees = 12;

std::string response_text(model::EventResponse response);
// "Monday, March 2  9:00 AM – 10:30 AM" or "Friday, March 6 (all day)".
std::string when_text(const model::CalEvent& event, util::Zone zone = util::current_zone());
// The name, else the address; nothing for an empty address.
std::optional<std::string> organizer_text(const model::CalEvent& event);
std::string person_text(const model::Recipient& person);
// A response the user can change (buttons) or the user's own event (delete).
bool answerable(model::EventResponse response);
bool deletable(model::EventResponse response);
// A block's hover text.
std::string hover_text(const model::CalEvent& event, const store::Mailbox* mailbox,
                       util::Zone zone = util::current_zone());

}  // namespace ui::calendar
