// Digests the picture cache, the HTML preview cache and the browser sign-in
// share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

// The SHA-256 digest of the whole input, 32 bytes big-endian.
std::array<uint8_t, 32> sha256(std::string_view bytes);

// Appends each byte of `bytes` to `out` as two lower-case hexadecimal digits.
void to_hex(std::string& out, std::string_view bytes);
void to_hex(std::string& out, const std::array<uint8_t, 32>& digest);

}  // namespace model
