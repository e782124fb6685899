/*
 * Cuts text into words and recognises a whole mail address, both reading UTF-8 by code point, so a
 * letter outside ASCII is judged as one character.
 */
#include "query/text.hpp"

#include <unicode/uchar.h>

#include "util/unicode.hpp"

namespace query {

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = util::next_code_point(text, pos);
    if (u_isalnum(static_cast<UChar32>(c))) {
      util::append_utf8(current, c);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      current.clear();
    }
  }
  // Text ending inside a word has no separator to push it.
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

bool is_whole_address(std::string_view value) {
  const size_t at = value.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == value.size()) return false;
  const std::string_view domain = value.substr(at + 1);
  if (domain.find('@') != std::string_view::npos) return false;
  // A domain of at least two labels: "bo@example" is still being typed.
  const size_t dot = domain.find('.');
  // As domains, ".com" and "com." fail here and "x.com" passes.
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  for (size_t pos = 0; pos < value.size();) {
    const char32_t c = util::next_code_point(value, pos);
    if (util::is_white_space(c) || c == '"' || c == '<' || c == '>' || c == ',') return false;
  }
  return true;
}

}  // namespace query
