// The small XML pieces every EWS request builder and reply reader shares.
//
// Request bodies are fixed templates with values put in. A value reaches a
// template only as an Escaped, which only xml_escape makes, so every text
// from a record is escaped exactly once; keywords, field URIs and
// format_time output go in through keyword() as they are.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace ews {

class Escaped {
 public:
  const std::string& text() const { return text_; }

 private:
  explicit Escaped(std::string text) : text_(std::move(text)) {}
  friend Escaped xml_escape(std::string_view text);
  std::string text_;
};

// The five special characters as entities, control characters other than
// tab, line feed and carriage return dropped, invalid UTF-8 as U+FFFD.
Escaped xml_escape(std::string_view text);

// Markup built from a template: a finished piece that may go into another
// template unchanged.
class Markup {
 public:
  Markup() = default;
  const std::string& text() const { return text_; }
  Markup& operator+=(const Markup& more) {
    text_ += more.text_;
    return *this;
  }
  bool empty() const { return text_.empty(); }

 private:
  explicit Markup(std::string text) : text_(std::move(text)) {}
  friend class Piece;
  friend Markup fill(std::string_view tmpl, std::initializer_list<class Piece> pieces);
  std::string text_;
};

// One value of a template.
class Piece {
 public:
  Piece(const Escaped& value) : text_(value.text()) {}  // NOLINT: the usual way in
  Piece(const Markup& built) : text_(built.text()) {}   // NOLINT
  static Piece keyword(std::string_view text) { return Piece(text); }
  std::string_view text() const { return text_; }

 private:
  explicit Piece(std::string_view text) : text_(text) {}
  std::string_view text_;
};

inline Piece keyword(std::string_view text) { return Piece::keyword(text); }

// The template with each "{}" replaced by the next piece, in order.
Markup fill(std::string_view tmpl, std::initializer_list<Piece> pieces);

// The element name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node);

// Parses a reply: entities beyond the predefined ones stay unexpanded, and a
// document with a document type declaration is refused.
bool parse_reply(pugi::xml_document& doc, std::string_view text);
// The same over the text's own bytes, which the document then points into
// (and changes): for a reply only its readers need.
bool parse_reply_in_place(pugi::xml_document& doc, std::string& text);

// Calls visit for every element below node in document order, without
// recursion (a reply may nest as deep as it likes); visit answers false to
// stop.
template <class Visit>
void for_each_element(const pugi::xml_node& node, Visit&& visit) {
  // pugixml's own walk is iterative and runs inside the library, one call
  // per node rather than several.
  struct Walker final : pugi::xml_tree_walker {
    explicit Walker(Visit& v) : visit(v) {}
    bool for_each(pugi::xml_node& at) override {
      return at.type() != pugi::node_element || visit(static_cast<const pugi::xml_node&>(at));
    }
    Visit& visit;
  } walker(visit);
  pugi::xml_node(node).traverse(walker);
}

// The first element below node, at any depth, with that local name.
pugi::xml_node find_descendant(const pugi::xml_node& node, std::string_view name);

// The trimmed first text of find_descendant(node, name); empty when missing.
std::string child_text(const pugi::xml_node& node, std::string_view name);

// The first text content of an element, untrimmed.
std::string_view own_text(const pugi::xml_node& node);

// util::trim_white_space, without decoding when both ends are plain ASCII
// (almost every value of a reply).
std::string_view trimmed(std::string_view text);

// UTC "%Y-%m-%dT%H:%M:%SZ"; a time outside the date range gives second 0.
std::string format_time(int64_t unix_seconds);

// RFC 3339 with any offset, else the zone-less form read as UTC; whole
// seconds. Nothing for empty or unreadable text.
std::optional<int64_t> parse_time(std::string_view text);

}  // namespace ews
