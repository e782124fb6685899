// What the keyboard-first pop-up cards share (the command palette, the time
// pop-up): the input row at their top and the soft shadow under them.
#pragma once

#include <imgui.h>

#include <string>

#include "ui/theme/palette.hpp"

namespace ui::widgets {

// Six growing rounded layers of black, together at alpha 140, 16 below the
// card at `origin` of `size`, on the window named `backdrop` (nothing when
// it isn't there).
void card_shadow(const char* backdrop, ImVec2 origin, ImVec2 size, float radius);

// The input row 14 below the card's top: the glyph at 16 points 16 from its
// left, then a frameless one-line text box at 16 points filling the row less
// 16 on the right, which takes the keyboard while `focus` is false (then set).
// True when the text changed.
struct CardField {
  const char* id;
  std::string hint;
  const char* glyph;
  theme::Color glyph_colour, hint_colour;
  ImFont* icons = nullptr;  // the default font when absent
  ImFont* body = nullptr;
};
bool card_input_row(const CardField& field, ImVec2 origin, float width, std::string& text,
                    bool& focus);

}  // namespace ui::widgets
