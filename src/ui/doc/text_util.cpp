/*
 * Answers small questions about UTF-8 text for the document builders and parses strict numbers.
 * Nothing here keeps state: the functions take views, and those that return views hand back slices
 * of the caller's buffer, which must outlive them. Unicode decisions rest on decoding one code
 * point at a time with a byte offset that the decoder moves forward, while counting and boundary
 * searches look at lead and continuation bytes alone.
 */
#include "ui/doc/text_util.hpp"

#include <charconv>
#include <cmath>

#include "util/unicode.hpp"

namespace ui::doc::detail {

std::string_view trim(std::string_view s) { return util::trim_white_space(s); }

// ASCII bytes are judged directly and only bytes from 0x80 up are decoded. An empty string gives
// false.
bool has_non_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!(b == ' ' || (b >= 0x09 && b <= 0x0D))) return true;
      ++i;
      continue;
    }
    // The decoder advances i itself, so this branch needs no increment of its own.
    if (!util::is_white_space(util::next_code_point(s, i))) return true;
  }
  return false;
}

// An empty string has no character before its end, so the answer is false.
bool ends_with_space(std::string_view s) {
  auto c = char_before(s, s.size());
  return c && util::is_white_space(*c);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  size_t start = std::string_view::npos;
  while (i < s.size()) {
    // Decoding moves i past the character, so its first byte is kept here to mark where a piece
    // begins or ends.
    size_t at = i;
    char32_t c = util::next_code_point(s, i);
    if (util::is_white_space(c)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::string join_white(std::string_view s) {
  std::string out;
  for (auto piece : split_white(s)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return out;
}

std::string lower_ascii(std::string_view s) { return util::ascii_lower(s); }

bool iequals_ascii(std::string_view a, std::string_view b) { return util::ascii_iequals(a, b); }

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && util::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so v stays small enough that the 64-bit multiplication can't
    // overflow: "4294967295" passes, "4294967296" is refused at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

std::optional<float> parse_f32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    // std::from_chars takes no leading "+", so the sign is removed here and put back on return. A
    // second sign, as in "+-5", then fails the check below.
    s.remove_prefix(1);
  }
  // Digits or a point must follow: no words such as inf or nan.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The number must use up the whole string: "1.5x" parses as 1.5 but leaves end before the x, so
  // it is refused.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::string_view trim_end_matches(std::string_view s, std::string_view suffix) {
  // An empty suffix matches every string and removes nothing, so without this test the loop would
  // never end.
  while (!suffix.empty() && s.size() >= suffix.size() && s.ends_with(suffix)) {
    s.remove_suffix(suffix.size());
  }
  return s;
}

size_t char_boundary_forward(std::string_view s, size_t pos) {
  while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

std::optional<char32_t> char_before(std::string_view s, size_t pos) {
  if (pos == 0 || pos > s.size()) return std::nullopt;
  size_t start = pos - 1;
  // Steps back over continuation bytes to the lead byte, at most four bytes from pos, the longest
  // UTF-8 sequence.
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4) {
    --start;
  }
  size_t i = start;
  // The view is cut at pos so that decoding can't read bytes beyond it.
  return util::next_code_point(s.substr(0, pos), i);
}

std::optional<char32_t> char_at(std::string_view s, size_t pos) {
  if (pos >= s.size()) return std::nullopt;
  // pos is a copy, so the decoder's advance doesn't reach the caller.
  return util::next_code_point(s, pos);
}

}  // namespace ui::doc::detail
