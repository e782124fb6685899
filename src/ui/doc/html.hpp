// HTML mail to Document. The body is read into an element tree
// (html_tree.hpp) and walked once: what a reader never sees is dropped, the
// little formatting that matters for reading is kept, data tables and
// side-by-side layout tables are recognised, and the sender's signature and
// the quoted earlier messages are found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/doc/document.hpp"
#include "ui/doc/html_tree.hpp"

namespace ui::doc {

// Never fails: any input, HTML or not, gives a Document.
Document from_html(std::string_view html);

// The inline state in force where an element stands.
struct InlineState {
  std::optional<std::string> link;
  std::optional<float> size;
  std::optional<Rgb> color;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool operator==(const InlineState&) const = default;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The target a link may carry: none for an empty href, an in-page anchor or a
// script address. Anything else is kept as written; which schemes may be
// opened is decided where links are opened.
std::optional<std::string> link_target(std::string_view href);

// Value of one declaration of a style attribute (the first one wins).
std::optional<std::string> css_property(std::string_view style, std::string_view name);
std::optional<Rgb> parse_css_color(std::string_view text);
// A pixel length from an attribute or, failing that, the style.
std::optional<float> attr_px(const Attributes& attrs, std::string_view name);
// A "p" that mail editors mean as a plain line (MsoNormal, zero margins).
bool is_compact_paragraph(const Attributes& attrs);
// New size from a font-size value, given the size in force.
std::optional<float> css_font_size(std::string_view value, std::optional<float> base);

// Raw text of a preformatted element's content, appended to out.
void pre_text(const HtmlNode& element, std::string& out);
// Tidies a finished run of spans (trims lines and the ends of the run).
std::vector<Span> clean_spans(std::vector<Span> spans);
// The "tr" elements of a table, not descending into nested tables.
std::vector<const HtmlNode*> table_rows(const HtmlNode& table);
std::vector<bool> numeric_columns(const std::vector<std::vector<std::string>>& rows,
                                  size_t columns);
bool is_numeric_cell(std::string_view trimmed);

// The 28 element names that end the paragraph before and after themselves.
bool is_block_container(std::string_view name);

}  // namespace ui::doc
