// Draws `ui::mod::App::actions.calendar`, the Calendar view shared by every
// Calendar pane; the state and the rules it draws by are in
// src/ui/calendar/view.*. Each frame a pane reloads the visible range when
// needed, then draws the side panel, the grid under its header and, while an
// event is selected, the detail panel. Clicks are collected while drawing and
// applied to the view after the grid.
#pragma once

#include "model/event.hpp"
#include "ui/mod/app.hpp"

namespace ui::calendar {

// Makes the pane host draw Calendar tabs with show_calendar_pane.
void install_calendar_views();

// One Calendar surface in the current toolkit area.
void show_calendar_pane(mod::App& app);
// The header bar: the arrows, the range's title and the item count.
void show_header(mod::App& app);
// The header bar, then the month grid or the day and week grid.
void show_calendar_body(mod::App& app);
void show_month_grid(mod::App& app);
// The side panel: the mini month, "My Calendars" and "Upcoming".
void show_side_panel(mod::App& app);
// The detail panel's body for a copy of the selected event.
void show_event_detail(mod::App& app, const model::CalEvent& event);
void show_response_buttons(mod::App& app, const model::CalEvent& event);

// What the detail panel's buttons do: queue the response or the deletion
// for the event's mailbox, and change the selection (a declined or deleted
// event leaves the view). "Response sent" only follows a response that
// reached the queue; a failure has its own toast from the queueing.
void respond_to_event(mod::App& app, const model::CalEvent& event, model::EventResponse response);
void delete_event(mod::App& app, const model::CalEvent& event);

}  // namespace ui::calendar
