// The Upcoming pane's layout in the App (`App::agenda`): the side names the
// commands use and the write of the layout under the setting "agenda". The
// pane that draws it comes with the calendar views.
#pragma once

#include <optional>
#include <string_view>

#include "settings/layout.hpp"
#include "ui/mod/app.hpp"

namespace ui::agenda_ui {

// "top", "left", "right" or "bottom", ASCII case ignored; anything else,
// longer or shorter, is none.
std::optional<settings::Dock> parse_dock_side(std::string_view text);

}  // namespace ui::agenda_ui

namespace ui::mod {

// Writes `App::agenda` under "agenda"; a failure is dropped (the layout
// stays as it is in the window until the next write).
void save_agenda_layout(App& app);

}  // namespace ui::mod
