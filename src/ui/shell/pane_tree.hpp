// The central area's panes: tab strips, pane buttons, dividers and drop
// zones, the keyboard's shortcuts and the saved-view name box. Drawing
// records what the user asked for as pane events on the App; the frame
// applies them after the tree (ui/mod/workspace.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <imgui.h>

#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::shell {

// Tab bodies, filled by the views that own them; the Mail body is told the
// tab's list number and whether it is the focused one of several panes.
extern std::function<void(mod::App&, uint32_t list, bool focused_of_many)> mail_tab_body;
extern std::function<void(mod::App&, const std::string& message_id)> message_tab_body;
extern std::function<void(mod::App&, int kind)> other_tab_body;  // 1 Calendar, 2 People, 3 Tasks

void show_pane_tree(mod::App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max);

// Reads this frame's key presses, takes those a shortcut matched out of the
// input and carries the shortcuts out.
void handle_shortcuts(mod::App& app);
// Every key press, as the host receives it. The toolkit only sees which keys
// are down when a frame starts, so a press and release that arrive together
// would be lost to it; and the host keeps Ctrl+Tab from the toolkit (it would
// start its own window switcher).
void note_key_press(int key, bool ctrl, bool shift, bool alt);
// Whether the key was pressed in the presses this frame handled, also when
// its release came with it.
bool pressed_this_frame(int key);
// Those presses, for views that read keys of their own.
const std::vector<panes::KeyPress>& this_frame_presses();

// The Views block of the folder pane.
void views_section(mod::App& app, theme::FontAtlas& fonts);
// "Save current view" / "Rename view", while open.
void view_dialog(mod::App& app, theme::FontAtlas& fonts);

}  // namespace ui::shell
