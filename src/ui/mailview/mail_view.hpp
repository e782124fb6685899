// The Mail tab's body: the folder pane at the window's left, the message
// list and the reading pane beside or under it. Rows record what the user
// asked for while they are painted; it is applied once they are drawn.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::mail {

// Fills the shell's hooks with the views below.
void install_mail_views();
// Adds the popped-out message to the pop-out windows, once.
void install_message_popout();

// The folder pane in the rectangle from `min` down to `max.y`; answers the
// width it took (0 when it is hidden).
float folder_panel(mod::App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max);
// One Mail tab: list and reading pane in the current region.
void mail_view(mod::App& app, uint32_t surface);
void message_list(mod::App& app, uint32_t surface);
// The title bar's search box, field id "main-search".
void search_box(mod::App& app, ImVec2 min, ImVec2 max);

}  // namespace ui::mail
