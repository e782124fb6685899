/*
 * Works out the scheme and host an address leads to, and accepts them only when two readings
 * agree. parse_origin reads the address by the lenient rules browsers use, curl_origin asks
 * libcurl, and agreed_origin compares the two. Both pass their host through parse_host, which
 * brings names, IPv4 and IPv6 to one spelling; without that, equal hosts could differ as text.
 * Failures travel up as an empty optional.
 */
#include "ai/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ai {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// Gives -1 for anything but a hex digit. ipv4_number uses it for decimal and octal too, by
// comparing the result with the radix.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// These schemes go through the host parsing in parse_origin, except "file", which returns before
// it.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Decodes in a single pass: "%2541" becomes "%41", not "A". Malformed escapes stay as they are,
// and parse_host then refuses the "%" left over in either case.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Takes an unsigned char so that bytes from 0x80 up aren't negative, which would put them under
// the 0x20 test.
bool forbidden_in_domain(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
  }
  return false;
}

// One IPv4 part: decimal, octal after a "0", hex after "0x"; none when invalid.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x10" is 16, "010" is 8, and "08" is invalid. A lone "0" is decimal because a prefix needs
  // two characters.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here, and it counts as zero.
  if (part.empty()) return 0;
  uint64_t v = 0;
  for (char c : part) {
    int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    v = v * radix + d;
    // Stopping here also keeps v from overflowing: it is at most about 2^40 before the next
    // multiplication. parse_ipv4 refuses so large a value.
    if (v > 0xffffffffULL * 256) return v;  // too large whatever follows
  }
  return v;
}

// Returns at least one part, so callers may use back() freely. Empty parts are kept: "a." gives
// "a" and "".
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The last label is a number (all digits, or "0x" and hex digits).
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number. An empty host doesn't.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), [](char c) { return hex_value(c) >= 0; });
  return false;
}

// Accepts one to four parts and writes four decimal ones. An empty part in the middle, as in
// "1..2", fails in ipv4_number.
std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all the bytes the others leave. "127.1" has two parts, so the last must be
  // below 2^24.
  const uint64_t last_limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  uint64_t address = numbers.back();
  // For "127.1" this adds 127 << 24 to 1, which prints as 127.0.0.1.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Takes the address without its brackets and returns it with them, in lower case with the longest
