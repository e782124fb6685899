// The "Account Settings" window: ten tabs in a row, and below them the
// selected tab's page in a scroll area of its own per tab.
#pragma once

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// The row's text for a tab.
const char* settings_tab_label(mod::SettingsTab tab);

// The tallest the page area gets on a screen `screen_height` points high:
// room for the title, the tab row and the window's margins, never below 100.
float settings_page_height(float screen_height);

// Draws one tab's page; a tab without one shows an empty page.
using SettingsPage = void (*)(mod::App& app);
SettingsPage settings_page(mod::SettingsTab tab);
// A page drawn by a module above this one (the Tags page), set once at start.
void set_settings_page(mod::SettingsTab tab, SettingsPage page);

// The host's step for the window, before and after drawing it: the
// Connection page's edit copy is made on the first shown frame; the close
// button (`still_open` false) closes the window and drops that copy. A page
// that closes the window itself clears `settings_open` and keeps the copy.
void begin_settings_frame(mod::App& app);
void end_settings_frame(mod::App& app, bool still_open);

// The tab row; a click selects that tab, and the page below follows in the
// same frame.
void settings_tabs(mod::SettingsTab& selected);
// The page of the selected tab.
void settings_tab_contents(mod::App& app);
// The window's content: the tab row, a separator and the page's scroll area.
void settings_window_body(mod::App& app);
// The whole window while `settings_open` is set.
void settings_window(mod::App& app);

}  // namespace ui::dialogs
