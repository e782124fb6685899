// The Upcoming pane over the App (`App::agenda`, ui/agenda_ui/pane.hpp): the
// side names the commands use, the write of the layout under the setting
// "agenda", and the refresh step that runs each frame the pane is shown. The
// pane that draws it comes with the calendar views.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "settings/layout.hpp"
#include "ui/agenda_ui/day_list.hpp"
#include "ui/agenda_ui/pane.hpp"
#include "ui/mod/app.hpp"

namespace ui::agenda_ui {

// "top", "left", "right" or "bottom", ASCII case ignored; anything else,
// longer or shorter, is none.
std::optional<settings::Dock> parse_dock_side(std::string_view text);

// One frame's step while the pane is shown: reloads the calendar events of
// the mailboxes not in `hidden_calendars` every 20 seconds, takes the
// worker's newest list, and asks for a scan when one is due, starting the
// "tamsivane-upcoming" worker on first use and again after one ended. Asks
// the host for a frame when its next timer is due.
void refresh_upcoming(mod::App& app, const std::set<int64_t>& hidden_calendars = {},
                      const UpcomingOptions& options = {});

// The day list of the App's pane, now and in the zone TZ names.
UpcomingView build_upcoming_view(const mod::App& app);

}  // namespace ui::agenda_ui

namespace ui::mod {

// Writes `App::agenda` under "agenda"; a failure is dropped (the layout
// stays as it is in the window until the next write).
void save_agenda_layout(App& app);

}  // namespace ui::mod
