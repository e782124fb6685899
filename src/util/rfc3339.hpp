// The one reader of RFC 3339 date-times the web service clients share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

// "YYYY-MM-DD", a "T", "t" or blank, "hh:mm:ss", an optional fraction, then
// "Z", "z" or "+hh:mm"/"-hh:mm"; the whole text, nothing around it. Gives
// Unix seconds in UTC, the fraction dropped.
std::optional<int64_t> parse_rfc3339(std::string_view text);

// The same without a zone ("YYYY-MM-DDThh:mm:ss" with an optional
// fraction, the "T" required), read as UTC.
std::optional<int64_t> parse_zoneless_utc(std::string_view text);

}  // namespace util
