// Decoding pictures of every format the window shows, the size checks made
// from the header before anything is decoded, and the texture cache over a
// fake texture maker.
#include "ui/images/decode.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ui/images/textures.hpp"

namespace ui::images {
namespace {

using namespace std::chrono_literals;
using Buffer = std::vector<uint8_t>;

// A w × h picture, every pixel of one colour.
std::vector<uint8_t> solid(int w, int h, uint32_t rgba) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 4; ++c) px[i + c] = static_cast<uint8_t>(rgba >> (24 - 8 * c));
  return px;
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<Buffer*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

Buffer png(int w, int h, uint32_t rgba) {
  Buffer out;
  auto px = solid(w, h, rgba);
  stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4);
  return out;
}
Buffer bmp(int w, int h, uint32_t rgba) {
  Buffer out;
  auto px = solid(w, h, rgba);
  stbi_write_bmp_to_func(append, &out, w, h, 4, px.data());
  return out;
}
Buffer webp(int w, int h, uint32_t rgba) {
  auto px = solid(w, h, rgba);
  uint8_t* data = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &data);
  Buffer out(data, data + n);
  WebPFree(data);
  return out;
}
// A GIF of one 1 × 1 frame with a red palette entry.
Buffer gif() {
  const unsigned char g[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0,    1,    0, 0x80, 0,
                             0,   255, 0,   0,   0,   0,   0, 0x2C, 0,    0, 0,    0,
                             1,   0,   1,   0,   0,   2,   2, 0x44, 0x01, 0, 0x3B};
  return Buffer(g, g + sizeof g);
}
// An icon directory of one entry holding `inner`.
Buffer ico(const Buffer& inner, int w, int h, int bits) {
  Buffer out = {0, 0, 1, 0, 1, 0};
  const uint32_t size = static_cast<uint32_t>(inner.size()), offset = 22;
  const uint8_t entry[16] = {static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h),
                             0,
                             0,
                             1,
                             0,
                             static_cast<uint8_t>(bits),
                             0,
                             static_cast<uint8_t>(size),
                             static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16),
                             0,
                             static_cast<uint8_t>(offset),
                             0,
                             0,
                             0};
  out.insert(out.end(), entry, entry + 16);
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}
// A bitmap as an icon holds it: no file header, the height doubled for the
// transparency mask that follows.
Buffer icon_bitmap(int w, int h, uint32_t rgba) {
  Buffer file = bmp(w, h, rgba);
  Buffer dib(file.begin() + 14, file.end());
  const int32_t doubled = 2 * h;
  std::memcpy(dib.data() + 8, &doubled, 4);
  dib.insert(dib.end(), static_cast<size_t>((w + 31) / 32 * 4) * h, 0);
  return dib;
}
// A PNG whose header declares w × h and carries nothing else worth reading.
Buffer declared_png(uint32_t w, uint32_t h) {
  Buffer out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  const uint8_t rest[] = {8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
  out.insert(out.end(), rest, rest + sizeof rest);
  return out;
}

uint32_t pixel(const Rgba& p, int x, int y) {
  const uint8_t* q = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
  return (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
}

TEST(Decode, EveryFormat) {
  struct Case {
    const char* name;
    Buffer bytes;
    PictureFormat format;
    int w, h;
    uint32_t colour;
  } cases[] = {
      {"png", png(3, 2, 0x11AA33FF), PictureFormat::Png, 3, 2, 0x11AA33FF},
      {"bmp", bmp(4, 4, 0x2040C0FF), PictureFormat::Bmp, 4, 4, 0x2040C0FF},
      {"webp", webp(5, 3, 0xC03010FF), PictureFormat::Webp, 5, 3, 0xC03010FF},
      {"gif", gif(), PictureFormat::Gif, 1, 1, 0xFF0000FF},
      {"ico/png", ico(png(16, 16, 0x00FF00FF), 16, 16, 32), PictureFormat::Ico, 16, 16, 0x00FF00FF},
      {"ico/bmp", ico(icon_bitmap(16, 16, 0x0000FFFF), 16, 16, 32), PictureFormat::Ico, 16, 16,
       0x0000FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniff_format(c.bytes), c.format);
    EXPECT_EQ(declared_size(c.bytes), (PictureSize{c.w, c.h}));
    auto picture = decode_picture(c.bytes);
    ASSERT_TRUE(picture) << picture.error().full();
    EXPECT_EQ(picture->width, c.w);
    EXPECT_EQ(picture->height, c.h);
    EXPECT_EQ(pixel(*picture, 0, 0), c.colour);
    EXPECT_EQ(pixel(*picture, c.w - 1, c.h - 1), c.colour);
  }
}

TEST(Decode, RefusedBeforeDecoding) {
  // 30,000 × 30,000 declared by a file of a few dozen bytes: refused from its
  // header, before 3.6 GB of pixels are asked for.
  const Buffer huge = declared_png(30000, 30000);
  EXPECT_EQ(declared_size(huge), (PictureSize{30000, 30000}));
  auto refused = decode_picture(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), kTooLargeText);
  // Within the pixel count but with a side over the limit.
  EXPECT_EQ(decode_picture(declared_png(20000, 10)).error().message(), kTooLargeText);
  // The same inside an icon.
  EXPECT_EQ(decode_picture(ico(huge, 0, 0, 32)).error().message(), kTooLargeText);

  const Buffer garbage = {'n', 'o', 'p', 'e'};
  EXPECT_FALSE(decode_picture(garbage));
  EXPECT_FALSE(decode_picture(Buffer{}));
  Buffer cut = png(8, 8, 0xFFFFFFFF);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(decode_picture(cut));
  // An icon whose entry points past the file.
  Buffer bad_icon = ico(png(4, 4, 0), 4, 4, 32);
  bad_icon.resize(30);
  EXPECT_FALSE(decode_picture(bad_icon));
}

TEST(Decode, ScaledDownToTheTextureLimit) {
  DecodeLimits limits;
  limits.max_texture_side = 50;
  auto picture = decode_picture(png(200, 100, 0x808080FF), limits);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 50);
  EXPECT_EQ(picture->height, 25);
  EXPECT_EQ(picture->pixels.size(), 50u * 25 * 4);
}

