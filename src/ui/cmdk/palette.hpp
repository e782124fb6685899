// Draws the command palette over the main window while `App::command_palette`
// is set; the rows, their order and the keys are src/ui/cmdk/palette_logic.*.
// The shell calls it every frame after the pane tree and before the dialogs,
// so a key it takes is gone for the windows drawn after it.
#pragma once

#include <vector>

#include "ui/cmdk/palette_logic.hpp"
#include "ui/mod/app.hpp"
#include "ui/panes/shortcuts.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::cmdk {

// One frame of the palette; nothing while it is closed. `presses` are the
// frame's key presses as the host noted them (a press and its release in one
// poll never reach the toolkit); `cache` keeps the lowered texts between
// frames (one of its own when none is given).
void show_command_palette(mod::App& app, const theme::Fonts& fonts,
                          const std::vector<panes::KeyPress>* presses = nullptr,
                          PaletteCache* cache = nullptr);

}  // namespace ui::cmdk
