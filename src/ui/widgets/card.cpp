/*
 * Draws the shadow and the input row of a pop-up card. The shadow goes into another window's draw
 * list, while the row is placed in the current window at screen positions counted from the card's
 * origin.
 */
#include "ui/widgets/card.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/theme/theme.hpp"

namespace ui::widgets {

void card_shadow(const char* backdrop, ImVec2 origin, ImVec2 size, float radius) {
  ImGuiWindow* window = ImGui::FindWindowByName(backdrop);
  if (!window) return;
  // Largest first: the layers reach 24 down to 4 past the card's sides, and the corner radius
  // grows by the same amount.
  for (int k = 6; k >= 1; --k) {
    const float grow = 8.0f * static_cast<float>(k);
    window->DrawList->AddRectFilled(
        ImVec2(origin.x - grow / 2, origin.y + 16 - grow / 2),
        ImVec2(origin.x + size.x + grow / 2, origin.y + size.y + 16 + grow / 2),
        IM_COL32(0, 0, 0, 140 / 8), radius + grow / 2);
  }
}

bool card_input_row(const CardField& field, ImVec2 origin, float width, std::string& text,
                    bool& focus) {
  ImFont* icons = field.icons ? field.icons : ImGui::GetFont();
  ImFont* body = field.body ? field.body : ImGui::GetFont();
  const ImVec2 gs = icons->CalcTextSizeA(16, 1e9f, 0, field.glyph);
  // The height of a text box at 16 points, used to centre the glyph beside it.
  const float field_h = 16 + 2 * ImGui::GetStyle().FramePadding.y;
  ImGui::GetWindowDrawList()->AddText(icons, 16,
                                      ImVec2(origin.x + 16, origin.y + 14 + (field_h - gs.y) / 2),
                                      theme::im(field.glyph_colour), field.glyph);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 16 + gs.x + 10, origin.y + 14));
  ImGui::PushFont(body);
  // Scales whatever size the font was loaded at to 16: a 20 point font gets 0.8.
  ImGui::SetWindowFontScale(16.0f / body->FontSize);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, theme::im4(field.hint_colour));
  ImGui::SetNextItemWidth(width - (16 + gs.x + 10) - 16);
  if (!focus) {
    // Aims at the next widget, so nothing may be drawn between this and the text box.
    ImGui::SetKeyboardFocusHere();
    focus = true;
  }
  const bool changed = ImGui::InputTextWithHint(field.id, field.hint.c_str(), &text);
  ImGui::PopStyleColor(2);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  return changed;
}

}  // namespace ui::widgets
