/*
 * Recognises a picture by its first bytes, holds its declared size against the limits and only
 * then hands it to stb_image or libwebp. decode_picture first unwraps an icon into a standalone
 * PNG or BMP, so the steps after it see an ordinary picture; decode_checked measures and decodes
 * that, and fit_texture shrinks the result. declared_size and decoded_bytes take the same path
 * through the headers without decoding. No state is kept between calls. The little byte readers
 * check no bounds, so a caller has to compare the buffer's size first.
 */
#include "ui/images/decode.hpp"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <webp/decode.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace ui::images {

namespace {

using util::Error;
using Bytes = std::span<const uint8_t>;

uint16_t le16(Bytes b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t le32(Bytes b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Writes over four bytes that must already exist, lowest byte first.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool starts(Bytes b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// stb_image takes lengths as int: a larger buffer is passed as its first INT_MAX bytes, since a
// plain cast could turn the length negative.
int length(Bytes b) { return b.size() > INT_MAX ? INT_MAX : static_cast<int>(b.size()); }

// The icon's picture as a file stb_image reads: a PNG as it is, a bitmap
// with the file header it lacks in front. Of several entries the largest is
// taken. The bitmap's height counts its transparency mask too, so the
// header's height is halved; the mask itself is left unread.
std::optional<std::vector<uint8_t>> icon_picture(Bytes b) {
  if (b.size() < 6 || le16(b, 0) != 0 || (le16(b, 2) != 1 && le16(b, 2) != 2)) return std::nullopt;
  const size_t count = le16(b, 4);
  // The directory takes 6 bytes and 16 more per entry, so two entries need 38. With that checked
  // here, the loop reads its entries without further tests.
  if (count == 0 || b.size() < 6 + count * 16) return std::nullopt;
  size_t best = 0;
  long best_area = -1;
  int best_bits = -1;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + i * 16;
    // A side is stored in one byte, where 0 means 256. Area decides first and bit count breaks a
    // tie: 32 × 32 at 32 bits beats 32 × 32 at 8, but 48 × 48 at 8 beats both. On a full tie the
    // earlier entry stays.
    const long w = b[e] ? b[e] : 256, h = b[e + 1] ? b[e + 1] : 256;
    const int bits = le16(b, e + 6);
    if (w * h > best_area || (w * h == best_area && bits > best_bits)) {
      best = e;
      best_area = w * h;
      best_bits = bits;
    }
  }
  const size_t size = le32(b, best + 8), offset = le32(b, best + 12);
  // Compared by subtraction, because offset + size could wrap where size_t has 32 bits; the first
  // test keeps the subtraction from going below zero.
  if (offset > b.size() || size > b.size() - offset) return std::nullopt;
  Bytes inner = b.subspan(offset, size);
  if (starts(inner, "\x89PNG")) return std::vector<uint8_t>(inner.begin(), inner.end());
  // The fields read below end at byte 36, so 40 bytes cover them all.
  if (inner.size() < 40) return std::nullopt;
  const uint32_t header_size = le32(inner, 0);
  if (header_size < 40 || header_size > inner.size()) return std::nullopt;
  const int32_t height = static_cast<int32_t>(le32(inner, 8));
  const uint16_t bit_count = le16(inner, 14);
  uint32_t colours = le32(inner, 32);
  // A count of 0 stands for the full palette at these depths: 16 colours at 4 bits, 256 at 8.
  // Deeper bitmaps keep 0.
  if (colours == 0 && bit_count <= 8) colours = 1u << bit_count;
  if (colours > 256) return std::nullopt;
  std::vector<uint8_t> out(14 + inner.size());
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(out.size()));
  // Where the pixels begin: past the file header, the bitmap header and 4 bytes per colour. A full
  // 8-bit palette after a 40-byte header gives 14 + 40 + 1024 = 1078.
  put32(out, 10, 14 + header_size + colours * 4);
  std::memcpy(out.data() + 14, inner.data(), inner.size());
  // Must follow the copy, which would bring the doubled height back. A stored 64 becomes 32, and a
  // negative height keeps its sign.
  put32(out, 14 + 8, static_cast<uint32_t>(height / 2));
  return out;
}

uint32_t be32(Bytes b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
         (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// Clips instead of wrapping, so an enormous side stays positive and large when it meets the
// limits.
int clamp_side(uint64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Sizes read straight from the header: stb_image's own look refuses the very
// large ones without saying how large they are.
std::optional<PictureSize> header_size(Bytes b, PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      // The 8-byte signature and a 4-byte chunk length come before "IHDR"; width and height follow
      // it at 16 and 20.
      if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
      return PictureSize{clamp_side(be32(b, 16)), clamp_side(be32(b, 20))};
    case PictureFormat::Gif:
      if (b.size() < 10) return std::nullopt;
      return PictureSize{le16(b, 6), le16(b, 8)};
    case PictureFormat::Bmp: {
      if (b.size() < 26) return std::nullopt;
      // A negative height means rows stored top to bottom. It is widened to 64 bits before the
      // sign is dropped, as the lowest 32-bit value has no positive counterpart in 32 bits.
      const int64_t h = static_cast<int32_t>(le32(b, 22));
      return PictureSize{clamp_side(le32(b, 18)),
                         clamp_side(static_cast<uint64_t>(h < 0 ? -h : h))};
    }
    default:
      return std::nullopt;
  }
}

std::optional<PictureSize> stb_size(Bytes b) {
  // JPEG has no case in header_size and is measured by stb_image, as is a picture whose own header
  // check fails.
  if (auto s = header_size(b, sniff_format(b))) return s;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(b.data(), length(b), &w, &h, &comp)) return std::nullopt;
  return PictureSize{w, h};
}

// Widened before multiplying: 40,000,000 pixels make 160,000,000 bytes, and larger limits could
// overflow an int.
size_t rgba_size(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * 4; }

// Sides and area are separate tests. With the default limits 8000 × 5000 just passes, while 16,384
// × 16,384 has allowed sides but far too many pixels.
bool within(const PictureSize& s, const DecodeLimits& limits) {
  return s.width > 0 && s.height > 0 && s.width <= limits.max_side && s.height <= limits.max_side &&
         static_cast<int64_t>(s.width) * s.height <= limits.max_pixels;
}

util::Result<Rgba> decode_checked(Bytes b, PictureFormat format, const DecodeLimits& limits) {
  // This check has to come before either decoder runs, since they allocate for the full size.
  auto size = declared_size(b);
  if (!size) return Error("The picture's format isn't known");
  if (!within(*size, limits)) return Error(kTooLargeText);
  Rgba out;
  if (format == PictureFormat::Webp) {
    int w = 0, h = 0;
    uint8_t* px = WebPDecodeRGBA(b.data(), b.size(), &w, &h);
    if (!px) return Error("The picture can't be decoded");
    out.width = w;
    out.height = h;
    out.pixels = Pixels(px, rgba_size(w, h), WebPFree);
    return out;
  }
  int w = 0, h = 0, comp = 0;
  // The last argument forces four channels whatever the source has; comp only reports the source's
  // own count and isn't used.
  stbi_uc* px = stbi_load_from_memory(b.data(), length(b), &w, &h, &comp, 4);
  if (!px) return Error(std::string("The picture can't be decoded: ") + stbi_failure_reason());
  out.width = w;
  out.height = h;
  out.pixels = Pixels(px, rgba_size(w, h), stbi_image_free);
  return out;
}

// Scales the picture down, keeping its proportions, until its longer side
// fits the texture limit.
void fit_texture(Rgba& picture, int max_side) {
  // Returns early when there is no limit or the picture already fits, so nothing is ever enlarged.
  if (max_side <= 0 || (picture.width <= max_side && picture.height <= max_side)) return;
  const double scale = static_cast<double>(max_side) / std::max(picture.width, picture.height);
  // With a limit of 4096, 8192 × 2048 becomes 4096 × 1024. The floor of 1 matters for thin
  // pictures: 8192 × 1 would otherwise get a height of 0.
  const int w = std::max(1, static_cast<int>(picture.width * scale));
  const int h = std::max(1, static_cast<int>(picture.height * scale));
  // The old and the new buffer are both alive until the move below frees the old one.
  Pixels scaled = Pixels::allocate(rgba_size(w, h));
  stbir_resize_uint8(picture.pixels.data(), picture.width, picture.height, 0, scaled.data(), w, h,
                     0, 4);
  picture.width = w;
  picture.height = h;
  picture.pixels = std::move(scaled);
}

}  // namespace

Pixels Pixels::allocate(size_t size) {
  auto* data = static_cast<uint8_t*>(std::malloc(size));
  // malloc may return null for a size of 0, which isn't a failure.
  if (!data && size) throw std::bad_alloc();
  return Pixels(data, size, std::free);
}

PictureFormat sniff_format(std::span<const uint8_t> b) {
  if (starts(b, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts(b, "\xff\xd8\xff")) return PictureFormat::Jpeg;
  if (starts(b, "GIF87a") || starts(b, "GIF89a")) return PictureFormat::Gif;
  if (starts(b, "BM")) return PictureFormat::Bmp;
  if (b.size() >= 12 && starts(b, "RIFF") && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return PictureFormat::Webp;
  // Tried last because these bytes are a weak signature: a zero, a type of 1 or 2, and at least
  // one entry.
  if (b.size() >= 6 && le16(b, 0) == 0 && (le16(b, 2) == 1 || le16(b, 2) == 2) && le16(b, 4) > 0)
    return PictureFormat::Ico;
  return PictureFormat::Unknown;
}

std::optional<PictureSize> declared_size(std::span<const uint8_t> b) {
  switch (sniff_format(b)) {
    case PictureFormat::Webp: {
      int w = 0, h = 0;
      if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return std::nullopt;
      return PictureSize{w, h};
    }
    case PictureFormat::Ico: {
      auto inner = icon_picture(b);
      if (!inner) return std::nullopt;
      return stb_size(*inner);
    }
    case PictureFormat::Unknown:
      return std::nullopt;
    default:
      return stb_size(b);
  }
}

size_t decoded_bytes(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  const auto size = declared_size(bytes);
  // Counts the pixels before any shrinking for the texture limit, because the decoder needs that
  // room first.
  return size && within(*size, limits) ? rgba_size(size->width, size->height) : 0;
}

util::Result<Rgba> decode_picture(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  const auto format = sniff_format(bytes);
  // Starts as the error, so an unknown format falls through both branches and returns it.
  util::Result<Rgba> picture = Error("The picture's format isn't known");
  if (format == PictureFormat::Ico) {
    auto inner = icon_picture(bytes);
    if (!inner) return Error("The icon can't be read");
    // Sniffed anew, as the unwrapped bytes are now a PNG or a BMP. The decoded pixels have a
    // buffer of their own and outlive `inner`.
    picture = decode_checked(*inner, sniff_format(*inner), limits);
  } else if (format != PictureFormat::Unknown) {
    picture = decode_checked(bytes, format, limits);
  }
  if (picture) fit_texture(*picture, limits.max_texture_side);
  return picture;
}

}  // namespace ui::images
