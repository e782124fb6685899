/*
 * Draws the Account Settings window as a row of tabs over one scrolling page, and holds the table
 * that maps each tab to the function drawing it. Other modules put their pages into that table,
 * and the window looks up the selected one each frame. A frame prepares the connection form, draws
 * the body, then applies a close. The order matters because pages may use the form while they
 * draw.
 */
#include "ui/dialogs/settings_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "ui/dialogs/background_page.hpp"
#include "ui/dialogs/connection_page.hpp"
#include "ui/dialogs/general_page.hpp"
#include "ui/dialogs/mailboxes_page.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/productivity_page.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

// Indexed by the tab's numeric value, so this order, that of the page table below and that of the
// tab enum must stay the same.
constexpr std::array<const char*, mod::kSettingsTabs> kLabels = {
    "Connection",  "Mailboxes & Cache",
    "General",     "Background & AI agents",
    "Signatures",  "Tags",
    "Snippets",    "Assistant",
    "Auto labels", "Productivity",
};

// Pages that haven't been built are empty.
constexpr std::array<SettingsPage, mod::kSettingsTabs> kPages = {
    connection_page, mailboxes_page, general_page, background_agents_page, nullptr, nullptr,
    nullptr,         nullptr,        nullptr, show_productivity_tab,
};

}  // namespace

const char* settings_tab_label(mod::SettingsTab tab) {
  // The remainder keeps an out-of-range tab inside the table; with ten tabs, 12 would read entry
  // 2.
  return kLabels[static_cast<size_t>(tab) % kLabels.size()];
}

float settings_page_height(float screen_height) {
  // A screen 900 high gives 716, and one of 200 stops at the floor of 100.
  return std::max(std::max(screen_height - 104, 120.0f) - 80, 100.0f);
}

namespace {

// The table above with the pages of modules above this one filled in.
std::array<SettingsPage, mod::kSettingsTabs>& pages() {
  // Copied from the constant table on the first call, so a page can be registered before the
  // window is ever drawn.
  static std::array<SettingsPage, mod::kSettingsTabs> table = kPages;
  return table;
}

}  // namespace

SettingsPage settings_page(mod::SettingsTab tab) {
  return pages()[static_cast<size_t>(tab) % kPages.size()];
}

// Replaces whatever page the tab had; a null page makes the tab empty.
void set_settings_page(mod::SettingsTab tab, SettingsPage page) {
  pages()[static_cast<size_t>(tab) % kPages.size()] = page;
}

void begin_settings_frame(mod::App& app) {
  // The configuration is copied only when no form exists, so edits made in earlier frames are
  // kept.
  if (!app.conn_form) app.conn_form = app.config;
}

void end_settings_frame(mod::App& app, bool still_open) {
  if (still_open) return;
  app.settings_open = false;
  // Dropping the form discards its edits, and the next opening starts from the configuration
  // again.
  app.conn_form.reset();
}

void settings_tabs(mod::SettingsTab& selected) {
  for (int i = 0; i < mod::kSettingsTabs; ++i) {
    const auto tab = static_cast<mod::SettingsTab>(i);
    if (i > 0) ImGui::SameLine();
    if (widgets::selectable(kLabels[static_cast<size_t>(i)], selected == tab)) selected = tab;
  }
}

void settings_tab_contents(mod::App& app) {
  // A tab without a page leaves the area blank.
  if (SettingsPage page = settings_page(app.settings_tab)) page(app);
}

void settings_window_body(mod::App& app) {
  settings_tabs(app.settings_tab);
  ImGui::Separator();
  const float most = settings_page_height(ImGui::GetMainViewport()->Size.y);
  const float room = ImGui::GetContentRegionAvail().y;
  // Each tab gets its own child id, so the toolkit keeps a separate scroll position for each.
  const std::string id = "settings-tab" + std::to_string(static_cast<int>(app.settings_tab));
  // The page takes the room left, up to the limit, or the limit itself when no room is reported.
  // EndChild is needed whatever BeginChild returns.
  if (ImGui::BeginChild(id.c_str(), ImVec2(0, room > 0 ? std::min(room, most) : most)))
    settings_tab_contents(app);
  ImGui::EndChild();
}

void settings_window(mod::App& app) {
  if (!app.settings_open) return;
  begin_settings_frame(app);
  // Starts true each frame; the close button or Escape can clear it, and both then end in the same
  // closing step below.
  bool open = true;
  if (modal_window("Account Settings", &open, 820, 520)) {
    settings_window_body(app);
    if (escape_closes()) open = false;
  }
  ImGui::End();
  end_settings_frame(app, open);
}

}  // namespace ui::dialogs
