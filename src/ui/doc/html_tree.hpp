// A small, forgiving HTML reader for mail bodies: one pass over the text into
// an element tree. It is deliberately not a browser parser: it knows
// comments, start and end tags with attributes, a few raw-text elements and a
// fixed list of character references, and repairs the usual unclosed
// paragraphs, list items, rows and cells. It never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::doc {

struct HtmlNode {
  enum class Kind { Element, Text };
  Kind kind = Kind::Element;
  std::string name;  // elements: ASCII lower case; "#root" for the root
  std::vector<std::pair<std::string, std::string>> attrs;  // source order
  std::vector<HtmlNode> children;
  std::string text;  // text nodes: decoded text

  HtmlNode() = default;
  HtmlNode(const HtmlNode&) = default;
  HtmlNode(HtmlNode&&) noexcept = default;
  HtmlNode& operator=(const HtmlNode&) = default;
  HtmlNode& operator=(HtmlNode&&) noexcept = default;
  ~HtmlNode();

  bool is_text() const { return kind == Kind::Text; }
  bool is_element() const { return kind == Kind::Element; }
  bool is(std::string_view element_name) const {
    return kind == Kind::Element && name == element_name;
  }
};

// Elements nested deeper than this below the root are not opened: their
// content joins the deepest open element. Keeps every later walk of the tree
// shallow whatever the input.
inline constexpr size_t kMaxHtmlDepth = 400;

HtmlNode parse_html_tree(std::string_view html);

// Replaces the character references the reader knows.
std::string decode_entities(std::string_view text);

// Value of the first attribute with exactly that (lower-case) name.
std::optional<std::string_view> attr(const HtmlNode& element, std::string_view name);

}  // namespace ui::doc
