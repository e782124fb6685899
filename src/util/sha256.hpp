// SHA-256 (FIPS 180-4) over OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace util {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of the whole input, in the standard big-endian byte order.
Sha256Digest sha256(std::string_view bytes);

}  // namespace util
