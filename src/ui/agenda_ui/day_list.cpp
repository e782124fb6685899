/*
 * Builds the Upcoming view from the pane's events and mail items: a section for each local day, a
 * "Later" section, the next event and the counts. build_upcoming_view indexes the busy events
 * once, and each row then asks that index what it overlaps. A day's rows are gathered, sorted and
 * only then summed up. Times are in seconds, and a day runs from its midnight up to, but not
 * including, the next.
 */
#include "ui/agenda_ui/day_list.hpp"

#include <algorithm>
#include <array>

#include "model/order.hpp"
#include "when/when.hpp"

namespace ui::agenda_ui {

namespace {

using model::CalEvent;

// The index, row_of and busy_events share this test, so an all-day, free or declined event neither
// causes nor shows an overlap and adds nothing to the summary's busy time.
bool busy(const CalEvent& e) {
  return !e.all_day && e.show_as != "free" && e.response != model::EventResponse::Declined;
}

// The busy events by start, so that each of a day list's many rows finds
// what it overlaps without a pass over every event.
class BusyIndex {
 public:
  // Keeps a reference to `events` and positions into it, so the list must outlive the index and
  // stay unchanged. `longest_` is the longest busy duration, which bounds how far back a search
  // has to begin.
  explicit BusyIndex(const std::vector<CalEvent>& events) : events_(events) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (!busy(events[i])) continue;
      by_start_.push_back(i);
      longest_ = std::max(longest_, events[i].end - events[i].start);
    }
    std::stable_sort(by_start_.begin(), by_start_.end(),
                     [&](size_t a, size_t b) { return events[a].start < events[b].start; });
  }

  // The busy event first in list order that overlaps [start, end), other
  // than the one with `id`.
  const CalEvent* first_overlap(int64_t start, int64_t end, const std::string* id) const {
    // A busy event that starts before start - longest_ has ended by `start`, so the search can
    // skip it. With a longest_ of 7200 and a start of 36000, it begins at events starting at
    // 28800.
    auto it = std::lower_bound(by_start_.begin(), by_start_.end(), start - longest_,
                               [&](size_t i, int64_t at) { return events_[i].start < at; });
    size_t first = events_.size();
    // The walk goes by start time but the result is the lowest list position, so it can't stop at
    // the first hit: hits at positions 4 and then 2 give 2. Events that merely touch don't
    // overlap, as both comparisons are strict.
    for (; it != by_start_.end() && events_[*it].start < end; ++it) {
      const CalEvent& o = events_[*it];
      if (*it < first && o.end > start && (!id || o.id != *id)) first = *it;
    }
    return first < events_.size() ? &events_[first] : nullptr;
  }

 private:
  const std::vector<CalEvent>& events_;
  std::vector<size_t> by_start_;
  int64_t longest_ = 0;
};

// The colour follows the mailbox's position in the list, so reordering mailboxes recolours their
// events; an unknown mailbox keeps colour 0. The event's own id is passed to the search because
// the event is normally in the index and would otherwise overlap itself.
EventRow row_of(const std::vector<store::Mailbox>& mailboxes, const BusyIndex& busy_index,
                const CalEvent& event) {
  EventRow row{event, std::nullopt, theme::mailbox_colour(0)};
  for (size_t i = 0; i < mailboxes.size(); ++i) {
    if (mailboxes[i].id == event.mailbox_id) {
      row.colour = theme::mailbox_colour(i);
      break;
    }
  }
  if (busy(event))
    if (const auto* o = busy_index.first_overlap(event.start, event.end, &event.id))
      row.overlap = o->subject;
  return row;
}

// 45 gives "45m", 120 gives "2h" and 135 gives "2h 15m".
std::string duration_text(int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  const int64_t rest = minutes % 60;
  return std::to_string(minutes / 60) + "h" + (rest ? " " + std::to_string(rest) + "m" : "");
}

std::string day_label(int64_t offset, date::year_month_day day) {
  static constexpr std::array<const char*, 7> kWeekdays = {
      "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  if (offset == 0) return "Today";
  if (offset == 1) return "Tomorrow";
  // iso_encoding runs from 1 for Monday to 7 for Sunday, hence the minus one.
  return kWeekdays[date::weekday(date::sys_days(day)).iso_encoding() - 1];
}

std::string summary_text(const std::vector<DayRow>& rows, int64_t day_start, int64_t day_end) {
  const auto busy_rows = busy_events(rows);
  int64_t minutes = 0;
  for (const auto* row : busy_rows) {
    // Only the part inside the day counts: an event from 22:00 yesterday to 01:30 adds 90 minutes
    // to today. Events that overlap each other are both counted in full. Two busy events of 45
    // minutes and one mail item read "2 · 1h 30m · 1 from mail".
    const int64_t from = std::max(row->event.start, day_start);
    const int64_t to = std::min(row->event.end, day_end);
    minutes += std::max<int64_t>(to - from, 0) / 60;
  }
  const auto from_mail = std::count_if(rows.begin(), rows.end(), [](const DayRow& r) {
    return std::holds_alternative<ItemRow>(r.value);
  });
  std::string text;
  if (!busy_rows.empty())
    text = std::to_string(busy_rows.size()) + " \u00b7 " + duration_text(minutes);
  if (from_mail > 0)
    text += (text.empty() ? "" : " \u00b7 ") + std::to_string(from_mail) + " from mail";
  return text;
}

}  // namespace

