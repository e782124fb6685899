// Attribute and style values of mail HTML: one declaration of a style, a
// colour, a pixel length, compact paragraphs and font sizes. Mail styles are
// mostly machine-written; these readers take the first plausible reading and
// give none for anything else.
#include <algorithm>
#include <algorithm>
#include <array>

#include "ui/doc/html.hpp"
#include "ui/doc/text_util.hpp"

namespace ui::doc {

using detail::iequals_ascii;
using detail::parse_f32;
using detail::trim;
using detail::trim_end_matches;

// The first declaration with this name wins and later ones are not read. Names are compared
// without regard to ASCII case. A name with nothing after its colon gives an empty string, not
// nullopt, so callers must cope with an empty value.
std::optional<std::string> css_property(std::string_view style, std::string_view name) {
  size_t pos = 0;
  while (pos <= style.size()) {
    size_t semi = style.find(';', pos);
    // The last piece needs no closing semicolon: it ends at style.size(), and pos then becomes
    // size + 1, which stops the loop.
    if (semi == std::string_view::npos) semi = style.size();
    std::string_view piece = style.substr(pos, semi - pos);
    pos = semi + 1;
    // Splitting at the first colon leaves later colons, as in a url() value, inside the value.
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    if (!iequals_ascii(trim(piece.substr(0, colon)), name)) continue;
    std::string_view value = trim(piece.substr(colon + 1));
    // The inner trim has already cut the end, so "red !important" becomes "red " and the outer
    // trim makes it "red".
    return std::string(trim(trim_end_matches(value, "!important")));
  }
  return std::nullopt;
}

namespace {

// Upper-case digits give -1, so the text must be lower-cased first, as parse_css_color does.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Names must be written in lower case, because they are compared with lower-cased text.
struct NamedColor {
  std::string_view name;
  Rgb rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"red", {255, 0, 0}},      {"gray", {128, 128, 128}},  {"grey", {128, 128, 128}},
    {"navy", {0, 0, 128}},     {"blue", {0, 0, 255}},      {"teal", {0, 128, 128}},
    {"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"green", {0, 128, 0}},
    {"maroon", {128, 0, 0}},   {"purple", {128, 0, 128}},  {"orange", {255, 165, 0}},
    {"windowtext", {0, 0, 0}},
};

// No picture or box in mail is wider than this; larger values (width="1e30")
// are clamped so every later integer conversion stays in range.
constexpr float kMaxPixelLength = 16384.0f;

// Zero, negative and unreadable lengths give nullopt, so a caller that gets a value can rely on 0
// < value <= 16384. "600px" and "600" both read as 600.
std::optional<float> read_px(std::string_view value) {
  auto v = parse_f32(trim(trim_end_matches(trim(value), "px")));
  if (v && *v > 0) return std::min(*v, kMaxPixelLength);
  return std::nullopt;
}

}  // namespace

std::optional<Rgb> parse_css_color(std::string_view text) {
  std::string s = detail::lower_ascii(trim(text));
  if (s.empty()) return std::nullopt;
  if (s[0] == '#') {
    // Counting stops at the first character that is no hex digit, so text after the colour is
    // ignored: "#ff0000 solid" still reads as red.
    size_t n = 1;
    while (n < s.size() && hex_digit(s[n]) >= 0) ++n;
    std::string_view digits = std::string_view(s).substr(1, n - 1);
    auto pair = [&](size_t i) {
      return static_cast<uint8_t>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1]));
    };
    // With eight digits the last two, the alpha, are dropped. Lengths other than 3, 6 and 8 give
    // nullopt.
    if (digits.size() == 6 || digits.size() == 8) return Rgb{pair(0), pair(2), pair(4)};
    if (digits.size() == 3) {
      // Multiplying by 17 doubles the digit: "f" gives 15 * 17 = 255, the same as "ff".
      auto twice = [&](size_t i) { return static_cast<uint8_t>(hex_digit(digits[i]) * 17); };
      return Rgb{twice(0), twice(1), twice(2)};
    }
    return std::nullopt;
  }
  std::string_view rest;
  bool functional = false;
  if (s.starts_with("rgba(")) {
    rest = std::string_view(s).substr(5), functional = true;
  } else if (s.starts_with("rgb(")) {
    rest = std::string_view(s).substr(4), functional = true;
  }
  if (functional) {
    rest = trim_end_matches(rest, ")");
    std::array<uint8_t, 3> rgb{};
    size_t found = 0;
    size_t pos = 0;
    // Only the first three comma-separated parts are read, so the alpha of rgba() is not looked at
    // and found cannot run past the array. An unreadable part uses up its turn, which leaves found
    // below 3 and rejects the colour.
    for (int part = 0; part < 3 && pos <= rest.size(); ++part) {
      size_t comma = rest.find(',', pos);
      if (comma == std::string_view::npos) comma = rest.size();
      auto v = parse_f32(trim(rest.substr(pos, comma - pos)));
      pos = comma + 1;
      if (!v) continue;
      // Clamping comes before the cast, since converting a float outside the range of uint8_t is
      // undefined. Fractions are cut off: 127.9 becomes 127.
      rgb[found++] = static_cast<uint8_t>(std::clamp(*v, 0.0f, 255.0f));
    }
    if (found < 3) return std::nullopt;
    return Rgb{rgb[0], rgb[1], rgb[2]};
  }
  for (const auto& c : kNamedColors) {
    if (c.name == s) return c.rgb;
  }
  return std::nullopt;
}

