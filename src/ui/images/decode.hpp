// Turning a picture's bytes into RGBA pixels: PNG, JPEG, GIF (its first
// frame) and BMP through stb_image, WebP through libwebp, ICO through a small
// reader of our own (an icon holds a PNG or a BMP without its file header).
//
// The size a picture's header declares is checked before anything is
// decoded: a small file can claim 30,000 × 30,000 pixels, and must not make
// the window allocate gigabytes for it. A picture larger than the texture
// limit is scaled down to fit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace ui::images {

enum class PictureFormat { Png, Jpeg, Gif, Bmp, Webp, Ico, Unknown };

// What the first bytes say the picture is.
PictureFormat sniff_format(std::span<const uint8_t> bytes);

struct PictureSize {
  int width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size the header declares, read without decoding; for an icon, the size
// of the entry that would be shown.
std::optional<PictureSize> declared_size(std::span<const uint8_t> bytes);

struct DecodeLimits {
  int64_t max_pixels = 40'000'000;
  int max_side = 16'384;
  // The GL texture limit: a larger picture is scaled down to fit (0: none).
  int max_texture_side = 0;
};

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4, rows top to bottom
};

inline constexpr const char* kTooLargeText = "The picture is too large to show";

util::Result<Rgba> decode_picture(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace ui::images
