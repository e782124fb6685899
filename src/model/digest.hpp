// Digests the picture cache, the HTML preview cache and the browser sign-in
// share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace model {

// The SHA-256 digest of the whole input, 32 bytes big-endian.
std::array<uint8_t, 32> sha256(std::string_view bytes);

}  // namespace model
