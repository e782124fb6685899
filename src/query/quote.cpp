/*
 * Tests whether a value can stand bare in query text and puts it in quotes when it can't;
 * write_value passes the same free_text to both steps, so the test and the quoting agree on
 * colons.
 */
#include "query/quote.hpp"

#include "util/unicode.hpp"

namespace query {

bool value_needs_quotes(std::string_view value, bool free_text) {
  if (value.empty() || value.front() == '-') return true;
  if (value == "OR" || value == "NOT" || value == "AND") return true;
  for (size_t at = 0; at < value.size();) {
    const char32_t c = util::next_code_point(value, at);
    if (util::is_white_space(c) || c == '(' || c == ')' || c == '|' || c == '"') return true;
    if (free_text && c == ':') return true;
  }
  return false;
}

std::string quote_value(std::string_view value, bool free_text) {
  std::string inner;
  for (char c : value) {
    if (c != '"') inner += c;
  }
  std::string out = "\"";
  // Looks at inner, not value: a"b:c as free text becomes " ab:c".
  if (free_text && inner.find(':') != std::string::npos) out += ' ';
  out += inner;
  out += '"';
  return out;
}

std::string write_value(std::string_view value, bool free_text) {
  if (!value_needs_quotes(value, free_text)) return std::string(value);
  return quote_value(value, free_text);
}

}  // namespace query
