// The soft shadow under the pop-up cards (the command palette, the time
// pop-up), painted on the backdrop window drawn before the card so it lies
// under it.
#pragma once

#include <imgui.h>

namespace ui::widgets {

// Six growing rounded layers of black, together at alpha 140, 16 below the
// card at `origin` of `size`, on the window named `backdrop` (nothing when
// it isn't there).
void card_shadow(const char* backdrop, ImVec2 origin, ImVec2 size, float radius);

}  // namespace ui::widgets
