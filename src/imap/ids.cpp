#include "imap/ids.hpp"

#include <charconv>
#include <vector>

#include "util/unicode.hpp"

namespace imap {

namespace {

// Splits at the first `count` colons; the last part is the rest. Fewer
// colons than asked gives no parts.
std::optional<std::vector<std::string_view>> split_colons(std::string_view text, int count) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    size_t at = text.find(':', start);
    if (at == std::string_view::npos) return std::nullopt;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with canonical padding: the unused bits of the last
// group must be zero, or the text is rejected.
std::optional<std::string> base64_decode_strict(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + k];
      if (c == '=') {
        if (i + 4 != in.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;  // data after padding
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t n =
        (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    if (pad == 2 && (n & 0xFFFF)) return std::nullopt;
    if (pad == 1 && (n & 0xFF)) return std::nullopt;
    out.push_back(char(n >> 16));
    if (pad < 2) out.push_back(char((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(char(n & 0xFF));
  }
  return out;
}

void flush_utf16_run(std::string& out, const std::vector<uint16_t>& units) {
  std::string bytes;
  for (uint16_t u : units) {
    bytes.push_back(char(u >> 8));
    bytes.push_back(char(u & 0xFF));
  }
  out.push_back('&');
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                 uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(n >> s) & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    out.push_back(kBase64[(n >> 18) & 63]);
    out.push_back(kBase64[(n >> 12) & 63]);
  } else if (rest == 2) {
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out.push_back(kBase64[(n >> 18) & 63]);
    out.push_back(kBase64[(n >> 12) & 63]);
    out.push_back(kBase64[(n >> 6) & 63]);
  }
  out.push_back('-');
}

}  // namespace

std::optional<uint32_t> parse_u32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string folder_id(int64_t mailbox_id, std::string_view folder) {
  return "imap:" + std::to_string(mailbox_id) + ":" + std::string(folder);
}

std::string message_id(int64_t mailbox_id, uint32_t uidvalidity, uint32_t uid,
                       std::string_view folder) {
  return "imap:" + std::to_string(mailbox_id) + ":" + std::to_string(uidvalidity) + ":" +
         std::to_string(uid) + ":" + std::string(folder);
}

std::string conversation_id(int64_t mailbox_id, std::string_view root_message_id) {
  return "imap:" + std::to_string(mailbox_id) + ":<" + std::string(root_message_id) + ">";
}

std::optional<MessageRef> parse_message_id(std::string_view id) {
  auto parts = split_colons(id, 4);
  if (!parts || (*parts)[0] != "imap") return std::nullopt;
  auto validity = parse_u32((*parts)[2]);
  auto uid = parse_u32((*parts)[3]);
  if (!validity || !uid) return std::nullopt;
  return MessageRef{*validity, *uid, std::string((*parts)[4])};
}

std::optional<std::string> parse_folder_id(std::string_view id) {
  auto parts = split_colons(id, 2);
  if (!parts || (*parts)[0] != "imap") return std::nullopt;
  return std::string((*parts)[2]);
}

std::optional<SplitFolderId> split_folder_id(std::string_view id) {
  auto parts = split_colons(id, 2);
  if (!parts || (*parts)[0] != "imap") return std::nullopt;
  std::string_view number = (*parts)[1];
  size_t digits_at = (!number.empty() && (number[0] == '+' || number[0] == '-')) ? 1 : 0;
  if (number.size() == digits_at) return std::nullopt;
  for (size_t i = digits_at; i < number.size(); ++i)
    if (number[i] < '0' || number[i] > '9') return std::nullopt;
  int64_t value = 0;
  // from_chars takes a minus sign but not a plus sign.
  std::string_view digits = number[0] == '+' ? number.substr(1) : number;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return SplitFolderId{value, decode_mailbox_name((*parts)[2])};
}

std::string tag_to_keyword(std::string_view tag) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "$Tag_";
  for (unsigned char c : tag) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('=');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> keyword_to_tag(std::string_view keyword) {
  constexpr std::string_view prefix = "$Tag_";
  if (keyword.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  std::string_view rest = keyword.substr(prefix.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '=' && i + 2 < rest.size()) {
      int hi = hex(rest[i + 1]), lo = hex(rest[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(rest[i]);
  }
  if (!util::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string encode_mailbox_name(std::string_view name) {
  std::string out;
  std::vector<uint16_t> run;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = name[i];
    if (c >= 0x20 && c <= 0x7E) {
      if (!run.empty()) {
        flush_utf16_run(out, run);
        run.clear();
      }
      out += c == '&' ? "&-" : std::string(1, char(c));
      ++i;
      continue;
    }
    uint32_t cp = util::next_code_point(name, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      run.push_back(uint16_t(0xD800 | (cp >> 10)));
      run.push_back(uint16_t(0xDC00 | (cp & 0x3FF)));
    } else {
      run.push_back(uint16_t(cp));
    }
  }
  if (!run.empty()) flush_utf16_run(out, run);
  return out;
}

std::string decode_mailbox_name(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    size_t amp = name.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(name.substr(i));
      break;
    }
    out.append(name.substr(i, amp - i));
    size_t dash = name.find('-', amp + 1);
    if (dash == std::string_view::npos) {
      // An "&" that never closes is kept with everything after it.
      out.append(name.substr(amp));
      break;
    }
    std::string run(name.substr(amp + 1, dash - amp - 1));
    i = dash + 1;
    if (run.empty()) {
      out.push_back('&');
      continue;
    }
    for (char& c : run)
      if (c == ',') c = '/';
    while (run.size() % 4) run.push_back('=');
    auto bytes = base64_decode_strict(run);
    if (!bytes) continue;  // not Base64: the run gives nothing
    std::vector<uint16_t> units;
    for (size_t k = 0; k + 1 < bytes->size(); k += 2)
      units.push_back(uint16_t((uint8_t((*bytes)[k]) << 8) | uint8_t((*bytes)[k + 1])));
    for (size_t k = 0; k < units.size(); ++k) {
      uint16_t u = units[k];
      if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
          units[k + 1] <= 0xDFFF) {
        util::append_utf8(
            out, 0x10000 + ((uint32_t(u - 0xD800) << 10) | uint32_t(units[k + 1] - 0xDC00)));
        ++k;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        util::append_utf8(out, 0xFFFD);
      } else {
        util::append_utf8(out, u);
      }
    }
  }
  return out;
}

}  // namespace imap
