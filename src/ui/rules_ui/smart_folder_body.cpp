/*
 * Draws the smart-folder form over the editor state it is given and offers to save it or turn its
 * query into a rule. The query box comes before the preview and the buttons because its parse
 * error decides whether matches are shown, Save is enabled and the rule button appears.
 */
#include "ui/rules_ui/smart_folder_body.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/smart_folder.hpp"
#include "ui/rules_ui/editor.hpp"
#include "ui/rules_ui/windows.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::rules_ui {

namespace {

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

}  // namespace

void make_rule_from_smart_folder(mod::App& app, const mod::SmartFolderEditor& editor) {
  // Drops a waiting editor request: show_rule_window would otherwise turn it into an editor that
  // replaces the one set here.
  app.menus.rule_editor.reset();
  app.rules.editor = editor_for_query(editor.query);
}

void smart_folder_form(mod::App& app, mod::SmartFolderEditor& editor) {
  namespace icon = theme::icon;
  const theme::Palette& p = app.palette;
  widgets::text(
      "A smart folder shows every message, in every mailbox, that matches its conditions. It "
      "updates as mail arrives.",
      p.text_muted);
  space(8);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // Only on the frame the window appears; asking on each frame would pull the focus back from the
  // conditions box.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##smart-name", "e.g. Orvane project", &editor.name);
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, "smart-name");
  space(6);
  ImGui::TextUnformatted("Conditions");
  const auto query_error = query_field(app, editor.query, "smart-q");
  // Refreshed after the query box, so it works from this frame's edits.
  if (app.store) dialogs::refresh_smart_folder_preview(*app.store, editor);
  if (editor.preview && !query_error) {
    if (const auto* matches = std::get_if<mod::SmartFolderMatches>(&editor.preview->state)) {
      space(6);
      widgets::text(dialogs::smart_folder_preview_line(matches->count), p.accent_text);
      show_query_matches(app, matches->samples);
    }
  }
  space(10);
  const bool can_save = dialogs::smart_folder_can_save(editor, !query_error);
  {
    widgets::Disabled off(!can_save);
    if (widgets::button(std::string(icon::kCheck) + "  Save", "") && can_save)
      dialogs::save_smart_folder(app, editor);
  }
  ImGui::SameLine();
  // Only raises a flag, so the editor stays valid for the rest of this function.
  if (widgets::button("Cancel", "")) editor.close = true;
  if (!query_error) {
    ImGui::SameLine();
    if (widgets::button(std::string(icon::kZap) + "  Make a rule from these conditions\xe2\x80\xa6",
                        ""))
      make_rule_from_smart_folder(app, editor);
  }
  if (editor.save_error) widgets::text(*editor.save_error, p.red);
}

}  // namespace ui::rules_ui
