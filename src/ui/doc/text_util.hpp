// Small text helpers shared by the document builders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::doc::detail {

std::string_view trim(std::string_view s);  // Unicode white space
bool has_non_space(std::string_view s);     // a character other than Unicode white space
bool ends_with_space(std::string_view s);   // last character is Unicode white space
size_t char_count(std::string_view s);      // code points
std::vector<std::string_view> split_white(std::string_view s);  // non-empty pieces
std::string join_white(std::string_view s);  // pieces joined by one space
std::string lower_ascii(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);
// Unsigned decimal with an optional leading "+", digits only, no overflow.
std::optional<uint32_t> parse_u32(std::string_view s);
// A decimal number: optional sign, digits, optional fraction and exponent.
std::optional<float> parse_f32(std::string_view s);
// s with every trailing occurrence of suffix removed.
std::string_view trim_end_matches(std::string_view s, std::string_view suffix);
// The byte offset at or after pos that starts a character.
size_t char_boundary_forward(std::string_view s, size_t pos);
// The code point ending at pos (none at 0) and the one starting at pos.
std::optional<char32_t> char_before(std::string_view s, size_t pos);
std::optional<char32_t> char_at(std::string_view s, size_t pos);

}  // namespace ui::doc::detail
