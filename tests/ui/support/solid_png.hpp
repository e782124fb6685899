// A PNG of one colour, for tests that check the pixels a picture draws.
#pragma once

#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui::testing {

// A width × height PNG, every pixel 0xRRGGBB and opaque.
inline std::string solid_png(uint32_t rgb, int width = 16, int height = 16) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4, 255);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<uint8_t>(rgb >> 16);
    px[i + 1] = static_cast<uint8_t>(rgb >> 8);
    px[i + 2] = static_cast<uint8_t>(rgb);
  }
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
      },
      &out, width, height, 4, px.data(), width * 4);
  return out;
}

}  // namespace ui::testing
