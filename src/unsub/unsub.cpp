/*
 * Finds the ways a message offers to unsubscribe, in its list headers or in its HTML body. The
 * header reader cuts the field at commas, sorts the entries by scheme and keeps the first of each
 * kind; a mail entry's subject is decoded and then flattened to one line, in that order. The body
 * reader searches a lower-case copy but cuts addresses from the original, so both must have the
 * same byte offsets. Unusable input gives empty results, not errors.
 */
#include "unsub/unsub.hpp"

#include <algorithm>
#include <array>

#include "util/unicode.hpp"

namespace unsub {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The subject goes into a mail we send: line breaks and other control
// characters in it would become header lines of their own, so each becomes a
// space.
std::string single_line(std::string text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t at = i;
    char32_t c = util::next_code_point(text, i);
    // Tested by code point, since U+0085 and U+2028 take several bytes in UTF-8. A CR LF pair
    // becomes two spaces.
    bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (control) out.push_back(' ');
    else out.append(text, at, i - at);
  }
  return out;
}

}  // namespace

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // For "%4A" this is 4 * 16 + 10 = 74, the letter J. A broken escape, as in "50%" or "%zz",
      // is kept as written by the branch below.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Repaired only once all bytes are there: "%C3%A9" is one character whose halves are invalid on
  // their own.
  return util::repair_utf8(bytes);
}

UnsubscribeInfo parse_list_unsubscribe(std::string_view list_unsubscribe,
                                       std::string_view list_unsubscribe_post) {
  UnsubscribeInfo info;
  bool one_click =
      util::ascii_lower(list_unsubscribe_post).find("list-unsubscribe=one-click") != std::string::npos;
  size_t pos = 0;
  // The last piece sets pos to size + 1, which ends the loop; an empty header makes one pass with
  // an empty piece.
  while (pos <= list_unsubscribe.size()) {
    size_t comma = list_unsubscribe.find(',', pos);
    if (comma == std::string_view::npos) comma = list_unsubscribe.size();
    std::string_view piece = util::trim_white_space(list_unsubscribe.substr(pos, comma - pos));
    pos = comma + 1;
    while (piece.starts_with('<')) piece.remove_prefix(1);
    while (piece.ends_with('>')) piece.remove_suffix(1);
    piece = util::trim_white_space(piece);
    if (piece.empty()) continue;
    std::string lower = util::ascii_lower(piece);
    if (lower.starts_with("https://")) {
      // One https entry can fill both fields. An http entry ahead of it keeps web_url, where the
      // first of either scheme wins.
      if (one_click && !info.one_click_url) info.one_click_url = std::string(piece);
      if (!info.web_url) info.web_url = std::string(piece);
    } else if (lower.starts_with("http://")) {
      if (!info.web_url) info.web_url = std::string(piece);
    } else if (lower.starts_with("mailto:") && !info.mailto) {
      std::string_view rest = piece.substr(7);
      size_t q = rest.find('?');
      std::string_view address = rest.substr(0, q);
      // Skipping here leaves mailto unset, so a later mail entry can still fill it.
      if (address.find('@') == std::string_view::npos) continue;
      std::optional<std::string> subject;
      if (q != std::string_view::npos) {
        std::string_view query = rest.substr(q + 1);
        size_t p = 0;
        // The first subject wins: "body=x&Subject=Stop+now" gives "Stop now". A bare "subject" or
        // "subject=" sets an empty one, which the default below doesn't replace.
        while (p <= query.size() && !subject) {
          size_t amp = query.find('&', p);
          if (amp == std::string_view::npos) amp = query.size();
          std::string_view pair = query.substr(p, amp - p);
          p = amp + 1;
          if (pair.empty()) continue;
          size_t eq = pair.find('=');
          std::string name = form_decode(pair.substr(0, eq));
          if (util::ascii_iequals(name, "subject")) {
            subject = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
          }
        }
      }
      // Flattened after decoding, because "%0D%0A" turns into a line break only then.
      info.mailto = MailtoOffer{std::string(address), single_line(subject.value_or("unsubscribe"))};
    }
  }
  return info;
}

std::optional<std::string> find_unsubscribe_link(std::string_view html) {
  static constexpr std::array<std::string_view, 6> kWords = {
      "unsubscribe", "opt out", "opt-out", "optout", "email preferences", "manage preferences"};
  std::string lower = util::ascii_lower(html);
  std::optional<std::string> result;
  size_t search = 0;
  while (true) {
    size_t open = lower.find("<a", search);
    if (open == std::string::npos) return result;
    size_t close = lower.find('>', open);
    if (close == std::string::npos) return result;
    std::string_view tag = html.substr(open, close - open);
    std::string_view lower_tag = std::string_view(lower).substr(open, close - open);
    size_t end = lower.find("</a", close);
    if (end == std::string::npos) end = lower.size();
    // Raw markup from the tag's '>' on, so words inside nested tags count too, such as an image's
    // alt text.
    std::string_view text = std::string_view(lower).substr(close, end - close);
    search = std::max(end, open + 2);

    size_t href = lower_tag.find("href=");
    if (href == std::string_view::npos) continue;
    size_t v = href + 5;
    std::string value;
    if (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) {
      size_t q = tag.find(tag[v], v + 1);
      value.assign(tag.substr(v + 1, (q == std::string_view::npos ? tag.size() : q) - v - 1));
    } else {
      size_t e = v;
      while (e < tag.size()) {
        size_t next = e;
        if (util::is_white_space(util::next_code_point(tag, next))) break;
        e = next;
      }
      value.assign(tag.substr(v, e - v));
    }
    // Stepping past the new "&" decodes one level only: "&amp;amp;" becomes "&amp;".
    size_t amp = 0;
    while ((amp = value.find("&amp;", amp)) != std::string::npos) value.replace(amp, 5, "&"), ++amp;
    if (!value.starts_with("https://") && !value.starts_with("http://")) continue;
    std::string lower_value = util::ascii_lower(value);
    bool matches = false;
    for (auto word : kWords) {
      // Addresses are searched for the words without blanks: "opt out" is looked for as "optout".
      std::string joined;
      for (char c : word) {
        if (c != ' ') joined.push_back(c);
      }
      if (text.find(word) != std::string_view::npos || lower_value.find(joined) != std::string::npos) {
        matches = true;
        break;
      }
    }
    if (matches) result = std::move(value);
  }
}

}  // namespace unsub
