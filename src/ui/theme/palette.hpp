// The window's two fixed colour palettes. Colours are sRGB with alpha,
// premultiplied, as the painting helpers take them; the toolkit blends
// straight alpha, so convert with straight() where one is handed to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ui::theme {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
};

constexpr Color rgb(uint32_t hex) {
  return Color{static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>(hex >> 8),
               static_cast<uint8_t>(hex), 255};
}

// 21 entries in this order; other views know some of them by other names.
struct Palette {
  Color background, panel, field, window, border, text, text_muted, text_faint, accent, accent_alt,
      accent_text, accent_bg, accent_bg_strong, hover, red, red_2, green, amber, raised, tint, code;
  bool operator==(const Palette&) const = default;
};

const Palette& dark_palette();
const Palette& light_palette();

// The colour with a new alpha: 0 is transparent black, 255 the colour opaque,
// anything else premultiplied by alpha/255, rounded to nearest.
Color with_alpha(Color c, uint8_t alpha);

// Undoes the premultiplication, as a packed 0xAABBGGRR the toolkit takes.
uint32_t straight(Color c);

// Interpolates the stored channels at t (0…1), rounded and clamped.
Color mix(Color a, Color b, float t);

// A mailbox's colour by its position in the loaded mailbox list (modulo 6),
// the same in both themes: its badge, its calendar's events.
Color mailbox_colour(size_t position);

}  // namespace ui::theme
