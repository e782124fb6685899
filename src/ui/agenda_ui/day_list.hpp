// The Upcoming pane's day list, rebuilt from memory every frame it is shown:
// the next calendar event, one section per day of the range with its
// calendar events and likely events from mail, a "Later" section for mail
// items past the range, and the counts the collapsed strip shows. Nothing
// here reads the store; the pane that draws it comes with the Upcoming
// pane's drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agenda/agenda.hpp"
#include "model/event.hpp"
#include "store/records.hpp"
#include "ui/agenda_ui/pane.hpp"
#include "ui/theme/palette.hpp"
#include "util/time.hpp"

namespace ui::agenda_ui {

// One calendar event as the list shows it.
struct EventRow {
  model::CalEvent event;
  std::optional<std::string> overlap;  // subject of a busy event it collides with
  theme::Color colour;                 // its mailbox's colour
};

struct ItemRow {
  agenda::AgendaItem item;
  std::optional<std::string> overlap;
};

struct DayRow {
  std::variant<EventRow, ItemRow> value;
  bool all_day() const;
  int64_t start() const;
};

struct DaySection {
  std::string label;  // "Today", "Tomorrow", the weekday, or "Later"
  std::string date;   // "Jun 3", or "from your mail"
  std::string summary;
  std::vector<DayRow> rows;
  std::string empty_text;
};

struct UpcomingView {
  std::vector<DaySection> sections;
  std::optional<EventRow> next;  // the next timed event within 24 hours
  int64_t now = 0;
  size_t left_today = 0;  // timed events not over yet that start before tomorrow
  size_t from_mail = 0;   // items of `shown`
};

// The row of an event: its mailbox's colour (by position in `mailboxes`, the
// first colour when it is not there) and, for a busy event, the subject of
// the first other busy event of `events` that overlaps it.
EventRow event_row(const std::vector<store::Mailbox>& mailboxes,
                   const std::vector<model::CalEvent>& events, const model::CalEvent& event);

// The rows that count towards a day's busy time: timed events neither free
// nor declined, in row order.
std::vector<const EventRow*> busy_events(const std::vector<DayRow>& rows);

// All-day rows first, then by start; rows with equal keys keep their order.
void sort_day_items(std::vector<DayRow>& rows);

// Local midnights come from util::start_of_local_day, so a day whose
// midnight is skipped starts at its first instant.
UpcomingView build_upcoming_view(const AgendaPane& pane,
                                 const std::vector<store::Mailbox>& mailboxes, int64_t now,
                                 util::Zone zone = util::current_zone());

}  // namespace ui::agenda_ui