// zero run shortened. index is the next piece to fill; compress is the index just after the "::",
// or -1 while there is none.
std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> pieces{};
  int index = 0;
  int compress = -1;
  size_t p = 0;
  // A leading colon is valid only as part of "::", which takes up one piece itself.
  if (p < in.size() && in[p] == ':') {
    if (in.size() < 2 || in[1] != ':') return std::nullopt;
    p += 2;
    compress = ++index;
  }
  while (p < in.size()) {
    if (index == 8) return std::nullopt;
    if (in[p] == ':') {
      // A second "::" would leave the length of both gaps open.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Reads at most four digits; a fifth is neither ":" nor "." and fails below.
    while (length < 4 && p < in.size() && hex_value(in[p]) >= 0) {
      value = value * 16 + unsigned(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (p < in.size() && in[p] == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // Goes back over the digits just read as hex, since they have to be read again as decimal.
      // Two pieces must still be free for the address.
      p -= length;
      if (index > 6) return std::nullopt;
      int seen = 0;
      while (p < in.size()) {
        int part = -1;
        if (seen > 0) {
          if (in[p] == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (p >= in.size() || !is_digit(in[p])) return std::nullopt;
        while (p < in.size() && is_digit(in[p])) {
          int d = in[p] - '0';
          // -1 means no digit yet. A digit after a leading 0 is refused, so "01" fails while "0"
          // passes.
          if (part == -1)
            part = d;
          else if (part == 0)
            return std::nullopt;
          else
            part = part * 10 + d;
          if (part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one piece: 192 and 168 make 0xc0a8. That is why index moves on
        // only after the second and fourth part.
        pieces[size_t(index)] = uint16_t(pieces[size_t(index)] * 0x100 + part);
        ++seen;
        if (seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (p < in.size() && in[p] == ':') {
      ++p;
      // A single colon at the end, as in "1:", is invalid.
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    pieces[size_t(index++)] = uint16_t(value);
  }
  if (compress != -1) {
    // Moves the pieces after the "::" to the end and leaves zeros in the gap. For "::1", compress
    // is 1 and index is 2, so one swap takes piece 1 to piece 7.
    int swaps = index - compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[size_t(index)], pieces[size_t(compress + swaps - 1)]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return std::nullopt;
  }
  // The longest run of two or more zero pieces, the first of equals.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[size_t(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[size_t(j)] == 0) ++j;
    // The strict comparison keeps the first of equal runs, and best_len starting at 1 leaves a
    // single zero piece written out.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[size_t(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // A piece before the run has already written its own colon, so one more completes "::". At
      // the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    uint16_t v = pieces[size_t(i)];
    // A do loop, so that a zero piece still gives "0".
    do {
      piece.insert(piece.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v);
    out += piece;
    if (i != 7) out += ":";
  }
  return out + "]";
}

std::optional<std::string> parse_host(std::string_view raw) {
  if (!raw.empty() && raw.front() == '[') {
    if (raw.size() < 2 || raw.back() != ']') return std::nullopt;
    return parse_ipv6(raw.substr(1, raw.size() - 2));
  }
  // Decoding comes before the check, so an encoded "/" or "@" is refused like a plain one.
  std::string host = percent_decode(raw);
  for (char& c : host) {
    if (forbidden_in_domain(static_cast<unsigned char>(c))) return std::nullopt;
    c = lower(c);
  }
  if (host.empty()) return std::nullopt;
  if (ends_in_number(host)) return parse_ipv4(host);
  return host;
}

}  // namespace

std::optional<UrlOrigin> parse_origin(std::string_view url) {
  // Leading and trailing controls and blanks go; tabs and line breaks
  // anywhere are dropped.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string text;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') text += c;

  // A scheme is required: a letter, then letters, digits, "+", "-" or ".", up to a colon.
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  size_t colon = 1;
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) ||
                                 text[colon] == '+' || text[colon] == '-' || text[colon] == '.'))
    ++colon;
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  UrlOrigin origin;
  for (size_t i = 0; i < colon; ++i) origin.scheme += lower(text[i]);
  std::string_view rest = std::string_view(text).substr(colon + 1);
  // Other schemes and "file" succeed with only the scheme set, so callers can't take a result to
  // mean there is a host.
  if (!is_special(origin.scheme) || origin.scheme == "file") return origin;

  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  // A backslash ends the authority just as a slash does.
  size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // Brackets are handled first because the colons inside them don't start a port.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (size_t c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  // An empty port is allowed. The limit of five digits keeps stoul in range, and also refuses
  // longer forms with leading zeros, such as "000443".
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
  if (!port.empty() && std::stoul(std::string(port)) > 65535) return std::nullopt;
  auto parsed = parse_host(host);
  if (!parsed) return std::nullopt;
  // The port has been checked but isn't stored in the origin.
  origin.host = std::move(*parsed);
  return origin;
}

std::optional<UrlOrigin> curl_origin(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::nullopt;
  // The flags libcurl itself parses a transfer's address with.
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // Copies the part out and frees libcurl's string at once. A part that is absent gives none, and
  // without a scheme or host the whole reading fails.
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  UrlOrigin origin;
  for (char c : *scheme) origin.scheme += lower(c);
  // libcurl keeps the host's case and any number form; read the same way.
  auto serialised = parse_host(*host);
  if (!serialised) return std::nullopt;
  origin.host = std::move(*serialised);
  return origin;
}

// libcurl makes the connection, so an address the two readers take differently could be checked
// for one host and sent to another. Such an address gives none.
std::optional<UrlOrigin> agreed_origin(std::string_view url) {
  auto ours = parse_origin(url);
  if (!ours) return std::nullopt;
  auto theirs = curl_origin(url);
  if (!theirs || *theirs != *ours) return std::nullopt;
  return ours;
}

}  // namespace ai
