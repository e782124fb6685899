/*
 * Holds the calendar's rules apart from drawing: which days a mode covers, which events are loaded
 * for them, and where each block goes. The view's date and mode give the days, the days give a
 * range of instants, and load_visible_range refills the events when that range moves or the dirty
 * flag is up. Layout then works on positions into those events, first assigning columns and then
 * turning them into boxes. The draft functions keep the open draft, a copy of it as opened, and
 * one waiting draft in step.
 */
#include "ui/calendar/view.hpp"

#include <algorithm>
#include <cmath>

#include "model/order.hpp"
#include "store/events.hpp"

namespace ui::calendar {

namespace {

using date::sys_days;
using date::year_month_day;

year_month_day clamp_day(sys_days d) {
  if (d < sys_days(kFirstDay)) return kFirstDay;
  if (d > sys_days(kLastDay)) return kLastDay;
  return year_month_day(d);
}

// Monday 0 … Sunday 6.
unsigned weekday_from_monday(year_month_day d) {
  // c_encoding counts from Sunday as 0, so Monday's 1 becomes 7 % 7 = 0 and Sunday becomes 6.
  return (date::weekday(sys_days(d)).c_encoding() + 6) % 7;
}

// Sunday encodes as 0, so a Sunday is returned unchanged.
sys_days sunday_on_or_before(sys_days d) { return d - date::days(date::weekday(d).c_encoding()); }

std::string format_day(year_month_day d, std::string_view format) {
  return util::format_local(date::local_days(d.year() / d.month() / d.day()), format);
}

std::string format_at(util::Zone zone, int64_t at, std::string_view format) {
  return util::format_local(zone, at, format);
}

}  // namespace

CalendarView new_calendar_view(int64_t now, util::Zone zone) {
  CalendarView v;
  v.date = today(now, zone);
  return v;
}

void open_event_draft(CalendarView& view, EventDraft draft) {
  if (view.editor && event_draft_changed(view)) {
    // The open draft stays untouched until discard_for_waiting_draft or keep_editing_draft settles
    // it. A further draft opened meanwhile replaces the one waiting.
    view.waiting_draft = std::move(draft);
    return;
  }
  // The copy has to be taken before the move empties `draft`.
  view.editor_opened = draft;
  view.editor = std::move(draft);
  view.waiting_draft.reset();
}

bool event_draft_changed(const CalendarView& view) {
  if (!view.editor) return false;
  // With no copy to compare against, the draft counts as changed, so it isn't replaced unasked.
  if (!view.editor_opened) return true;
  EventDraft shown = *view.editor, opened = *view.editor_opened;
  // The error is set aside on both sides, so a refused save alone doesn't count as an edit.
  shown.error.reset();
  opened.error.reset();
  return shown != opened;
}

void discard_for_waiting_draft(CalendarView& view) {
  if (!view.waiting_draft) return;
  view.editor_opened = view.waiting_draft;
  view.editor = std::move(view.waiting_draft);
  // Moving from an optional leaves it engaged with a moved-from value; without the reset a draft
  // would still seem to be waiting.
  view.waiting_draft.reset();
}

void keep_editing_draft(CalendarView& view) { view.waiting_draft.reset(); }

void close_event_editor(CalendarView& view) {
  view.editor.reset();
  view.editor_opened.reset();
  view.waiting_draft.reset();
  view.waiting_shown = false;
}

year_month_day today(int64_t now, util::Zone zone) { return util::local_day_of(zone, now); }

std::vector<year_month_day> days_in_view(year_month_day date, CalMode mode) {
  const sys_days d(date);
  sys_days first = d;
  int count = 1;
  switch (mode) {
    case CalMode::Day:
      break;
    case CalMode::WorkWeek:
      // A Sunday belongs to the work week before it: Sunday, November 15, 2026 shows November 9 to
      // 13.
      first = d - date::days(weekday_from_monday(date));
      count = 5;
      break;
    case CalMode::Week:
      first = sunday_on_or_before(d);
      count = 7;
      break;
    case CalMode::Month:
      first = sunday_on_or_before(sys_days(date.year() / date.month() / 1));
      // Always six weeks, which any month fits: 31 days starting on a Saturday need 6 + 31 = 37
      // cells, more than five weeks hold.
      count = 42;
      break;
  }
  std::vector<year_month_day> days;
  days.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) days.emplace_back(first + date::days(i));
  return days;
}

