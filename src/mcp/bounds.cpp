// Keeping a tool result small enough for an agent's host to take: the cache
// is written by mail servers and other people's mail, so one hostile row can
// hold megabytes in a subject or thousands of recipients. When the written
// result would pass the bound, the longest texts and then the longest lists
// are cut, each cut text ends with a marker and every object that lost
// something says "truncated": true, as does the result itself.
#include <algorithm>
#include <cstdint>

#include "mcp/json_text.hpp"
#include "mcp/tools.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

// What a cut text ends with: the marker get_message puts after a cut body.
constexpr std::string_view kCutMarker = "\u2026[truncated]";

// Texts are cut to the largest power of two of written bytes, 64 to 256 KiB,
// under which the result fits; only when even 64 is too many are lists cut
// as well, to the largest power of two of items that fits, first the lists
// inside the result's items and then the result's own. Nothing is cut to
// less than half of what would have fitted.
constexpr size_t kLargestTextCut = 262144;
constexpr size_t kSmallestTextCut = 64;
constexpr size_t kLargestListCut = 4096;

// The fixed part of a tool result around its text and structured copies:
// {"content":[{"text":"","type":"text"}],"structuredContent":}
constexpr size_t kResultFrame = 64;

// Bytes a code point takes inside a compact JSON string.
size_t escaped_size(char32_t c, size_t raw_bytes) {
  if (c == '"' || c == '\\') return 2;
  if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (c < 0x20) return 6;
  // An ill-formed sequence is written as U+FFFD.
  if (c == 0xFFFD) return 3;
  return raw_bytes;
}

// The head of text whose written form takes at most cap bytes, with the
// marker; nothing when all of it fits.
std::optional<std::string> cut_text(const std::string& text, size_t cap) {
  // No byte takes more than six when written.
  if (text.size() <= cap / 6) return std::nullopt;
  size_t pos = 0;
  size_t written = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = util::next_code_point(text, pos);
    written += escaped_size(c, pos - start);
    if (written > cap) {
      std::string head = text.substr(0, start);
      head += kCutMarker;
      return head;
    }
  }
  return std::nullopt;
}

struct Caps {
  size_t text_bytes = SIZE_MAX;
  // Lists that are members of the result itself (the messages of a page)
  // are cut only after those inside them.
  size_t outer_items = SIZE_MAX;
  size_t inner_items = SIZE_MAX;
};

// A copy of v within the caps. A cut text or list sets cut_here, which the
// nearest enclosing object turns into its "truncated" member; cut_any is set
// for a cut anywhere.
Json within(const Json& v, const Caps& caps, int depth, bool& cut_here, bool& cut_any) {
  if (v.is_string()) {
    if (auto head = cut_text(v.get_ref<const std::string&>(), caps.text_bytes)) {
      cut_here = cut_any = true;
      return Json(std::move(*head));
    }
    return v;
  }
  if (v.is_array()) {
    Json out = Json::array();
    size_t kept = std::min(v.size(), depth <= 1 ? caps.outer_items : caps.inner_items);
    if (kept < v.size()) cut_here = cut_any = true;
    for (size_t i = 0; i < kept; ++i)
      out.push_back(within(v[i], caps, depth + 1, cut_here, cut_any));
    return out;
  }
  if (v.is_object()) {
    Json out = Json::object();
    bool cut_member = false;
    for (auto it = v.begin(); it != v.end(); ++it)
      out[it.key()] = within(it.value(), caps, depth + 1, cut_member, cut_any);
    if (cut_member) out["truncated"] = true;
    return out;
  }
  return v;
}

// The most a text can take written and the longest lists, so that caps
// none of them reach aren't tried.
struct Longest {
  size_t text = 0;
  size_t outer_list = 0;
  size_t inner_list = 0;
};

void measure(const Json& v, int depth, Longest& longest) {
  if (v.is_string()) {
    longest.text = std::max(longest.text, v.get_ref<const std::string&>().size() * 6);
  } else if (v.is_array() || v.is_object()) {
    if (v.is_array()) {
      size_t& list = depth <= 1 ? longest.outer_list : longest.inner_list;
      list = std::max(list, v.size());
    }
    for (const auto& item : v) measure(item, depth + 1, longest);
  }
}

Json within(const Json& structured, const Caps& caps) {
  bool cut_here = false;
  bool cut_any = false;
  Json out = within(structured, caps, 0, cut_here, cut_any);
  if (cut_any && out.is_object()) out["truncated"] = true;
  return out;
}

}  // namespace

std::string answer_text(const Json& structured) {
  try {
    return json_text(structured, 2);
  } catch (...) {
    return std::string();
  }
}

size_t answer_bytes(std::string_view text) {
  // The compact structured copy is never longer than the indented text,
  // which is valid UTF-8: only ASCII bytes are escaped.
  size_t escaped = 0;
  for (char c : text) escaped += escaped_size(static_cast<unsigned char>(c), 1);
  return kResultFrame + text.size() + escaped;
}

std::string fit_answer(Json& structured, size_t max_bytes) {
  std::string text = answer_text(structured);
  if (answer_bytes(text) <= max_bytes) return text;
  Longest longest;
  measure(structured, 0, longest);
  const Json whole = std::move(structured);
  // Cuts whole into structured and text; whether that fits.
  auto cut_to = [&](const Caps& caps) {
    structured = within(whole, caps);
    text = answer_text(structured);
    return answer_bytes(text) <= max_bytes;
  };
  // Each try copies everything, so the text caps are searched by halves.
  if (longest.text > kSmallestTextCut && cut_to(Caps{kSmallestTextCut, SIZE_MAX, SIZE_MAX})) {
    size_t lo = 0;  // the exponent over kSmallestTextCut that fits
    size_t hi = 1;  // one that doesn't, or that cuts nothing
    while ((kSmallestTextCut << hi) < std::min(longest.text, kLargestTextCut * 2)) ++hi;
    Json best = structured;
    std::string best_text = text;
    while (hi - lo > 1) {
      size_t mid = (lo + hi) / 2;
      if (cut_to(Caps{kSmallestTextCut << mid, SIZE_MAX, SIZE_MAX})) {
        lo = mid;
        best = std::move(structured);
        best_text = std::move(text);
      } else {
        hi = mid;
      }
    }
    structured = std::move(best);
    return best_text;
  }
  for (size_t items = kLargestListCut; longest.inner_list > 0; items /= 2) {
    if (items >= longest.inner_list && items > 0) continue;
    if (cut_to(Caps{kSmallestTextCut, SIZE_MAX, items})) return text;
    if (items == 0) break;
  }
  for (size_t items = kLargestListCut;; items /= 2) {
    if (items >= longest.outer_list && items > 0) continue;
    if (cut_to(Caps{kSmallestTextCut, items, 0}) || items == 0) return text;
  }
}

}  // namespace mcp
