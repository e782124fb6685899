/*
 * Percent-encodes text for form values and path segments, and decodes a query back into name and
 * value pairs. Both encoders walk the bytes and share append_escaped but keep different ones: a
 * space is "+" in a form value and "%20" in a path. Decoding splits the query first and unescapes
 * each piece through form_decode afterwards.
 */
#include "graph/address.hpp"

#include "util/unicode.hpp"

namespace graph {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned, because a negative char would shift to an index outside kHex; 0xE9
// gives "%E9".
void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "%" without two hex digits after it stays as text, so "50%" and "%4x" come out unchanged.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Repair waits for the whole text, since one character can arrive as several escapes, as
  // "%C3%A9" does.
  return util::repair_utf8(out);
}

}  // namespace

std::string url_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '*' || c == '-' || c == '.' || c == '_';
    if (plain)
      out += char(c);
    else if (c == ' ')
      out += '+';
    else
      append_escaped(out, c);
  }
  return out;
}

std::string path_segment(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (c <= 0x20 || c >= 0x7f || c == '/' || c == '?' || c == '#' || c == '%')
      append_escaped(out, c);
    else
      out += char(c);
  }
  return out;
}

void parse_query_pairs(std::string_view query, std::map<std::string, std::string>& out) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    // The first "=" splits, so "a=b=c" gives "a" the value "b=c", and a lone "a" gets an empty
    // value.
    size_t eq = pair.find('=');
    std::string name = form_decode(pair.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    out[std::move(name)] = std::move(value);
  }
}

}  // namespace graph
