// What a message's picture bytes reach: the format sniffing, the header size
// read and the decoders behind the size check, icons with our own reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/images/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)ui::images::declared_size(bytes);
  ui::images::DecodeLimits limits;
  limits.max_pixels = 1 << 20;  // keeps each run short
  limits.max_side = 4096;
  limits.max_texture_side = 256;
  (void)ui::images::decode_picture(bytes, limits);
  return 0;
}
