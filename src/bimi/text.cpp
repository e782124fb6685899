/*
 * Recognises Unicode white space in UTF-8 text from either side and builds trimming and token
 * splitting on that, beside a plain split at one character and a strict decimal reader. The views
 * that trim, split and tokens return point into the caller's text, which must outlive them. Bytes
 * that don't decode pass through as ordinary text.
 */
#include "bimi/text.hpp"

namespace bimi {

namespace {

constexpr char32_t kSpaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                0x2029, 0x202F, 0x205F, 0x3000};

// The code point starting at text[i] and its length; {0xFFFFFFFF, 1} for a
// byte that doesn't start a well-formed sequence.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  // The lead byte gives the length: E2 80 83 has n = 3, keeps the low four bits of E2 and becomes
  // 0x2003, a space.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return {0xFFFFFFFF, 1};
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(text[i + k]);
    if ((cb & 0xC0) != 0x80) return {0xFFFFFFFF, 1};
    c = (c << 6) | (cb & 0x3F);
  }
  return {c, n};
}

// The length of the white-space code point ending at text[end - 1], or 0.
size_t space_before(std::string_view text, size_t end) {
  for (size_t n = 1; n <= 4 && n <= end; ++n) {
    const auto b = static_cast<unsigned char>(text[end - n]);
    if (n == 1 && b < 0x80) return is_space(b) ? 1 : 0;
    if ((b & 0xC0) == 0x80) continue;
    auto [c, len] = decode_at(text, end - n);
    // The sequence must end exactly at end: in C2 A0 80 the walk back stops at C2 with n = 3, but
    // it decodes to two bytes, so nothing is trimmed.
    return len == n && is_space(c) ? n : 0;
  }
  return 0;
}

size_t space_at(std::string_view text, size_t i) {
  auto [c, len] = decode_at(text, i);
  return is_space(c) ? len : 0;
}

}  // namespace

bool is_space(char32_t c) {
  for (char32_t s : kSpaces)
    if (s == c) return true;
  return false;
}

std::string_view trim(std::string_view text) {
  size_t a = 0, n = 0;
  while (a < text.size() && (n = space_at(text, a)) > 0) a += n;
  size_t b = text.size();
  while (b > a && (n = space_before(text, b)) > 0) b -= n;
  return text.substr(a, b - a);
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(at, start);
    // Splitting ";a" at ';' gives an empty piece and "a"; an empty text gives one empty piece.
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0, start = 0;
  while (i < text.size()) {
    if (size_t n = space_at(text, i)) {
      if (i > start) out.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::optional<uint32_t> read_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checked after each digit, so v can't overflow its 64 bits however long the text is.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(v);
}

}  // namespace bimi
