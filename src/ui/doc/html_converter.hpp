// The converter's state while it walks an element tree. Private to the HTML
// conversion: the table readers make converters of their own for cells.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/doc/html.hpp"

namespace ui::doc::detail {

// What one conversion shares between the converters it makes for quotes and
// table cells: facts about subtrees computed once, and the table decisions
// already taken, so that nested layout tables are judged once each instead
// of once per enclosing attempt.
struct ConvertContext {
  struct Facts {
    // Structural, over every element below.
    bool has_table = false;
    bool has_th = false;
    bool has_block_content = false;  // ul, ol, pre, table or blockquote
    // Over what a converter would read (dropped subtrees left out): a lower
    // bound of the characters the content turns into, and whether it can
    // produce any block at all.
    uint64_t text_floor = 0;
    bool may_produce = false;
  };
  std::unordered_map<const HtmlNode*, Facts> facts;
  bool facts_ready = false;
  const HtmlNode* root = nullptr;

  std::unordered_map<const HtmlNode*, std::optional<Table>> data_tables;
  std::unordered_map<const HtmlNode*,
                     std::vector<std::pair<InlineState, std::optional<Columns>>>>
      layouts;

  const Facts& facts_of(const HtmlNode& element);
  void compute_facts(const HtmlNode& root);
};

class HtmlConverter {
 public:
  explicit HtmlConverter(ConvertContext& ctx) : ctx_(ctx) {}

  std::optional<size_t> signature_index;
  std::vector<Block> blocks;
  std::vector<Block> history;
  std::vector<Span> run;
  InlineState state;
  uint64_t content_count = 0;
  size_t non_rule_blocks = 0;  // blocks holding something other than a Rule
  uint32_t inline_depth = 0;
  bool in_history = false;
  bool nested = false;

  void html_text(std::string_view text);
  void push_text(std::string_view text);
  void line_break();
  void end_line();
  void flush_paragraph();
  void push_block(Block block);
  void convert_children(const HtmlNode& element);
  void html_open_element(const HtmlNode& element);
  void collect_list_items(const HtmlNode& list, uint8_t depth, std::vector<ListItem>& items);

  Document finish(const HtmlNode& root);

  ConvertContext& context() { return ctx_; }

 private:
  void apply_style(const HtmlNode& element);
  void handle_element(const HtmlNode& element, bool history_marker);
  void handle_image(const HtmlNode& element);
  void handle_table(const HtmlNode& element);
  bool run_has_text() const;
  void close_item(uint8_t depth, std::vector<ListItem>& items);

  ConvertContext& ctx_;
};

// A data table, or none (judged once per element).
const std::optional<Table>& html_table(const HtmlNode& table, ConvertContext& ctx);
// Side-by-side columns, or none (judged once per element and inline state).
std::optional<Columns> html_layout_table(const HtmlNode& table, const InlineState& state,
                                         ConvertContext& ctx);

// True when html_open_element drops the element with its subtree.
bool is_dropped(const HtmlNode& element);

}  // namespace ui::doc::detail
