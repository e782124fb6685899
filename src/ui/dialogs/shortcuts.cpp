/*
 * Draws a fixed two-column list of actions and their keys, followed by a hint for macOS. The rows
 * are display text only: no key is bound here, so a changed shortcut needs its row edited by hand.
 */
#include "ui/dialogs/shortcuts.hpp"

#include <imgui.h>

#include "ui/dialogs/settings_page.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

// The header's extern declaration gives this const array external linkage. The size is written in
// both places and has to follow the rows: a surplus row doesn't compile, while a missing one
// leaves an empty pair that is drawn as a blank line. The views point at string literals, so they
// stay valid for the whole run.
const std::array<std::pair<std::string_view, std::string_view>, 29> kShortcutRows{{
    {"New message", "Ctrl+N / Ctrl+Shift+M"},
    {"Reply / Reply All / Forward", "Ctrl+R / Ctrl+Shift+R / Ctrl+F"},
    {"Send (in compose)", "Ctrl+Enter"},
    {"Mark read / unread", "Ctrl+Q / Ctrl+U"},
    {"Delete / permanently delete", "Delete / Shift+Delete"},
    {"Archive", "Backspace"},
    {"Remind me (snooze until later)", "H"},
    {"Send later (in compose)", "Ctrl+Shift+L"},
    {"Undo send", "Ctrl+Z, or Undo on the toast"},
    {"Flag / complete", "Insert"},
    {"Move to folder", "Ctrl+Shift+V"},
    {"Undo move/delete", "Ctrl+Z"},
    {"Search", "Ctrl+E or F3; Esc clears"},
    {"Send/Receive all / this folder", "F9 / Shift+F9"},
    {"Mail, Calendar, People, Tasks", "Ctrl+1 \xe2\x80\xa6 Ctrl+4"},
    {"Go to Inbox", "Ctrl+Shift+I"},
    {"Next / previous item", "\xe2\x86\x93 \xe2\x86\x91 (or J / K); Shift extends"},
    {"Expand / collapse conversation", "\xe2\x86\x92 / \xe2\x86\x90"},
    {"Select all", "Ctrl+A"},
    {"Command palette (actions + folders)", "Ctrl+K or Ctrl+P"},
    {"Split pane right / down", "Ctrl+\\ / Ctrl+Shift+\\"},
    {"Move focus between panes", "Alt+\xe2\x86\x90 \xe2\x86\x92 \xe2\x86\x91 \xe2\x86\x93"},
    {"Next / previous tab", "Ctrl+Tab / Ctrl+Shift+Tab"},
    {"Close tab", "Ctrl+W"},
    {"Maximize / restore pane", "Ctrl+Shift+Enter"},
    {"Show / hide folder pane", "Ctrl+Shift+B"},
    {"Open message in a tab / window", "Double-click / Shift+double-click"},
    {"Zoom", "Ctrl + / Ctrl \xe2\x88\x92"},
    {"This help", "F1"},
}};

void shortcuts_window_body(mod::App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12, 3));
  // When this returns false the table was not begun, and `EndTable` must not be called. The style
  // pushed above is popped outside the block, so it is balanced either way.
  if (ImGui::BeginTable("keys", 2)) {
    for (const auto& [action, keys] : kShortcutRows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      widgets::text(action);
      ImGui::TableNextColumn();
      const theme::Fonts* fonts = settings_fonts();
      // The keys get the medium font once the fonts are loaded; until then a null font is passed.
      widgets::text(keys, app.palette.accent, fonts ? fonts->medium : nullptr, 13);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6));
  widgets::text("On macOS, Ctrl shortcuts also work with \xe2\x8c\x98.", app.palette.text_muted);
}

}  // namespace ui::dialogs
