/*
 * Draws the sharing form from scratch on each call: subject, audience sentence, note box, then the
 * button. The caller owns the form's state: typing edits `note` in place, and a press sets
 * `share`, which is not lowered again here. Clearing it is therefore up to the caller.
 */
#include "ui/dialogs/team_share.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/dialogs/settings_page.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {
constexpr const char* kNoteHint = "Add a note for your team (optional)";
}

std::string team_share_audience(const std::string& domains) {
  return "Everyone signed in to Tamsivane with a " + domains +
         " address can read this conversation (as text) and comment on it.";
}

void team_share_body(const std::string& subject, const std::string& domains, theme::Color secondary,
                     std::string& note, bool& share) {
  // The fonts may be absent; the subject is then drawn with a null font.
  const theme::Fonts* fonts = settings_fonts();
  widgets::text(subject, std::nullopt, fonts ? fonts->medium : nullptr, 13.5f);
  ImGui::PushTextWrapPos(0);
  widgets::text(team_share_audience(domains), secondary);
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::InputTextMultiline(
      "##team-note", &note,
      ImVec2(-1, ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2));
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "##team-note", kNoteHint);
  // The toolkit's multi-line box has no hint of its own.
  if (note.empty() && !ImGui::IsItemActive()) {
    // The item queries still refer to the note box here, so this must run before another item is
    // submitted. The padding puts the hint where typed text begins.
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), kNoteHint);
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (widgets::button("Share", {})) share = true;
}

}  // namespace ui::dialogs