void step_view(CalendarView& view, int64_t n) {
  const sys_days d(view.date);
  // Counts past the representable days stop at the first or last one.
  const int64_t limit = 4'000'000;
  // Bounding `n` first keeps `7 * n` and the day sums below from overflowing; clamp_day then
  // brings the result into range.
  n = std::clamp<int64_t>(n, -limit, limit);
  switch (view.mode) {
    case CalMode::Day:
      view.date = clamp_day(d + date::days(n));
      break;
    case CalMode::WorkWeek:
    case CalMode::Week:
      view.date = clamp_day(d + date::days(7 * n));
      break;
    case CalMode::Month: {
      // Months counted from January of the current year as 0, so `m` may be negative or above 11.
      const int64_t m = static_cast<int64_t>(static_cast<unsigned>(view.date.month()) - 1) + n;
      // Division truncates toward zero, so negative counts are rounded down by hand. From March
      // 2026 with n = -5, m is -3, the year moves by -(14 / 12) = -1, and the month below becomes
      // 9 + 1: October 2025.
      const int64_t year = static_cast<int64_t>(static_cast<int>(view.date.year())) +
                           (m >= 0 ? m / 12 : -((-m + 11) / 12));
      const int64_t month = ((m % 12) + 12) % 12 + 1;
      if (year > static_cast<int>(kLastDay.year()))
        view.date = kLastDay.year() / kLastDay.month() / 1;
      else if (year < static_cast<int>(kFirstDay.year()))
        view.date = kFirstDay;
      else
        view.date =
            date::year(static_cast<int>(year)) / date::month(static_cast<unsigned>(month)) / 1;
      break;
    }
  }
  view.dirty = true;
}

std::string header_title(year_month_day date, CalMode mode) {
  switch (mode) {
    case CalMode::Day:
      return format_day(date, "%A, %B %-d, %Y");
    case CalMode::Month:
      return format_day(date, "%B %Y");
    case CalMode::WorkWeek:
    case CalMode::Week:
      break;
  }
  const auto days = days_in_view(date, mode);
  const year_month_day first = days.front(), last = days.back();
  // One shared month is named once, as in "November 8–14, 2026"; otherwise both are, as in "Dec 27
  // – Jan 2, 2027", with only the last day's year.
  if (first.year() == last.year() && first.month() == last.month())
    return format_day(first, "%B %-d") + "\xe2\x80\x93" + format_day(last, "%-d, %Y");
  return format_day(first, "%b %-d") + " \xe2\x80\x93 " + format_day(last, "%b %-d, %Y");
}

int64_t day_start(year_month_day day, util::Zone zone) {
  return util::start_of_local_day(zone, day);
}
int64_t day_end(year_month_day day, util::Zone zone) {
  // The next day's start rather than a fixed 86,400 seconds, so days of 23 or 25 hours end where
  // they should.
  return util::start_of_local_day(zone, year_month_day(sys_days(day) + date::days(1)));
}

Range view_range(year_month_day date, CalMode mode, util::Zone zone) {
  const auto days = days_in_view(date, mode);
  return Range{day_start(days.front(), zone), day_end(days.back(), zone)};
}

std::vector<int64_t> shown_mailboxes(const std::vector<store::Mailbox>& mailboxes,
                                     const std::set<int64_t>& hidden) {
  std::vector<int64_t> ids;
  for (const auto& m : mailboxes)
    if (!hidden.count(m.id)) ids.push_back(m.id);
  return ids;
}

bool load_visible_range(CalendarView& view, const store::Store& store,
                        const std::vector<store::Mailbox>& mailboxes, util::Zone zone) {
  const Range r = view_range(view.date, view.mode, zone);
  // The test sees only the range and the flag. A change to `hidden` or to the stored events moves
  // neither bound, so whoever makes one must raise `dirty`.
  if (!view.dirty && r.from == view.loaded_from && r.to == view.loaded_to) return false;
  auto loaded =
      store::events_in_range(store, r.from, r.to, shown_mailboxes(mailboxes, view.hidden));
  // A failed read shows no events and still counts as loaded, so it isn't repeated until the range
  // moves or `dirty` is raised.
  std::vector<model::CalEvent> events =
      loaded.ok() ? std::move(loaded).value() : std::vector<model::CalEvent>{};
  std::erase_if(events, [](const model::CalEvent& e) {
    return e.response == model::EventResponse::Declined;
  });
  view.events = std::move(events);
  view.loaded_from = r.from;
  view.loaded_to = r.to;
  view.dirty = false;
  return true;
}

// An unknown id gives 0, the same as the first mailbox, and so does an empty list; the result
// alone doesn't prove that an element exists there.
size_t mailbox_position(const std::vector<store::Mailbox>& mailboxes, int64_t mailbox_id) {
  for (size_t i = 0; i < mailboxes.size(); ++i)
    if (mailboxes[i].id == mailbox_id) return i;
  return 0;
}

