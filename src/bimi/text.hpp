// Small text rules shared by the header and DNS readers: white space is
// Unicode's (our own table, so these pure functions need no ICU), and ";"
// splits keep their empty pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bimi {

bool is_space(char32_t c);
// Both ends stripped of Unicode white space (UTF-8 input; bytes that are not
// valid UTF-8 are never white space).
std::string_view trim(std::string_view text);
std::vector<std::string_view> split(std::string_view text, char at);
// Tokens separated by runs of white space.
std::vector<std::string_view> tokens(std::string_view text);
// An unsigned 32-bit decimal number, an optional "+" before it.
std::optional<uint32_t> read_u32(std::string_view text);

}  // namespace bimi