bool DayRow::all_day() const {
  if (const auto* e = std::get_if<EventRow>(&value)) return e->event.all_day;
  // Whatever isn't an EventRow must be an ItemRow; std::get would throw for another alternative.
  return std::get<ItemRow>(value).item.all_day;
}

int64_t DayRow::start() const {
  if (const auto* e = std::get_if<EventRow>(&value)) return e->event.start;
  return std::get<ItemRow>(value).item.start;
}

EventRow event_row(const std::vector<store::Mailbox>& mailboxes,
                   const std::vector<CalEvent>& events, const CalEvent& event) {
  // Builds a whole index for a single row; a loop over many rows should build one and call row_of,
  // as build_upcoming_view does.
  return row_of(mailboxes, BusyIndex(events), event);
}

// The pointers lead into `rows` and hold only until that vector is changed.
std::vector<const EventRow*> busy_events(const std::vector<DayRow>& rows) {
  std::vector<const EventRow*> out;
  for (const auto& row : rows)
    if (const auto* e = std::get_if<EventRow>(&row.value); e && busy(e->event)) out.push_back(e);
  return out;
}

// All-day rows get rank 0 and timed ones rank 1. The sort is stable, so rows that compare equal
// keep the order they were added in, events before mail items.
void sort_day_items(std::vector<DayRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const DayRow& a, const DayRow& b) {
    return model::day_row_less(a.all_day() ? 0 : 1, a.start(), b.all_day() ? 0 : 1, b.start());
  });
}

UpcomingView build_upcoming_view(const AgendaPane& pane,
                                 const std::vector<store::Mailbox>& mailboxes, int64_t now,
                                 util::Zone zone) {
  UpcomingView view;
  view.now = now;
  const BusyIndex busy_index(pane.events);
  const date::sys_days today{util::local_day_of(zone, now)};
  // Moves by calendar days and then asks the zone for midnight, rather than adding 86400 seconds,
  // so days of 23 or 25 hours still meet without a gap.
  auto midnight = [&](int64_t offset) {
    return util::start_of_local_day(zone, date::year_month_day{today + date::days{offset}});
  };

  // An event already under way qualifies, and having started earlier it wins over one still to
  // come. On equal starts the first in the list stays.
  const CalEvent* next = nullptr;
  for (const auto& e : pane.events)
    if (!e.all_day && e.end > now && e.start < now + 86'400 && (!next || e.start < next->start))
      next = &e;
  if (next) view.next = row_of(mailboxes, busy_index, *next);

  for (int64_t t = 0; t < pane.days; ++t) {
    const int64_t day_start = midnight(t), day_end = midnight(t + 1);
    DaySection section;
    for (const auto& e : pane.events) {
      // An event ending exactly at midnight doesn't reach into the following day.
      if (e.start >= day_end || e.end <= day_start) continue;
      // A timed event that began on an earlier day is listed on its first
      // day and today, not on the days in between.
      if (t > 0 && !e.all_day && e.start < day_start) continue;
      section.rows.push_back({row_of(mailboxes, busy_index, e)});
    }
    for (const auto& item : pane.shown) {
      // A mail item is placed by its start alone, so it appears in one day at most.
      if (item.start < day_start || item.start >= day_end) continue;
      ItemRow row{item, std::nullopt};
      if (!item.all_day)
        if (const auto* o = busy_index.first_overlap(item.start, item.end, nullptr))
          row.overlap = o->subject;
      section.rows.push_back({std::move(row)});
    }
    // Today's section stays even when empty, so its "Nothing scheduled" text has a place; other
    // empty days are dropped.
    if (t > 0 && section.rows.empty()) continue;
    sort_day_items(section.rows);
    const date::year_month_day day{today + date::days{t}};
    section.label = day_label(t, day);
    section.date = std::string(when::month_short(day.month())) + " " +
                   std::to_string(static_cast<unsigned>(day.day()));
    section.empty_text = "Nothing scheduled";
    section.summary = summary_text(section.rows, day_start, day_end);
    view.sections.push_back(std::move(section));
  }

  // This is the midnight that closes the last day: with 7 days the sections cover offsets 0 to 6
  // and "Later" begins at offset 7, so no item is in both. Its rows keep the pane's order and get
  // no overlap.
  const int64_t range_end = midnight(pane.days);
  DaySection later{"Later", "from your mail", "", {}, ""};
  for (const auto& item : pane.shown)
    if (item.start >= range_end) later.rows.push_back({ItemRow{item, std::nullopt}});
  if (!later.rows.empty()) {
    later.summary = std::to_string(later.rows.size());
    view.sections.push_back(std::move(later));
  }

  // Counts timed events that are running or still to start before midnight, free and declined ones
  // included.
  const int64_t tomorrow = midnight(1);
  view.left_today = static_cast<size_t>(std::count_if(
      pane.events.begin(), pane.events.end(),
      [&](const CalEvent& e) { return !e.all_day && e.end > now && e.start < tomorrow; }));
  view.from_mail = pane.shown.size();
  return view;
}

}  // namespace ui::agenda_ui
