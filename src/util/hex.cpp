#include "util/hex.hpp"

namespace util {

namespace {
constexpr char kDigits[] = "0123456789abcdef";
}

void hex_lower(std::span<const uint8_t> bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

void hex_lower(std::string_view bytes, std::string& out) {
  hex_lower(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            out);
}

std::string hex_lower(std::span<const uint8_t> bytes) {
  std::string out;
  hex_lower(bytes, out);
  return out;
}

}  // namespace util
