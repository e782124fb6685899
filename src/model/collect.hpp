// Per-item steps that turn the elements of a list into texts or records:
// list items as lines, composer line toggles, reply suggestions, rule values
// and the demo account's sample data. Each keeps the order of its input; an
// item's position n counts from 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/event.hpp"
#include "model/task.hpp"

namespace model {

// ---- List items ------------------------------------------------------------

// The line of the item at position n: two blanks per nesting level, the
// marker ("n+1." when ordered, "-" otherwise), one blank, the text.
std::string list_item_line(size_t n, size_t level, bool ordered, std::string_view text);

// One line per item; level_of and text_of read an item.
template <class Item, class LevelOf, class TextOf>
std::vector<std::string> list_item_lines(const std::vector<Item>& items, bool ordered,
                                         LevelOf level_of, TextOf text_of) {
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (size_t n = 0; n < items.size(); ++n)
    lines.push_back(
        list_item_line(n, static_cast<size_t>(level_of(items[n])), ordered, text_of(items[n])));
  return lines;
}

// The texts of a run of spans (anything with a text `text`) joined with
// nothing between them.
template <class Span>
std::string join_span_texts(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

// Plain-text lines of a document list block's items (each with `level` and
// `spans`).
template <class Item>
std::vector<std::string> list_item_text(const std::vector<Item>& items, bool ordered) {
  return list_item_lines(
      items, ordered, [](const Item& i) { return i.level; },
      [](const Item& i) { return join_span_texts(i.spans); });
}

// Markdown lines of the same items; markdown_of writes one item's spans as
// Markdown (the MCP server's inline writer).
template <class Item, class MarkdownOf>
std::vector<std::string> list_item_markdown(const std::vector<Item>& items, bool ordered,
                                            MarkdownOf markdown_of) {
  return list_item_lines(
      items, ordered, [](const Item& i) { return i.level; },
      [&](const Item& i) { return markdown_of(i.spans); });
}

// ---- Line clean-up -------------------------------------------------------

// Blanks (U+0020 only) trimmed where the lines of one run join: the end of
// the first, the start of the last, both ends of the others; a single line
// stays as it is.
std::vector<std::string> trim_line_joins(std::vector<std::string> lines);

// Each word without the characters ! ( ) , . ; ? at either end.
std::string trim_word_punctuation(std::string_view word);
std::vector<std::string> trim_word_punctuation(const std::vector<std::string>& words);

// ---- Composer toggles ----------------------------------------------------

// Quotes the selected lines with "> " (a blank line of a longer selection
// gets ">"), or with `remove` takes one "> " or ">" off each.
std::vector<std::string> toggle_quote_lines(const std::vector<std::string>& lines, bool remove,
                                            bool single_line);

// A line split into its indent, its list or heading marker (empty for none)
// and the rest; the composer's parser makes it.
struct LineParts {
  std::string indent;
  std::string marker;
  std::string rest;
};
using ParseListMarker = std::function<LineParts(std::string_view line)>;

// What toggle_list_lines turns lines into: a bullet list, a numbered list,
// or a heading of `level` (level 0 is normal text).
struct LineFormat {
  enum class Kind { Bullet, Numbered, Heading };
  Kind kind = Kind::Heading;
  int level = 0;
};

// Each selected line re-marked for the format; `counter` numbers the lines
// that get a marker (the caller starts it at 0, so lists start at 1, and
// blank lines of a longer selection take no number).
std::vector<std::string> toggle_list_lines(const std::vector<std::string>& lines, LineFormat format,
                                           bool remove, bool single_line, int& counter,
                                           const ParseListMarker& parse_marker);

// ---- Assistant and rules -------------------------------------------------

// The first three answer texts that are not empty once trimmed of white space.
std::vector<std::string> take_reply_suggestions(const std::vector<std::string>& texts);

// The values of one Microsoft Graph rule condition as JSON strings; for the
// "categories" condition each text is first expanded by expand_category
// (a prefix of a preset category name becomes the full name).
std::vector<nlohmann::json> rule_predicate_values(
    const std::vector<std::string>& texts, std::string_view condition,
    const std::function<std::string(std::string_view)>& expand_category);

// ---- Demo account --------------------------------------------------------

// One task per title: "demo-{mailbox}-t{n}" in list "tasks"; due at base +
// (n - 2) days except every third (n % 3 == 2); the fourth High, the sixth
// completed.
std::vector<Task> demo_task(const std::vector<std::string>& titles, int64_t mailbox_id,
                            int64_t base_time);

struct DemoPerson {
  std::string name;
  std::string local_part;
  std::string domain;
  std::string job_title;
};

// One contact per person: "demo-{mailbox}-c{n}", the address, the company
// from the domain's first label, and a 555 phone number.
std::vector<Contact> demo_contact(const std::vector<DemoPerson>& people, int64_t mailbox_id);

// One master category (any record with texts `id`, `name` and `color`) per
// (name, colour) pair, with id "demo-cat-{n}".
template <class Category>
std::vector<Category> demo_category(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<Category> out;
  out.reserve(pairs.size());
  for (size_t n = 0; n < pairs.size(); ++n) {
    Category c{};
    c.id = "demo-cat-" + std::to_string(n);
    c.name = pairs[n].first;
    c.color = pairs[n].second;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace model
