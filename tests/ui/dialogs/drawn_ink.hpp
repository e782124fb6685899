// Where a control's text or glyph landed on the screen: the pixels of its
// drawn rectangle unlike the rectangle's commonest colour (its fill or the
// window behind it), as a box. A picture shows what the window's own layout
// hid: text cut at a column's edge, lines wrapped below one another.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "ui/support/gui_harness.hpp"

namespace ui::testing {

// In window coordinates; x1 and y1 are past the last inked pixel.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Anti-aliased edges aside: only pixels far from the fill count as ink.
inline std::optional<InkBox> ink_box(const GuiApp& app, const Picture& pic, const Control& c,
                                     int unlike = 60) {
  std::map<std::tuple<int, int, int>, int> seen;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      const Rgb p = app.pixel(pic, x, y);
      ++seen[{p.r, p.g, p.b}];
    }
  std::tuple<int, int, int> fill{};
  int most = 0;
  for (const auto& [colour, n] : seen)
    if (n > most) fill = colour, most = n;
  const Rgb bg{static_cast<uint8_t>(std::get<0>(fill)), static_cast<uint8_t>(std::get<1>(fill)),
               static_cast<uint8_t>(std::get<2>(fill))};
  std::optional<InkBox> box;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      if (near(app.pixel(pic, x, y), bg, unlike)) continue;
      if (!box) box = InkBox{x, y, x + 1, y + 1};
      box->x0 = std::min(box->x0, x);
      box->y0 = std::min(box->y0, y);
      box->x1 = std::max(box->x1, x + 1);
      box->y1 = std::max(box->y1, y + 1);
    }
  return box;
}

}  // namespace ui::testing