class FakeMaker : public TextureMaker {
 public:
  explicit FakeMaker(int* live) : live_(live) {}
  uint64_t make(const Rgba&) override {
    ++*live_;
    return ++next_;
  }
  void free(uint64_t) override { --*live_; }
  int max_side() override { return 1024; }

 private:
  int* live_;
  uint64_t next_ = 0;
};

// Frames until the picture leaves Decoding.
Texture settle(TextureCache& cache, const std::string& key, const PictureBytes& bytes) {
  for (int i = 0; i < 2000; ++i) {
    auto t = cache.lookup(key, bytes);
    if (t.kind != Texture::Kind::Decoding) return t;
    cache.end_frame();
    std::this_thread::sleep_for(2ms);
  }
  return {};
}

PictureBytes shared(Buffer b) { return std::make_shared<const engine::Bytes>(std::move(b)); }

TEST(Textures, OneDecodePerPictureAndTheBudget) {
  int live = 0;
  TextureOptions options;
  options.budget_bytes = 2 * 64 * 64 * 4;  // two 64 × 64 pictures
  TextureCache cache(std::make_unique<FakeMaker>(&live), {}, options);
  EXPECT_EQ(texture_key("abc"),
            "bytes://img/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  auto a = shared(png(64, 64, 0xFF0000FF));
  const Texture ta = settle(cache, "cid:m1:a", a);
  ASSERT_EQ(ta.kind, Texture::Kind::Ready);
  EXPECT_EQ(ta.width, 64);
  // The same key from another message's view finds the same texture.
  EXPECT_EQ(cache.lookup("cid:m1:a", a).id, ta.id);
  EXPECT_EQ(live, 1);

  ASSERT_EQ(settle(cache, "https://x/b.png", shared(png(64, 64, 0xFF))).kind, Texture::Kind::Ready);
  cache.end_frame();
  // A third picture passes the budget: the least recently drawn (a) goes.
  cache.lookup("https://x/b.png", nullptr);
  ASSERT_EQ(settle(cache, "https://x/c.png", shared(png(64, 64, 0xFF))).kind, Texture::Kind::Ready);
  cache.end_frame();
  EXPECT_EQ(cache.texture_count(), 2u);
  EXPECT_EQ(live, 2);
  EXPECT_LE(cache.resident_bytes(), options.budget_bytes);
  // Drawn again, it is decoded again from the shared bytes.
  EXPECT_EQ(cache.lookup("cid:m1:a", a).kind, Texture::Kind::Decoding);
  EXPECT_EQ(settle(cache, "cid:m1:a", a).kind, Texture::Kind::Ready);

  // Bytes that aren't a picture, and a declared size over the limit.
  EXPECT_EQ(settle(cache, "bad", shared({1, 2, 3})).kind, Texture::Kind::Broken);
  EXPECT_EQ(settle(cache, "huge", shared(declared_png(30000, 30000))).kind, Texture::Kind::Broken);
}

// A message of more large pictures than the budget holds, all drawn every
// frame: the textures stay within the budget, and the decoded pictures that
// wait for room within the allowance, however many are asked for.
TEST(Textures, ResidentAndInFlightStayBounded) {
  int live = 0;
  constexpr size_t kPicture = 64 * 64 * 4;
  TextureOptions options;
  options.budget_bytes = 3 * kPicture;
  options.in_flight_bytes = 2 * kPicture;
  TextureCache cache(std::make_unique<FakeMaker>(&live), {}, options);
  using Set = std::vector<std::pair<std::string, PictureBytes>>;
  auto pictures = [](const std::string& message, int count, int side) {
    Set out;
    for (int i = 0; i < count; ++i)
      out.emplace_back(message + std::to_string(i), shared(png(side, side, 0x102030FF + i)));
    return out;
  };
  // Frames drawing `shown` until `done`, checking both bounds after each; a
  // picture larger than the allowance is in flight alone.
  auto frames_until = [&](const Set& shown, auto done) {
    size_t in_flight = options.in_flight_bytes;
    for (const auto& [key, bytes] : shown) in_flight = std::max(in_flight, decoded_bytes(*bytes));
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& [key, bytes] : shown) cache.lookup(key, bytes);
      cache.end_frame();
      EXPECT_LE(cache.resident_bytes(), options.budget_bytes);
      EXPECT_LE(live, 3);
      EXPECT_LE(cache.in_flight_bytes(), in_flight);
      if (::testing::Test::HasFailure() || done()) return;
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "never settled";
  };
  auto ready = [&](const Set& set) {
    return std::count_if(set.begin(), set.end(), [&](const auto& p) {
      return cache.lookup(p.first, p.second).kind == Texture::Kind::Ready;
    });
  };

  // Three shown, two decoded and waiting for room, the other three not
  // decoded yet.
  const Set first = pictures("cid:m1:", 8, 64);
  frames_until(
      first, [&] { return cache.texture_count() == 3 && cache.in_flight_bytes() == 2 * kPicture; });
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(ready(first), 3);

  // The next message: the first one's textures make room, and what was
  // decoded for it but never shown lets its allowance go.
  const Set second = pictures("cid:m2:", 2, 64);
  frames_until(second, [&] { return ready(second) == 2 && cache.in_flight_bytes() == 0; });
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(cache.lookup(first[7].first, first[7].second).kind, Texture::Kind::Decoding);

  // Larger than the allowance: decoded alone. Larger than the budget: never
  // made.
  const Set large = pictures("cid:m3:", 1, 100);
  frames_until(large, [&] { return ready(large) == 1; });
  const Set huge = pictures("cid:m4:", 1, 128);
  frames_until(huge, [&] {
    return cache.lookup(huge[0].first, huge[0].second).kind == Texture::Kind::Broken;
  });
}

}  // namespace
}  // namespace ui::images
