/*
 * Paints a card's shadow as six offset rounded rectangles in the draw list of a window found by
 * name.
 */
#include "ui/widgets/shadow.hpp"

#include <imgui_internal.h>

namespace ui::widgets {

void card_shadow(const char* backdrop, ImVec2 origin, ImVec2 size, float radius) {
  ImGuiWindow* window = ImGui::FindWindowByName(backdrop);
  if (!window) return;
  // From the widest layer, 48 wider than the card, to 8 wider.
  for (int k = 6; k >= 1; --k) {
    const float grow = 8.0f * static_cast<float>(k);
    window->DrawList->AddRectFilled(
        ImVec2(origin.x - grow / 2, origin.y + 16 - grow / 2),
        ImVec2(origin.x + size.x + grow / 2, origin.y + size.y + 16 + grow / 2),
        IM_COL32(0, 0, 0, 140 / 8), radius + grow / 2);
  }
}

}  // namespace ui::widgets
