#include "ui/theme/palette.hpp"

#include <algorithm>
#include <cmath>

namespace ui::theme {

const Palette& dark_palette() {
  static const Palette p{rgb(0x0D0D11), rgb(0x111116), rgb(0x0F0F14), rgb(0x15151C), rgb(0x24242E),
                         rgb(0xE4E6EE), rgb(0x8B8FA0), rgb(0x5D6072), rgb(0x8B5CF6), rgb(0x22D3EE),
                         rgb(0xA78BFA), rgb(0x1E1833), rgb(0x221B3A), rgb(0x1A1A22), rgb(0xF7768E),
                         rgb(0xF7768E), rgb(0x34D399), rgb(0xE0AF68), rgb(0x121218), rgb(0x1C1C26),
                         rgb(0x0B0B10)};
  return p;
}

const Palette& light_palette() {
  static const Palette p{rgb(0xF3F3F8), rgb(0xF8F8FB), rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xE3E3EC),
                         rgb(0x1A1A24), rgb(0x5C6072), rgb(0x9497A8), rgb(0x7C3AED), rgb(0x06B6D4),
                         rgb(0x6D28D9), rgb(0xF1EBFE), rgb(0xEAE1FD), rgb(0xF0F0F6), rgb(0xE11D48),
                         rgb(0xE11D48), rgb(0x059669), rgb(0xB45309), rgb(0xFFFFFF), rgb(0xF2EFFA),
                         rgb(0xF6F6FA)};
  return p;
}

Color with_alpha(Color c, uint8_t alpha) {
  if (alpha == 0) return Color{};
  if (alpha == 255) return Color{c.r, c.g, c.b, 255};
  auto scale = [alpha](uint8_t v) {
    return static_cast<uint8_t>(std::lround(static_cast<double>(v) * alpha / 255.0));
  };
  return Color{scale(c.r), scale(c.g), scale(c.b), alpha};
}

uint32_t straight(Color c) {
  if (c.a == 0) return 0;
  auto un = [&c](uint8_t v) {
    return static_cast<uint32_t>(std::min(255L, std::lround(static_cast<double>(v) * 255.0 / c.a)));
  };
  return (static_cast<uint32_t>(c.a) << 24) | (un(c.b) << 16) | (un(c.g) << 8) | un(c.r);
}

Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto ch = [t](uint8_t x, uint8_t y) {
    float v = (1 - t) * x + t * y + 0.5f;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Color mailbox_colour(size_t position) {
  static constexpr uint32_t kColours[] = {0x8B5CF6, 0x22D3EE, 0x34D399,
                                          0xF59E0B, 0xEC4899, 0x60A5FA};
  return rgb(kColours[position % 6]);
}

}  // namespace ui::theme
