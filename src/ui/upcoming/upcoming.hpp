// Draws `ui::mod::App::agenda`, the Upcoming pane docked at one edge of the
// central area. Its state is src/ui/agenda_ui/pane.hpp, its day list
// src/ui/agenda_ui/day_list.hpp, the texts and states of its rows
// src/ui/agenda_ui/rows.hpp, and what its controls ask for is carried out by
// `apply_agenda_actions` (src/ui/mod/agenda.hpp) after the panel is drawn.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/agenda_ui/actions.hpp"
#include "ui/agenda_ui/day_list.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::agenda_ui {

// Makes the shell draw the pane beside the folder pane each frame.
void install_upcoming_pane();

// One frame of the pane while it is shown: the worker's step, the day list,
// the panel at its edge of [min, max) (narrowed to what the pane leaves),
// a repaint within 20 seconds, then the collected actions.
void show_upcoming_pane(mod::App& app, ImVec2& min, ImVec2& max);

// The now-or-next card, a section's header and its rows, in the current
// toolkit window at the cursor. The header spans `width`: the caller's
// column, which in the wide layout is narrower than the room left.
void show_next_card(const UpcomingView& view, const theme::Palette& p, bool dark,
                    std::vector<AgendaAction>& actions);
void show_day_header(const DaySection& section, const theme::Palette& p, float width);
void show_day_rows(const DaySection& section, const UpcomingView& view,
                   const std::optional<std::string>& expanded, const theme::Palette& p, bool dark,
                   std::vector<AgendaAction>& actions);

// A small glyph button over a rectangle: accent-filled when primary; noted
// for tests under its hover text. True when clicked.
bool row_button(ImVec2 min, ImVec2 max, const std::string& id, const char* glyph,
                const std::string& hover, bool primary, const theme::Palette& p,
                float glyph_size = 11.5f);

}  // namespace ui::agenda_ui
