// Turning a picture's bytes into RGBA pixels: PNG, JPEG, GIF (its first
// frame) and BMP through stb_image, WebP through libwebp, ICO through a small
// reader of our own (an icon holds a PNG or a BMP without its file header).
//
// The size a picture's header declares is checked before anything is
// decoded: a small file can claim 30,000 × 30,000 pixels, and must not make
// the window allocate gigabytes for it. A picture larger than the texture
// limit is scaled down to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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

// Decoded pixels in the buffer the decoder made them in. stb_image's and
// libwebp's buffers are kept as they are rather than copied, so a picture at
// the decode limit never needs room twice over while its decode finishes.
class Pixels {
 public:
  using Free = void (*)(void*);
  Pixels() = default;
  // Takes `data`, which `free` releases.
  Pixels(uint8_t* data, size_t size, Free free) : data_(data, free), size_(data ? size : 0) {}
  // A new buffer of `size` bytes; throws std::bad_alloc when there is no room.
  static Pixels allocate(size_t size);

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  const uint8_t& operator[](size_t i) const { return data_.get()[i]; }

 private:
  std::unique_ptr<uint8_t, Free> data_{nullptr, nullptr};
  size_t size_ = 0;
};

struct Rgba {
  int width = 0, height = 0;
  Pixels pixels;  // width × height × 4, rows top to bottom
};

inline constexpr const char* kTooLargeText = "The picture is too large to show";

// The RGBA bytes decoding the picture takes at its full size, read from its
// header; 0 when the decode would be refused before it starts.
size_t decoded_bytes(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

util::Result<Rgba> decode_picture(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace ui::images