const store::Mailbox* find_mailbox(const std::vector<store::Mailbox>& mailboxes, int64_t id) {
  for (const auto& m : mailboxes)
    if (m.id == id) return &m;
  return nullptr;
}

std::vector<size_t> events_of_day(const std::vector<model::CalEvent>& events, int64_t start,
                                  int64_t end, Which which) {
  std::vector<size_t> out;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    if (which == Which::AllDay && !e.all_day) continue;
    if (which == Which::Timed && e.all_day) continue;
    // Both ranges are half-open: an event ending exactly at midnight isn't listed on the day that
    // begins then, while one running across midnight is listed on both days.
    if (e.start < end && e.end > start) out.push_back(i);
  }
  return out;
}

std::vector<Placed> lay_out_day(const std::vector<model::CalEvent>& events, int64_t start,
                                int64_t end) {
  std::vector<size_t> order = events_of_day(events, start, end, Which::Timed);
  // The sweep below compares each event only with those before it, so it relies on this order,
  // with earlier starts first.
  model::sort_event_indices(order, events);
  std::vector<Placed> out;
  out.reserve(order.size());
  size_t cluster_first = 0;  // the open cluster is out[cluster_first…]
  int64_t cluster_end = 0;
  std::vector<bool> taken;
  // Gives every member of the cluster the same column count, so their widths match, then starts an
  // empty cluster after them.
  auto close = [&] {
    int widest = 0;
    for (size_t i = cluster_first; i < out.size(); ++i) widest = std::max(widest, out[i].column);
    for (size_t i = cluster_first; i < out.size(); ++i) out[i].columns = widest + 1;
    cluster_first = out.size();
  };
  for (size_t index : order) {
    const auto& e = events[index];
    // Nothing in the cluster reaches this start, so its width is settled. With 9:00–10:00,
    // 9:30–11:00, 10:15–10:45 and 11:00–12:00, the first three take columns 0, 1 and 0 of two, and
    // the last stands alone in one.
    if (cluster_first < out.size() && e.start >= cluster_end) close();
    // The first column no member still running at the start holds.
    taken.assign(out.size() - cluster_first + 1, false);
    // There is one more slot than there are members, so a free column is always found, and a
    // column whose event has ended is used again.
    for (size_t i = cluster_first; i < out.size(); ++i)
      if (events[out[i].index].end > e.start && static_cast<size_t>(out[i].column) < taken.size())
        taken[static_cast<size_t>(out[i].column)] = true;
    const int column =
        static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    // A new cluster starts from its own event's end; otherwise the latest end counts, since an
    // earlier member may outlast this one.
    cluster_end = cluster_first == out.size() ? e.end : std::max(cluster_end, e.end);
    out.push_back(Placed{index, column, 1});
  }
  close();
  return out;
}

float column_width(float available, size_t days) {
  // Counting at least one day avoids a division by zero, and kMinColumn wins when the window is
  // too narrow.
  return std::max(kMinColumn, (available - kGutter - kScrollAllowance) /
                                  static_cast<float>(std::max<size_t>(days, 1)));
}

Box block_box(const Placed& placed, const model::CalEvent& event, float x, float top,
              float column_width, int64_t start, int64_t end) {
  // Six units are held back for the margins. A width of 106 with two columns gives w = 50, so the
  // blocks span x + 2 to x + 50 and x + 52 to x + 100.
  const float w = (column_width - 6) / static_cast<float>(std::max(placed.columns, 1));
  const float top_off =
      static_cast<float>(std::max(event.start, start) - start) / 3600.0f * kHourHeight;
  // Clipping to the day keeps an event that crosses midnight inside its column.
  const float bottom_off =
      static_cast<float>(std::min(event.end, end) - start) / 3600.0f * kHourHeight;
  Box b;
  b.left = x + 2 + static_cast<float>(placed.column) * w;
  b.right = x + 2 + static_cast<float>(placed.column + 1) * w - 2;
  b.top = top + top_off + 1;
  // A short event is stretched to kMinBlock, less one unit at each edge, so it stays visible.
  b.bottom = top + std::max(bottom_off, top_off + kMinBlock) - 1;
  return b;
}

int64_t slot_start(int64_t start, float offset) {
  // Floor, not a cast alone, so an offset just above the top falls in slot -1 rather than 0. An
  // offset of 2.25 hours gives 4.5, so slot 4, two hours after `start`.
  const auto slot = static_cast<int64_t>(std::floor(offset / kHourHeight * 60.0f / 30.0f));
  return start + slot * 1800;
}

