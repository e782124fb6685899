// Painted single-line text: what every custom-drawn view (the mail list,
// the calendar grids) writes straight into a draw list, cut with "…" where it
// would pass its width.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "ui/theme/palette.hpp"

namespace ui::widgets {

// The text's size in the font at `size` points (0: the font's own).
ImVec2 text_size(ImFont* font, std::string_view text, float size = 0);
// The text whole when it fits `width`, else cut at a character boundary with
// "…" added so that it fits.
std::string cut_text(ImFont* font, const std::string& text, float width, float size = 0);
// Paints the text on one line at a point, line breaks shown as blanks, cut
// to `width` when that is above 0; answers the painted width.
float draw_text(ImDrawList* dl, ImFont* font, ImVec2 at, theme::Color colour, std::string text,
                float width, float size = 0);

// A handle over the rectangle at `at` that changes `value` while dragged:
// by the pointer's horizontal or vertical movement times `sign` (-1 when a
// panel grows towards the left or the top), kept within [lowest, highest].
// Tinted with `tint` while hovered or held.
void drag_handle(const std::string& id, float& value, float lowest, float highest, ImVec2 at,
                 ImVec2 size, bool horizontal, float sign, theme::Color tint);

}  // namespace ui::widgets
