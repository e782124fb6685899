// Bytes as lower-case hexadecimal text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace util {

// Appends two digits of "0123456789abcdef" per byte, high nibble first.
void hex_lower(std::span<const uint8_t> bytes, std::string& out);
void hex_lower(std::string_view bytes, std::string& out);

std::string hex_lower(std::span<const uint8_t> bytes);

}  // namespace util
