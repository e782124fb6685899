// Standard Base64 (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

std::string base64_encode(std::string_view bytes);
// Strict decoding: padding required, no white space, and the unused bits of
// the last group must be zero; anything else gives nothing.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace util
