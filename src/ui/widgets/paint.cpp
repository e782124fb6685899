#include "ui/widgets/paint.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"

namespace ui::widgets {

ImVec2 text_size(ImFont* font, std::string_view text, float size) {
  return font->CalcTextSizeA(size > 0 ? size : font->FontSize, 1e9f, 0, text.data(),
                             text.data() + text.size());
}

std::string cut_text(ImFont* font, const std::string& text, float width, float size) {
  if (text_size(font, text, size).x <= width) return text;
  const std::string ellipsis = "\xe2\x80\xa6";
  std::string cut = text;
  while (!cut.empty()) {
    size_t n = cut.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
    cut.resize(n);
    if (text_size(font, cut + ellipsis, size).x <= width) break;
  }
  return cut + ellipsis;
}

float draw_text(ImDrawList* dl, ImFont* font, ImVec2 at, theme::Color colour, std::string text,
                float width, float size) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  const std::string shown = width > 0 ? cut_text(font, text, width, size) : text;
  dl->AddText(font, size > 0 ? size : font->FontSize, at, theme::im(colour), shown.data(),
              shown.data() + shown.size());
  return text_size(font, shown, size).x;
}

}  // namespace ui::widgets
