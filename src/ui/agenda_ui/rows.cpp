/*
 * Turns events, mail items and the day list into the words and flags the Upcoming pane shows. The
 * functions keep no state: what they return follows from the event or view, the current time and
 * the zone passed in. Time left is rounded down to whole minutes and time until a start is rounded
 * up. next_shown_change repeats those roundings and the join button's limits to find when a text
 * next goes stale, so a change to one of them needs the matching change there.
 */
#include "ui/agenda_ui/rows.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace ui::agenda_ui {

namespace {

using model::CalEvent;
using model::EventResponse;

constexpr const char* kDot = " \xc2\xb7 ";       // " · "
constexpr const char* kDash = " \xe2\x80\x93 ";  // " – "

// The separator depends on `out` being non-empty, so an empty first line vanishes instead of
// leaving a blank one; later empty lines are kept.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::string person(const model::Recipient& r) { return r.name.empty() ? r.address : r.name; }

}  // namespace

std::string clock_time(int64_t at, util::Zone zone) {
  return util::format_local(zone, at, "%-I:%M %p");
}

// Minutes are rounded down: 5,459 seconds is 90 minutes and gives "1h 30m". Anything under a
// minute, even a negative length, reads "1m".
std::string span_text(int64_t seconds) {
  const int64_t m = std::max<int64_t>(seconds / 60, 1);
  if (seconds <= 3'599) return std::to_string(m) + "m";
  const std::string hours = std::to_string(m / 60) + "h";
  return m % 60 ? hours + " " + std::to_string(m % 60) + "m" : hours;
}

// Adding 59 before dividing rounds up to the minute: 61 seconds becomes 120 and reads "in 2 min".
// The limits test the rounded value, so 3,541 seconds is already "in 1 h" and never "in 60 min".
std::string relative_text(int64_t seconds) {
  if (seconds <= 0) return "now";
  const int64_t s = seconds + 59;
  if (s <= 3'599) return "in " + std::to_string(s / 60) + " min";
  if (s > 86'399) return "in " + std::to_string(s / 86'400) + " days";
  const int64_t minutes = (s / 60) % 60;
  return "in " + std::to_string(s / 3'600) + " h" +
         (minutes ? " " + std::to_string(minutes) + " min" : "");
}

// The end is exclusive: at `now == e.end` an event is over and no longer running. All-day events
// are neither.
bool running(const CalEvent& e, int64_t now) { return !e.all_day && e.start <= now && e.end > now; }
bool over(const CalEvent& e, int64_t now) { return !e.all_day && e.end <= now; }

// Rounds up to the minute like relative_text, but then keeps just the largest unit, so a start 90
// minutes away reads "1h".
std::string countdown_text(const CalEvent& next, int64_t now) {
  if (next.start <= now) return "now";
  const int64_t s = next.start - now + 59;
  if (s <= 3'599) return std::to_string(s / 60) + "m";
  if (s > 86'399) return std::to_string(s / 86'400) + "d";
  return std::to_string(s / 3'600) + "h";
}

std::string strip_hover(const UpcomingView& view, util::Zone zone) {
  std::vector<std::string> lines = {"Upcoming: click to expand"};
  if (view.next) {
    const CalEvent& e = view.next->event;
    lines.push_back(e.subject + kDot + clock_time(e.start, zone) + kDash + clock_time(e.end, zone));
  }
  if (view.left_today > 0) lines.push_back(std::to_string(view.left_today) + " left today");
  if (view.from_mail > 0)
    lines.push_back(std::to_string(view.from_mail) + " likely events from mail");
  return join_lines(lines);
}

std::string strip_line(const UpcomingView& view, util::Zone zone) {
  std::string line;
  if (!view.next) {
    line = "Nothing in the next 24 hours";
  } else {
    const CalEvent& e = view.next->event;
    if (e.start > view.now)
      line = "Next: " + e.subject + kDot + clock_time(e.start, zone) + " (" +
             relative_text(e.start - view.now) + ")";
    else
      line = "Now: " + e.subject + " (" + span_text(e.end - view.now) + " left)";
  }
  constexpr const char* kPartDot = "  \xc2\xb7  ";
  // One is taken off for the event the line already names: with three left today it adds "2 more
  // today". The test for more than one avoids "0 more today".
  if (view.left_today > 1) line += kPartDot + std::to_string(view.left_today - 1) + " more today";
  if (view.from_mail > 0) line += kPartDot + std::to_string(view.from_mail) + " from mail";
  return line;
}

std::string card_header(const CalEvent& next, int64_t now) {
  if (next.start > now) return std::string("Next") + kDot + relative_text(next.start - now);
  return std::string("Now") + kDot + span_text(next.end - now) + " left";
}

std::string card_time_line(const CalEvent& e, util::Zone zone) {
  std::string line = clock_time(e.start, zone) + kDash + clock_time(e.end, zone);
  if (!e.location.empty()) line += kDot + e.location;
  return line;
}

JoinButton join_button(const CalEvent& e, int64_t now) {
  JoinButton b;
  // Both limits are strict: a start exactly 86,400 seconds away shows no button, and one exactly
  // 600 seconds away is not primary yet. An event that has begun gives a negative difference,
  // which also passes the 600 test.
  b.shown = !e.join_url.empty() && e.end > now && e.start < now + 86'400;
  b.primary = b.shown && (e.start - now < 600 || running(e, now));
  return b;
}

int64_t next_shown_change(const UpcomingView& view, const std::vector<CalEvent>& events,
                          util::Zone zone) {
  const int64_t now = view.now;
  const date::sys_days today{util::local_day_of(zone, now)};
  // The next midnight bounds the answer even with no events. It is found by calendar day, not by
  // adding 86,400 seconds, because a day with a clock change is shorter or longer.
  int64_t next = util::start_of_local_day(zone, date::year_month_day{today + date::days{1}});
  // Moments at or before `now` are dropped; otherwise the pane would be asked to draw again for a
  // change it already shows.
  auto at = [&](int64_t t) {
    if (t > now) next = std::min(next, t);
  };
  for (const auto& e : events) {
    if (e.all_day) continue;
    // Within the next day: its join button shows, and with no next event
    // it becomes the next one (one that comes later never replaces it).
    if (!e.join_url.empty() || !view.next) at(e.start - 86'399);
    // The first second that passes join_button's strict test: at start - 600 the difference is
    // still 600, at start - 599 it is below. The 86,399 above follows the same pattern for the
    // one-day limit.
    if (!e.join_url.empty()) at(e.start - 599);  // the join button turns primary
    at(e.start);
    // The minutes left drop one second after a whole minute: with 125 seconds left the text is
    // "2m", and 125 % 60 + 1 = 6 seconds later 119 remain, giving "1m".
    at(e.end);
    // "{}m left" counts whole minutes down.
    if (running(e, now)) at(now + (e.end - now) % 60 + 1);
  }
  // "in {} min" and its countdown count up to the next whole minute.
  if (view.next && view.next->event.start > now) {
    // With 125 seconds to go the text says 3 minutes, and the formula gives start - 120, five
    // seconds from now, when it becomes 2. In the last minute the formula gives the start itself.
    const int64_t until = view.next->event.start - now;
    at(view.next->event.start - 60 * ((until + 59) / 60 - 1));
  }
  return next;
}

std::string event_second_line(const CalEvent& e) {
  std::vector<std::string> parts;
  if (!e.location.empty())
    parts.push_back(e.location);
  else if (e.is_online)
    parts.push_back("Online");
  // The organizer is left out when the response marks the user as organizer, and when there is
  // neither a name nor an address to show.
  if (e.response != EventResponse::Organizer && !person(e.organizer).empty())
    parts.push_back(person(e.organizer));
  if (e.attendees.size() > 1) parts.push_back(std::to_string(e.attendees.size()) + " people");
  std::string line;
  for (const auto& p : parts) line += (line.empty() ? "" : kDot) + p;
  return line;
}

std::pair<std::string, std::string> event_time_column(const CalEvent& e, int64_t now,
                                                      util::Zone zone) {
  if (e.all_day) return {"all day", ""};
  return {clock_time(e.start, zone),
          running(e, now) ? span_text(e.end - now) + " left" : span_text(e.end - e.start)};
}

bool faint_bar(const CalEvent& e, int64_t now) {
  return e.show_as == "free" || e.response == EventResponse::Tentative ||
         e.response == EventResponse::NotResponded || over(e, now);
}

std::string event_hover(const EventRow& row, util::Zone zone) {
  const CalEvent& e = row.event;
  std::vector<std::string> lines = {e.subject};
  lines.push_back(e.all_day ? "All day"
                            : clock_time(e.start, zone) + kDash + clock_time(e.end, zone));
  // The leading line break adds to the one join_lines puts in, which leaves a blank line above the
  // overlap.
  if (row.overlap) lines.push_back("\nOverlaps: " + *row.overlap);
  if (e.response == EventResponse::NotResponded)
    lines.push_back("You haven't answered this invitation");
  return join_lines(lines);
}

EventDetails event_details(const CalEvent& e, util::Zone zone) {
  EventDetails d;
  d.when = util::format_local(zone, e.start, "%a %b %-d") +
           (e.all_day ? kDot + std::string("all day")
                      : kDot + clock_time(e.start, zone) + kDash + clock_time(e.end, zone));
  d.location = e.location;
  if (!person(e.organizer).empty()) d.organizer = "Organizer: " + person(e.organizer);
  for (size_t i = 0; i < e.attendees.size() && i < 6; ++i)
    d.attendees += (i ? ", " : "") + person(e.attendees[i]);
  if (e.attendees.size() > 6) d.attendees += " +" + std::to_string(e.attendees.size() - 6);
  // White space is folded before the cut, so blank lines and indentation in the body don't use up
  // the 220 characters.
  std::string folded;
  for (auto word : util::split_white_space(e.body))
    folded += (folded.empty() ? "" : " ") + std::string(word);
  d.body = std::string(util::first_chars(folded, 220));
  return d;
}

std::string kind_label(agenda::AgendaKind kind) {
  switch (kind) {
    case agenda::AgendaKind::Due:
      return "Due";
    case agenda::AgendaKind::Travel:
      return "Travel";
    case agenda::AgendaKind::Maintenance:
      return "Maint.";
    case agenda::AgendaKind::Event:
      break;
  }
  // Event leaves the switch to arrive here, so it shares this label with any value that has no
  // case.
  return "Meeting";
}

std::pair<std::string, std::string> item_column(const agenda::AgendaItem& item, bool later,
                                                util::Zone zone) {
  // Rows under "Later" span many days, so each carries its own date; in a day's section the header
  // gives it and the column holds time and length or kind instead.
  if (later)
    return {util::format_local(zone, item.start, "%b %-d"),
            item.all_day ? kind_label(item.kind) : clock_time(item.start, zone)};
  if (item.all_day) return {kind_label(item.kind), "all day"};
  return {clock_time(item.start, zone), item.kind == agenda::AgendaKind::Event
                                            ? span_text(item.end - item.start)
                                            : kind_label(item.kind)};
}

std::string item_hover(const ItemRow& row) {
  const auto& item = row.item;
  std::vector<std::string> lines = {
      item.title,
      "From " + item.who + "\xe2\x80\x99s mail: \xe2\x80\x9c" + item.snippet + "\xe2\x80\x9d"};
  if (row.overlap) lines.push_back("\nOverlaps: " + *row.overlap);
  lines.push_back("Click to open the message.");
  return join_lines(lines);
}

}  // namespace ui::agenda_ui
