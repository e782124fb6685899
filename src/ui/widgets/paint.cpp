/*
 * Measures, shortens and paints single-line text, and provides a drag handle. `draw_text` passes
 * its text through `cut_text` when a width is given, and both measure with `text_size`, so the cut
 * and the answered width agree.
 */
#include "ui/widgets/paint.hpp"

#include <algorithm>
#include <vector>

#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace ui::widgets {

ImVec2 text_size(ImFont* font, std::string_view text, float size) {
  return font->CalcTextSizeA(size > 0 ? size : font->FontSize, 1e9f, 0, text.data(),
                             text.data() + text.size());
}

std::string cut_text(ImFont* font, const std::string& text, float width, float size) {
  if (text_size(font, text, size).x <= width) return text;
  const std::string ellipsis = "\xe2\x80\xa6";
  // The longest prefix, cut at a character boundary, that fits with "…":
  // widths grow with the prefix, so a binary search over the boundaries.
  std::vector<size_t> ends;
  // UTF-8 continuation bytes have 10 as their top bits, so a cut never splits a character: "aéb"
  // gives the ends 1 and 3.
  for (size_t i = 1; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  size_t low = 0, high = ends.size();  // ends[0, low) fit; ends[high, …) don't
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (text_size(font, text.substr(0, ends[mid]) + ellipsis, size).x <= width)
      low = mid + 1;
    else
      high = mid;
  }
  // When not even one character fits, "…" stands alone, even if it is wider than `width`.
  return (low == 0 ? std::string() : text.substr(0, ends[low - 1])) + ellipsis;
}

float draw_text(ImDrawList* dl, ImFont* font, ImVec2 at, theme::Color colour, std::string text,
                float width, float size) {
  // Done before measuring, since a line break would make the toolkit measure several lines.
  std::replace(text.begin(), text.end(), '\n', ' ');
  const std::string shown = width > 0 ? cut_text(font, text, width, size) : text;
  theme::note_text(shown);
  dl->AddText(font, size > 0 ? size : font->FontSize, at, theme::im(colour), shown.data(),
              shown.data() + shown.size());
  return text_size(font, shown, size).x;
}

void drag_handle(const std::string& id, float& value, float lowest, float highest, ImVec2 at,
                 ImVec2 size, bool horizontal, float sign, theme::Color tint) {
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton(("##handle-" + id).c_str(), size);
  // Stays true while the button is held, even when the pointer leaves the rectangle.
  if (ImGui::IsItemActive()) {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    // `std::clamp` needs ordered bounds; if `highest` falls below `lowest`, `lowest` wins.
    value = std::clamp(value + sign * (horizontal ? d.x : d.y), lowest, std::max(lowest, highest));
  }
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                                              theme::im(tint));
}

}  // namespace ui::widgets
