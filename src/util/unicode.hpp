// Unicode text helpers over ICU. Text is UTF-8 in std::string throughout the
// program; these are the few places that look at it as characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The Unicode default full lower-case mapping of the whole text: full
// mappings (U+0130 becomes "i" + U+0307), the Final_Sigma rule, no
// language-specific rules. Invalid UTF-8 is lowered as U+FFFD.
std::string to_lower(std::string_view text);

// ASCII letters A to Z folded to a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// True when text is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view text);

// A copy with every ill-formed sequence replaced by U+FFFD, one for each
// maximal ill-formed subpart (the practice the Unicode Standard recommends).
std::string repair_utf8(std::string_view text);

// Unicode White_Space property of one code point.
bool is_white_space(char32_t c);

// Unicode Alphabetic property; numeric is the general categories Nd, Nl and
// No (digits, letter numbers such as Roman numerals, and other numbers).
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

// Text positions exchanged with an editor count characters (code points);
// text is cut at bytes. char_count is the number of code points (an
// ill-formed byte counts as one); byte_offset_of_char is the byte offset of
// the character at that position, text.size() for a position at or past the
// end.
size_t char_count(std::string_view text);
size_t byte_offset_of_char(std::string_view text, size_t chars);

// The text without Unicode white space at either end. Invalid bytes are
// never white space.
std::string_view trim_white_space(std::string_view text);

// The pieces of text between any of the separator bytes, each trimmed of
// white space, empty pieces left out: ("a; b, ,c", ";,") gives a, b, c.
std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators);

// The runs of text between Unicode white space (a no-break space separates
// too), at most limit of them, as views into text.
std::vector<std::string_view> split_white_space(std::string_view text, size_t limit = SIZE_MAX);

// Decodes the code point at text[pos] and advances pos past it. An ill-formed
// sequence yields U+FFFD and advances past its maximal subpart.
char32_t next_code_point(std::string_view text, size_t& pos);

// The first max_chars code points of the text (all of it when shorter).
std::string_view first_chars(std::string_view text, size_t max_chars);

// The text cut after max_chars code points with "…" appended when it is
// longer; whole otherwise. For quoting outside input back in messages.
std::string shortened(std::string_view text, size_t max_chars = 100);

// Appends the UTF-8 form of c (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// Columns a code point takes on a terminal-like grid: 0 for combining marks
// and zero-width characters, 2 for East Asian wide and full-width, else 1.
int column_width(char32_t c);

}  // namespace util
