#include "ews/xml.hpp"

#include <chrono>

#include <date/date.h>

#include "util/rfc3339.hpp"
#include "util/unicode.hpp"

namespace ews {

Escaped xml_escape(std::string_view text) {
  std::string valid;
  if (!util::is_valid_utf8(text)) {
    valid = util::repair_utf8(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return Escaped(std::move(out));
}

Markup fill(std::string_view tmpl, std::initializer_list<Piece> pieces) {
  std::string out;
  auto next = pieces.begin();
  size_t at = 0;
  while (true) {
    size_t hole = tmpl.find("{}", at);
    if (hole == std::string_view::npos || next == pieces.end()) {
      out.append(tmpl.substr(at));
      break;
    }
    out.append(tmpl.substr(at, hole - at));
    out.append(next->text());
    ++next;
    at = hole + 2;
  }
  return Markup(std::move(out));
}

std::string_view local_name(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* local = name;
  const char* at = name;
  for (; *at; ++at)
    if (*at == ':') local = at + 1;
  return std::string_view(local, size_t(at - local));
}

namespace {

// pugixml never expands an entity it doesn't know; a doctype is kept as a
// node so that it can be refused.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

bool without_doctype(const pugi::xml_document& doc) {
  for (auto child : doc.children())
    if (child.type() == pugi::node_doctype) return false;
  return true;
}

}  // namespace

bool parse_reply(pugi::xml_document& doc, std::string_view text) {
  return doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8) &&
         without_doctype(doc);
}

bool parse_reply_in_place(pugi::xml_document& doc, std::string& text) {
  return doc.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8) &&
         without_doctype(doc);
}

pugi::xml_node find_descendant(const pugi::xml_node& node, std::string_view name) {
  pugi::xml_node found;
  for_each_element(node, [&](const pugi::xml_node& e) {
    if (local_name(e) != name) return true;
    found = e;
    return false;
  });
  return found;
}

std::string_view own_text(const pugi::xml_node& node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    auto type = child.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) return child.value();
  }
  return {};
}

std::string_view trimmed(std::string_view text) {
  auto plain = [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte < 0x80;
  };
  if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
  return util::trim_white_space(text);
}

std::string child_text(const pugi::xml_node& node, std::string_view name) {
  auto found = find_descendant(node, name);
  if (!found) return {};
  return std::string(trimmed(own_text(found)));
}

std::string format_time(int64_t unix_seconds) {
  // date's years run from -32767 to 32767.
  constexpr int64_t kLimit = 32767LL * 366 * 86400;
  if (unix_seconds < -kLimit || unix_seconds > kLimit) unix_seconds = 0;
  date::sys_seconds at{std::chrono::seconds(unix_seconds)};
  auto day = date::floor<date::days>(at);
  date::year_month_day ymd(day);
  if (int(ymd.year()) < 0 || int(ymd.year()) > 9999) return "1970-01-01T00:00:00Z";
  return date::format("%Y-%m-%dT%H:%M:%SZ", at);
}

std::optional<int64_t> parse_time(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  if (auto t = util::parse_rfc3339(text)) return t;
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  return util::parse_zoneless_utc(text);
}

}  // namespace ews