bool tentative_look(const model::CalEvent& event) {
  return event.show_as == "tentative" || event.response == model::EventResponse::NotResponded;
}

int month_lines(float cell_height) {
  // A height of 100 gives 70 / 19, so 3 lines; heights under 30 go negative and are cut to 0
  // below.
  const float l = std::floor((cell_height - 30) / 19);
  return l < 0 ? 0 : static_cast<int>(l);
}

CellLines cell_lines(size_t events, int lines) {
  const auto room = static_cast<size_t>(std::max(lines, 0));
  if (events <= room) return {events, 0};
  // Must come before the subtraction: `room - 1` would wrap around for an unsigned zero.
  if (room == 0) return {0, 0};
  // One line is given up for the remainder: 5 events in 3 lines give 2 and 3.
  return {room - 1, events - (room - 1)};
}

year_month_day next_month(year_month_day shown) {
  // From the 1st, 32 days always pass the longest month without skipping the shortest: January 1
  // leads to February 2. At the end of the range the clamp stays in kLastDay's month.
  const year_month_day later =
      clamp_day(sys_days(shown.year() / shown.month() / 1) + date::days(32));
  return later.year() / later.month() / 1;
}

year_month_day previous_month(year_month_day shown) {
  // The day before the 1st is in the previous month whatever its length, unless the clamp stops it
  // at kFirstDay.
  const year_month_day earlier =
      clamp_day(sys_days(shown.year() / shown.month() / 1) - date::days(1));
  return earlier.year() / earlier.month() / 1;
}

bool mini_tinted(year_month_day day, const CalendarView& view) {
  // The month view's 42 days would tint nearly everything, so it tints nothing.
  if (view.mode == CalMode::Month) return false;
  const auto days = days_in_view(view.date, view.mode);
  return std::find(days.begin(), days.end(), day) != days.end();
}

void pick_day(CalendarView& view, year_month_day day) {
  view.date = day;
  // Picking a day in the month view opens that day; the other modes stay and move to the range
  // around it.
  if (view.mode == CalMode::Month) view.mode = CalMode::Day;
  view.dirty = true;
}

std::vector<model::CalEvent> upcoming(std::vector<model::CalEvent> events) {
  std::vector<model::CalEvent> out;
  for (auto& e : events) {
    // The first six that qualify are taken in the order given; times aren't compared, so the
    // caller must pass the list already sorted and limited.
    if (out.size() == 6) break;
    if (e.all_day || e.response == model::EventResponse::Declined) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::string response_text(model::EventResponse response) {
  using R = model::EventResponse;
  switch (response) {
    case R::Organizer:
      return "Organizer";
    case R::Accepted:
      return "Accepted";
    case R::Tentative:
      return "Tentative";
    case R::Declined:
      return "Declined";
    case R::NotResponded:
      return "Not responded";
    case R::None:
      break;
  }
  return "None";
}

std::string when_text(const model::CalEvent& event, util::Zone zone) {
  const std::string day = format_at(zone, event.start, "%A, %B %-d");
  if (event.all_day) return day + " (all day)";
  return day + "  " + format_at(zone, event.start, "%-I:%M %p") + " \xe2\x80\x93 " +
         format_at(zone, event.end, "%-I:%M %p");
}

std::string person_text(const model::Recipient& person) {
  return person.name.empty() ? person.address : person.name;
}

std::optional<std::string> organizer_text(const model::CalEvent& event) {
  // The address decides: an organizer with a name but no address isn't shown.
  if (event.organizer.address.empty()) return std::nullopt;
  return person_text(event.organizer);
}

bool answerable(model::EventResponse response) {
  using R = model::EventResponse;
  return response == R::Accepted || response == R::Tentative || response == R::Declined ||
         response == R::NotResponded;
}
// The exact complement of answerable, so an event offers one or the other: Organizer and None are
// deletable, and an invitation, even a declined one, is answerable.
bool deletable(model::EventResponse response) { return !answerable(response); }

std::string hover_text(const model::CalEvent& event, const store::Mailbox* mailbox,
                       util::Zone zone) {
  // An empty location still leaves its line, so the calendar's name keeps its place below it.
  std::string out = event.subject + "\n" + format_at(zone, event.start, "%-I:%M %p") +
                    " \xe2\x80\x93 " + format_at(zone, event.end, "%-I:%M %p") + "\n" +
                    event.location;
  if (mailbox) out += "\nCalendar: " + mailbox->display_name;
  return out;
}

}  // namespace ui::calendar
