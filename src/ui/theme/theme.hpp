// Installs a palette into the toolkit's style, and the mesh painters every
// view uses for gradients and glows.
#pragma once

#include <imgui.h>

#include "ui/theme/palette.hpp"

namespace ui::theme {

// The toolkit's colour for a palette colour (straight alpha).
inline ImU32 im(Color c) { return straight(c); }
inline ImVec4 im4(Color c) { return ImGui::ColorConvertU32ToFloat4(straight(c)); }

// Visuals, spacing and rounding for the palette, on the current context.
void apply_theme(const Palette& p, bool dark);

void fill_rounded_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, Color a, Color b,
                       bool horizontal);
void gradient_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, Color left, Color right);
void gradient_disc(ImDrawList* dl, ImVec2 centre, float radius, Color a, Color b);
void fill_circle(ImDrawList* dl, ImVec2 centre, float rx, float ry, Color c);

}  // namespace ui::theme
