#include "util/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace util {

namespace {

bool all_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string to_lower(std::string_view text) {
  // Most names are ASCII, where the full mapping is the ASCII one; this keeps
  // the sort comparators that lower both sides at every call cheap.
  if (all_ascii(text)) return ascii_lower(text);
  // Through ICU's C functions, UTF-8 to UTF-16 and back: the MCP server
  // loads ICU only when its text needs it, which only C functions allow.
  // The sort comparators call this for every pair, so the UTF-16 buffers
  // are kept from call to call.
  thread_local std::u16string wide, lower;
  const auto size = static_cast<int32_t>(text.size());
  // UTF-16 takes at most one unit for each byte of UTF-8, U+FFFD included.
  if (wide.size() < text.size()) wide.resize(text.size());
  int32_t wide_length = 0;
  UErrorCode err = U_ZERO_ERROR;
  // Bytes that aren't UTF-8 become U+FFFD, as ICU's strings make them.
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                       size, 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::string(text);
  // The root locale (""): default mappings with Final_Sigma, no Turkish or
  // Lithuanian rules whatever the process locale is.
  if (lower.size() < static_cast<size_t>(wide_length) + 16) lower.resize(wide_length + 16);
  int32_t lower_length = 0;
  for (int tries = 0; tries < 2; ++tries) {
    err = U_ZERO_ERROR;
    lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                wide_length, "", &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    lower.resize(static_cast<size_t>(lower_length));
  }
  if (U_FAILURE(err)) return std::string(text);
  std::string out(static_cast<size_t>(lower_length) * 3, '\0');
  int32_t out_length = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(),
              lower_length, &err);
  if (U_FAILURE(err)) return std::string(text);
  out.resize(static_cast<size_t>(out_length));
  return out;
}

std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = trim_white_space(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text, size_t limit) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size() && words.size() < limit) {
    size_t start = pos;
    while (start < text.size()) {
      size_t next = start;
      if (!is_white_space(next_code_point(text, next))) break;
      start = next;
    }
    size_t end = start;
    while (end < text.size()) {
      size_t next = end;
      if (is_white_space(next_code_point(text, next))) break;
      end = next;
    }
    if (end > start) words.push_back(text.substr(start, end - start));
    pos = end;
  }
  return words;
}

char32_t next_code_point(std::string_view text, size_t& pos) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(pos);
  // U8_NEXT skips exactly one maximal ill-formed subpart and yields a
  // negative value for it.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string_view first_chars(std::string_view text, size_t max_chars) {
  size_t pos = 0;
  for (size_t count = 0; pos < text.size() && count < max_chars; ++count)
    next_code_point(text, pos);
  return text.substr(0, pos);
}

std::string shortened(std::string_view text, size_t max_chars) {
  std::string_view head = first_chars(text, max_chars);
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "\u2026";
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) return false;
    pos = static_cast<size_t>(i);
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = next_code_point(text, pos);
    if (c == U'\uFFFD') {
      append_utf8(out, c);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const int8_t cat = u_charType(static_cast<UChar32>(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) {
    if (static_cast<unsigned char>(text[pos]) < 0x80)
      ++pos;
    else
      next_code_point(text, pos);
  }
  return n;
}

size_t byte_offset_of_char(std::string_view text, size_t chars) {
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < text.size(); ++n) {
    if (static_cast<unsigned char>(text[pos]) < 0x80)
      ++pos;
    else
      next_code_point(text, pos);
  }
  return pos;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    char32_t c = next_code_point(text, next);
    if (!is_white_space(c)) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    size_t probe = start;
    char32_t c = next_code_point(text, probe);
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

int column_width(char32_t c) {
  if (c == 0) return 0;
  // No ASCII character is a mark, a format character or wide: most text
  // needn't ask ICU.
  if (c < 0x80) return 1;
  UChar32 u = static_cast<UChar32>(c);
  int8_t cat = u_charType(u);
  if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_FORMAT_CHAR) return 0;
  if (c >= 0x1160 && c <= 0x11FF) return 0;  // Hangul medial vowels and final consonants
  int eaw = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  return 1;
}

}  // namespace util
