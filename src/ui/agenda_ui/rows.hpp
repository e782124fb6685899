// The texts and states the Upcoming pane's strip, header, card, day
// headers and rows show, worked out from the day list without drawing, so
// they are tested without a window. The pane that draws them is
// src/ui/upcoming/upcoming.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "agenda/agenda.hpp"
#include "model/event.hpp"
#include "ui/agenda_ui/day_list.hpp"
#include "util/time.hpp"

namespace ui::agenda_ui {

// "%-I:%M %p" in the zone.
std::string clock_time(int64_t at, util::Zone zone);

// A length of time: whole minutes (at least 1) as "{}m" up to 3,599
// seconds, else "{}h {}m", or "{}h" on the hour.
std::string span_text(int64_t seconds);

// The time until a start: "now", "in {} min", "in {} h {} min", "in {} h"
// or "in {} days", counted up to the next whole minute.
std::string relative_text(int64_t seconds);

bool running(const model::CalEvent& e, int64_t now);  // timed, started, not ended
bool over(const model::CalEvent& e, int64_t now);     // timed and ended

// The collapsed strip's countdown to the next event: "now", "{}m", "{}h",
// "{}d".
std::string countdown_text(const model::CalEvent& next, int64_t now);
// The strip's hover text, lines joined by line breaks.
std::string strip_hover(const UpcomingView& view, util::Zone zone);
// The one line of the strip docked at the top or the bottom.
std::string strip_line(const UpcomingView& view, util::Zone zone);

// The now-or-next card: its header ("Next · in 5 min", "Now · 40m left")
// and its time line ("9:00 AM – 10:00 AM · Room 4").
std::string card_header(const model::CalEvent& next, int64_t now);
std::string card_time_line(const model::CalEvent& e, util::Zone zone);

// An event row's join button: shown for a link of an event not over that
// starts within a day; primary within 10 minutes of its start or while it
// runs.
struct JoinButton {
  bool shown = false;
  bool primary = false;
};
JoinButton join_button(const model::CalEvent& e, int64_t now);

// The parts of an event row's second line joined by " · "; empty when the
// row has one line.
std::string event_second_line(const model::CalEvent& e);
// The time column of an event row: the first line, and the second one
// shown on two-line rows (empty for an all-day event).
std::pair<std::string, std::string> event_time_column(const model::CalEvent& e, int64_t now,
                                                      util::Zone zone);
// Whether the colour bar is drawn faint: free, tentative or unanswered, or
// over.
bool faint_bar(const model::CalEvent& e, int64_t now);
std::string event_hover(const EventRow& row, util::Zone zone);

// The details opened under an event row; an empty text is a line left out.
struct EventDetails {
  std::string when;
  std::string location;
  std::string organizer;  // "Organizer: …"
  std::string attendees;  // six names, then "+{}"
  std::string body;       // white space folded, 220 characters at most
};
EventDetails event_details(const model::CalEvent& e, util::Zone zone);

// The first second after `view.now` at which the pane shows something else
// while nothing else changes: a shown countdown's or time left's next
// minute, an event of `events` starting, ending, coming within the next day
// or within 10 minutes of its start, or the next local midnight. The pane
// asks for its next frame then, not sooner.
int64_t next_shown_change(const UpcomingView& view, const std::vector<model::CalEvent>& events,
                          util::Zone zone);

std::string kind_label(agenda::AgendaKind kind);
// A mail item row's left column, first and second line; `later` for the
// rows of the "Later" section.
std::pair<std::string, std::string> item_column(const agenda::AgendaItem& item, bool later,
                                                util::Zone zone);
std::string item_hover(const ItemRow& row);

}  // namespace ui::agenda_ui