// The attribute is preferred to the style. If it is missing or read_px rejects it, as with
// width="0", the property of the same name in the first style attribute decides.
std::optional<float> attr_px(const Attributes& attrs, std::string_view name) {
  for (const auto& [k, v] : attrs) {
    if (k == name) {
      if (auto px = read_px(v)) return px;
      break;
    }
  }
  for (const auto& [k, v] : attrs) {
    if (k != "style") continue;
    auto value = css_property(v, name);
    // A percentage depends on the space around the element, which is not known here, so it counts
    // as no length.
    if (!value || value->ends_with('%')) return std::nullopt;
    return read_px(*value);
  }
  return std::nullopt;
}

// Either a class ending in "msonormal", in any letter case and with any prefix, or a zero margin
// in the style makes the paragraph compact.
bool is_compact_paragraph(const Attributes& attrs) {
  const std::string* cls = nullptr;
  const std::string* style = nullptr;
  for (const auto& [k, v] : attrs) {
    if (k == "class" && !cls) cls = &v;
    if (k == "style" && !style) style = &v;
  }
  if (cls) {
    for (auto token : detail::split_white(*cls)) {
      if (detail::lower_ascii(token).ends_with("msonormal")) return true;
    }
  }
  if (!style) return false;
  if (auto margin = css_property(*style, "margin")) {
    size_t tokens = 0;
    bool all_zero = true;
    for (auto token : detail::split_white(*margin)) {
      if (token == "!important") continue;
      ++tokens;
      // Units are stripped because zero is zero in each of them: "0cm 0cm 0pt" becomes three
      // zeros, while "0 0 10px" leaves a 10 and fails. A word such as "auto" is stripped to
      // nothing and cannot count as zero.
      while (!token.empty() && (token.back() == '%' || (token.back() >= 'a' && token.back() <= 'z') ||
                                (token.back() >= 'A' && token.back() <= 'Z'))) {
        token.remove_suffix(1);
      }
      auto v = parse_f32(token);
      if (!v || *v != 0.0f) all_zero = false;
    }
    // An empty margin value has no tokens and would otherwise pass as all zero.
    if (tokens > 0 && all_zero) return true;
  }
  if (auto top = css_property(*style, "margin-top")) {
    if (!top->empty() && (*top)[0] == '0') return true;
  }
  return false;
}

// The result is a factor where 1.0 stands for 11pt or 14.667px, so "22pt" gives 2.0. Units em, rem
// and % scale base_in, or 1.0 when there is none.
std::optional<float> css_font_size(std::string_view value, std::optional<float> base_in) {
  std::string v = detail::lower_ascii(trim(value));
  float base = base_in.value_or(1.0f);
  std::optional<float> computed;
  bool matched = false;
  auto number_before = [&](std::string_view suffix) -> std::optional<float> {
    if (!std::string_view(v).ends_with(suffix)) return std::nullopt;
    return parse_f32(trim(std::string_view(v).substr(0, v.size() - suffix.size())));
  };
  if (auto n = number_before("pt")) {
    matched = true, computed = *n / 11.0f;
  } else if (auto n = number_before("px")) {
    matched = true, computed = *n / 14.667f;
  } else if (auto n = number_before("em")) {
    // "1.5rem" also ends in "em" and so meets this test first. Both branches use the same formula,
    // so the order of the two does not change the result.
    matched = true, computed = base * *n;
  } else if (auto n = number_before("rem")) {
    matched = true, computed = base * *n;
  } else if (auto n = number_before("%")) {
    matched = true, computed = base * *n / 100.0f;
  }
  float size;
  if (matched) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!computed || !(*computed > 0)) return std::nullopt;
    size = *computed;
  } else {
    static constexpr std::pair<std::string_view, float> kKeywords[] = {
        {"xx-small", 0.6f}, {"x-small", 0.72f}, {"small", 0.85f}, {"smaller", 0.85f},
        {"medium", 1.0f},   {"large", 1.2f},    {"larger", 1.2f}, {"x-large", 1.5f},
        {"xx-large", 2.0f}};
    auto it = std::find_if(std::begin(kKeywords), std::end(kKeywords),
                           [&](const auto& k) { return k.first == v; });
    if (it == std::end(kKeywords)) return std::nullopt;
    size = it->second;
  }
  // Extreme sizes are pulled into range rather than refused: "48pt" is about 4.36 and becomes 2.4.
  return std::clamp(size, 0.6f, 2.4f);
}

}  // namespace ui::doc
