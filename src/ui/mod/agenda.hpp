// The Upcoming pane over the App (`App::agenda`, ui/agenda_ui/pane.hpp): the
// side names the commands use, the write of the layout under the setting
// "agenda", the refresh step that runs each frame the pane is shown, and the
// carrying out of what its controls asked for. The pane is drawn by
// src/ui/upcoming/upcoming.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "settings/layout.hpp"
#include "ui/agenda_ui/actions.hpp"
#include "ui/agenda_ui/day_list.hpp"
#include "ui/agenda_ui/pane.hpp"
#include "ui/mod/app.hpp"

namespace ui::agenda_ui {

// "top", "left", "right" or "bottom", ASCII case ignored; anything else,
// longer or shorter, is none.
std::optional<settings::Dock> parse_dock_side(std::string_view text);

// One frame's step while the pane is shown: reloads the calendar events of
// the mailboxes not in `hidden_calendars` every 20 seconds and whenever
// that set changes (a calendar ticked or unticked), takes the
// worker's newest list, and asks for a scan when one is due, starting the
// "tamsivane-upcoming" worker on first use and again after one ended. Keeps
// when its next timer is due in `AgendaPane::refresh_at`; it asks for no
// frame, since a reload or an answer often changes nothing shown.
void refresh_upcoming(mod::App& app, const std::set<int64_t>& hidden_calendars = {},
                      const UpcomingOptions& options = {});

// Between frames: the refresh step for the App's hidden calendars, run
// when its timer is due or the worker answered. Answers whether what the
// pane shows changed (a frame is due). Nothing while the pane is hidden or
// before a frame drew it.
bool settle_upcoming(mod::App& app, const UpcomingOptions& options = {});

// Time left until the refresh step's next timer; none while the pane is
// hidden or before a frame drew it.
std::optional<std::chrono::steady_clock::duration> upcoming_refresh_in(const mod::App& app);

// The day list of the App's pane, now and in the zone TZ names.
UpcomingView build_upcoming_view(const mod::App& app);

// Carries out what the pane's controls collected in one frame, in that
// order: details opened and closed, links and messages opened, the Calendar
// shown on a day, a found item or a blank form put into the event editor's
// draft, dismissals stored, and the layout changed and saved.
void apply_agenda_actions(mod::App& app, const std::vector<AgendaAction>& actions);

// The dismissed keys with `key` added last, the oldest ones dropped beyond
// kMostDismissed.
void add_dismissed(std::vector<std::string>& dismissed, std::string key);

}  // namespace ui::agenda_ui

namespace ui::mod {

// Writes `App::agenda` under "agenda"; a failure is dropped (the layout
// stays as it is in the window until the next write).
void save_agenda_layout(App& app);

}  // namespace ui::mod
