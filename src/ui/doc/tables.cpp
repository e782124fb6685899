// What a table of mail HTML becomes: a data table, side-by-side columns, or
// ordinary content. Also the raw text of preformatted elements and the tidying
// of finished runs of spans.
//
// Mail layouts nest one-row tables deeply. A layout attempt converts the cells
// and may then be thrown away, so each table is judged once per inline state
// (memoised in the context), and facts about every subtree, computed in one
// pass, reject hopeless attempts before any cell is converted.
#include <algorithm>

#include "ui/doc/html_converter.hpp"
#include "regex/regex.hpp"
#include "ui/doc/text_util.hpp"
#include "ui/doc/writers.hpp"
#include "ui/mail/columns.hpp"
#include "util/unicode.hpp"

namespace ui::doc {

using regex::Regex;

using detail::has_non_space;
using detail::trim;

namespace {

bool is_pre_skipped(std::string_view n) {
  static constexpr std::string_view kNames[] = {"svg",    "map",    "head",     "meta",  "link",
                                                "style",  "title",  "script",   "object", "iframe",
                                                "select", "button", "noscript", "template"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// Walks the subtree below `top` in document order without recursion. `visit`
// gets each node and returns whether to enter an element.
template <typename Visit>
void walk(const HtmlNode& top, Visit&& visit) {
  // Each entry holds an element and the index of its next child. The top element itself is not
  // passed to visit.
  std::vector<std::pair<const HtmlNode*, size_t>> stack{{&top, 0}};
  while (!stack.empty()) {
    auto& [node, index] = stack.back();
    if (index >= node->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced through the reference before the push below. emplace_back may move the
    // stack's storage, so node and index must not be used after it.
    const HtmlNode& child = node->children[index++];
    if (visit(child) && child.is_element() && !child.children.empty()) {
      stack.emplace_back(&child, 0);
    }
  }
}

// Only direct children are taken, so cells of a table nested inside a cell do not mix with those
// of this row.
std::vector<const HtmlNode*> cells_of(const HtmlNode& row) {
  std::vector<const HtmlNode*> cells;
  for (const auto& c : row.children) {
    if (c.is("td") || c.is("th")) cells.push_back(&c);
  }
  return cells;
}

}  // namespace

// Text is appended to whatever out already holds, with its white space untouched.
void pre_text(const HtmlNode& element, std::string& out) {
  walk(element, [&](const HtmlNode& n) {
    if (n.is_text()) {
      out += n.text;
      return false;
    }
    if (n.name == "br") {
      out += "\n";
      return false;
    }
    if (is_pre_skipped(n.name)) return false;
    // A block starts on a new line unless the text is already at the start of one: "a<div>b" gives
    // "a\nb", and a leading div adds no empty line.
    if (is_block_container(n.name) && !out.empty() && out.back() != '\n') out += "\n";
    return true;
  });
}

// Works in two stages: first each span with line breaks is tidied by itself, then the run as a
// whole loses its blank ends. Blank spans between others stay, since they may hold the space
// between two words.
std::vector<Span> clean_spans(std::vector<Span> spans) {
  for (auto& span : spans) {
    std::string& t = span.text;
    if (t.find('\n') == std::string::npos) continue;
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (true) {
      size_t nl = t.find('\n', pos);
      lines.push_back(std::string_view(t).substr(pos, (nl == std::string::npos ? t.size() : nl) - pos));
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    std::string joined;
    // Spaces are cut only next to a line break inside the span. The start of the first line and
    // the end of the last are kept, because they may separate this span from its neighbour: " a \n
    // b " becomes " a\nb ".
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      if (i > 0) {
        while (line.starts_with(' ')) line.remove_prefix(1);
      }
      if (i + 1 < lines.size()) {
        while (line.ends_with(' ')) line.remove_suffix(1);
      }
      if (i) joined += '\n';
      joined += line;
    }
    // At most one empty line between lines.
    std::string squeezed;
    squeezed.reserve(joined.size());
    size_t newlines = 0;
    for (char c : joined) {
      // Two newlines in a row make one empty line; the third and later ones are dropped, so
      // "a\n\n\n\nb" becomes "a\n\nb".
      newlines = c == '\n' ? newlines + 1 : 0;
      if (newlines <= 2) squeezed.push_back(c);
    }
    // The views in lines point into t, so t may be replaced only now that joined and squeezed hold
    // their own copies.
    t = std::move(squeezed);
  }
  auto blank = [](const Span& s) { return !has_non_space(s.text); };
  size_t first = 0;
  while (first < spans.size() && blank(spans[first])) ++first;
  size_t last = spans.size();
  while (last > first && blank(spans[last - 1])) --last;
  std::vector<Span> out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i) out.push_back(std::move(spans[i]));
  if (!out.empty()) {
    std::string& head = out.front().text;
    std::string_view head_trimmed = trim(head);
    // The offset is taken only from a non-empty view, as an empty one need not point into head.
    head.erase(0, head_trimmed.empty() ? head.size()
                                       : static_cast<size_t>(head_trimmed.data() - head.data()));
    // Head and tail can be the same span. The tail is trimmed afresh after the erase above, which
    // has shifted its characters.
    std::string& tail = out.back().text;
    std::string_view trimmed = trim(tail);
    if (!trimmed.empty()) {
      size_t end = static_cast<size_t>(trimmed.data() - tail.data()) + trimmed.size();
      tail.resize(end);
    } else {
      tail.clear();
    }
  }
  std::erase_if(out, [](const Span& s) { return s.text.empty(); });
  return out;
}

// Rows come in document order, also from inside thead, tbody and similar wrappers. The walk enters
// neither a row nor a nested table, so rows of inner tables are left out.
std::vector<const HtmlNode*> table_rows(const HtmlNode& table) {
  std::vector<const HtmlNode*> rows;
  walk(table, [&](const HtmlNode& n) {
    if (n.is_text()) return false;
    if (n.name == "tr") {
      rows.push_back(&n);
      return false;
    }
    return n.name != "table";
  });
  return rows;
}

// A cell may start with currency signs, a sign or a bracket, needs a digit, and may end in one
// short unit and a closing bracket. "(1,234.50)", "$5" and "12 pts" match; "n/a" and "2024-01-02"
// do not.
bool is_numeric_cell(std::string_view trimmed) {
  static const Regex kNumeric(
      "^[\\s$\u20AC\u00A3\u00A5+\\-\u2013(]*\\d[\\d.,\\s]*(%|pts?|min|hrs?|[kKmMbB])?\\)?$");
  return kNumeric.matches(trimmed);
}

// Gives one flag per column. Callers take a header row out first, so that heading words are not
// tested together with the values.
std::vector<bool> numeric_columns(const std::vector<std::vector<std::string>>& rows,
                                  size_t columns) {
  std::vector<bool> flags(columns, false);
  for (size_t c = 0; c < columns; ++c)
    flags[c] = ui::mail::column_matches(rows, c, is_numeric_cell);
  return flags;
}

namespace detail {

namespace {

// Characters a text node contributes at least: its visible characters with
// every inner run of white space counted once.
uint64_t text_floor(std::string_view text) {
  uint64_t n = 0;
  bool pending_space = false;
  bool seen = false;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = util::next_code_point(text, i);
    if (util::is_white_space(c)) {
      pending_space = seen;
    } else {
      n += pending_space ? 2 : 1;
      pending_space = false;
      seen = true;
    }
  }
  return n;
}

// Images at most 2 pixels wide or high are taken as spacers or tracking dots. An image with no
// readable size is assumed to show, since this answer is only used to rule things out.
bool image_may_show(const HtmlNode& img) {
  auto src = attr(img, "src");
  if (!src || trim(*src).empty()) return false;
  auto w = attr_px(img.attrs, "width");
  auto h = attr_px(img.attrs, "height");
  return !(w && *w <= 2) && !(h && *h <= 2);
}

}  // namespace

// The first call computes the facts of the whole tree under root, and later calls only look them
// up. Entries are keyed by node address, so nodes must not move or be replaced while the context
// is in use.
const ConvertContext::Facts& ConvertContext::facts_of(const HtmlNode& element) {
  if (!facts_ready) {
    compute_facts(*root);
    facts_ready = true;
  }
  return facts[&element];
}

// One post-order pass over the whole tree, children before parents.
void ConvertContext::compute_facts(const HtmlNode& top) {
  std::vector<std::pair<const HtmlNode*, size_t>> stack{{&top, 0}};
  while (!stack.empty()) {
    // Copied, not bound by reference, because the stack is pushed to or popped below while node is
    // still needed.
    auto [node, index] = stack.back();
    if (index < node->children.size()) {
      stack.back().second++;
      const HtmlNode& child = node->children[index];
      if (child.is_element()) stack.emplace_back(&child, 0);
      continue;
    }
    stack.pop_back();
    Facts f;
    for (const auto& child : node->children) {
      if (child.is_text()) {
        uint64_t t = text_floor(child.text);
        f.text_floor += t;
        f.may_produce |= t > 0;
        continue;
      }
      // The child was finished and popped before its parent got here, so its facts are complete.
      const Facts& cf = facts[&child];
      const std::string& n = child.name;
      // These structure flags are also taken from dropped children. Only the text and output of
      // those are left out, by the check that follows.
      f.has_table |= cf.has_table || n == "table";
      f.has_th |= cf.has_th || n == "th";
      f.has_block_content |= cf.has_block_content || n == "ul" || n == "ol" || n == "pre" ||
                             n == "table" || n == "blockquote";
      if (is_dropped(child)) continue;
      if (n == "img") {
        f.may_produce |= image_may_show(child);
      } else if (n == "hr") {
        f.may_produce = true;
      } else if (n == "table") {
        f.may_produce |= cf.may_produce;
        // A table that can be neither a data table nor columns is read as
        // ordinary content: all of it counts. Otherwise only the text of its
        // rows' visible cells is sure to be kept.
        std::vector<const HtmlNode*> rows = table_rows(child);
        size_t cells = rows.size() == 1 ? cells_of(*rows[0]).size() : 0;
        // Both tests mirror the first conditions of html_table and html_layout_table and must
        // change with them. If they ruled out a table those functions accept, text_floor could
        // exceed what is really kept, and html_layout_table would refuse tables that fit. A single
        // row of five cells is neither, so its whole text counts.
        bool may_be_data = !cf.has_table && rows.size() >= 2;
        bool may_be_columns = cells >= 2 && cells <= 4;
        if (!may_be_data && !may_be_columns) {
          f.text_floor += cf.text_floor;
          continue;
        }
        // Text outside the rows, such as a caption, is not counted, which keeps the sum a lower
        // bound.
        walk(child, [&](const HtmlNode& n) {
          if (n.is_text() || n.name == "table" || is_dropped(n)) return false;
          if (n.name != "tr") return true;
          for (const HtmlNode* cell : cells_of(n)) {
            if (!is_dropped(*cell)) f.text_floor += facts[cell].text_floor;
          }
          return false;
        });
      } else {
        f.may_produce |= cf.may_produce;
        f.text_floor += cf.text_floor;
      }
    }
    facts[node] = f;
  }
}

// Judges whether the table holds data and, if so, builds it with its cells as plain text. The
// answer is kept per table node, and each early return leaves an empty entry behind, so a refusal
// is remembered too.
const std::optional<Table>& html_table(const HtmlNode& table, ConvertContext& ctx) {
  auto found = ctx.data_tables.find(&table);
  if (found != ctx.data_tables.end()) return found->second;
  // This reference is kept while the cells are converted and is then handed to the caller, so
  // entries of ctx.data_tables must stay in place when others are added.
  std::optional<Table>& result = ctx.data_tables[&table];
  const auto& facts = ctx.facts_of(table);
  // A table with another table inside is treated as layout, and is refused here before any cell is
  // converted.
  if (facts.has_table) return result;

  std::vector<const HtmlNode*> rows = table_rows(table);
  auto border = attr(table, "border");
  std::optional<uint32_t> border_value = border ? parse_u32(trim(*border)) : std::nullopt;
  bool bordered = border_value && *border_value > 0;
  bool bordered_with_header = bordered && facts.has_th;

  struct Cell {
    std::string text;
    uint32_t span = 1;
    bool header = false;
  };
  std::vector<std::vector<Cell>> kept;
  bool block_content = false;
  for (const HtmlNode* row : rows) {
    std::vector<Cell> cells;
    bool any_text = false;
    for (const HtmlNode* cell : cells_of(*row)) {
      size_t block_children = 0;
      for (const auto& c : cell->children) {
        if (c.is("div") || c.is("p")) ++block_children;
      }
      // One div or p is accepted as a mere wrapper around the cell's text. Two or more, or a list,
      // pre or blockquote, mean content that plain cell text would flatten, and one such cell
      // rejects the whole table below.
      if (ctx.facts_of(*cell).has_block_content || block_children >= 2) block_content = true;
      Cell out;
      if (auto colspan = attr(*cell, "colspan")) {
        auto v = parse_u32(trim(*colspan));
        // A missing, unreadable or zero colspan counts as 1. The limit of 20 keeps a huge value
        // from producing a huge number of padding cells.
        out.span = !v || *v == 0 ? 1 : std::min<uint32_t>(*v, 20);
      }
      // The cell gets its own converter on the shared context. Only the text of its run is used,
      // so links and styles inside a data cell are not kept.
      HtmlConverter inner(ctx);
      inner.nested = true;
      inner.inline_depth = 1;
      inner.convert_children(*cell);
      std::string joined;
      for (const auto& s : clean_spans(std::move(inner.run))) joined += s.text;
      out.text = join_white(joined);
      out.header = cell->name == "th";
      any_text |= !out.text.empty();
      cells.push_back(std::move(out));
    }
    // Rows without text are dropped as spacing, except in a bordered table with header cells,
    // where an empty row may be a form still to be filled in.
    if (any_text || (bordered_with_header && !cells.empty())) kept.push_back(std::move(cells));
  }
  if (kept.empty()) return result;
  size_t columns = 0;
  for (const auto& row : kept) {
    size_t sum = 0;
    // The width of a row counts its spans, so a cell with colspan 3 beside a plain one makes four
    // columns.
    for (const auto& c : row) sum += c.span;
    columns = std::max(columns, sum);
  }
  if (kept.size() == 1 || columns < 2 || block_content) return result;

  bool strong = bordered;
  bool has_head = false;
  for (const auto& c : table.children) has_head |= c.is("thead");
  size_t total_chars = 0;
  size_t cell_count = 0;
  size_t wide_rows = 0;
  for (const auto& row : kept) {
    for (const auto& c : row) {
      strong |= c.header;
      total_chars += char_count(c.text);
      ++cell_count;
    }
    if (row.size() >= 2) ++wide_rows;
  }
  double average = cell_count ? static_cast<double>(total_chars) / static_cast<double>(cell_count) : 0;
  // A border, a th cell or a thead is enough by itself. Without them the cells must be short and
  // at least two rows must have two cells: six cells with 300 characters average 50 and pass, with
  // 420 they average 70 and fail.
  if (!(strong || has_head || (average <= 60 && wide_rows >= 2))) return result;

  Table t;
  for (const auto& row : kept) {
    std::vector<std::string> texts;
    for (const auto& c : row) {
      texts.push_back(c.text);
      // A spanning cell is followed by empty ones, so the cells after it stay under their own
      // columns. Short rows are then padded, and each row ends with exactly columns entries.
      for (uint32_t k = 1; k < c.span; ++k) texts.emplace_back();
    }
    texts.resize(std::max(texts.size(), columns));
    t.rows.push_back(std::move(texts));
  }
  bool first_all_header =
      std::all_of(kept[0].begin(), kept[0].end(), [](const Cell& c) { return c.header; });
  // At least two rows were kept, so taking the first as header leaves one or more in the body. The
  // first row has at least one cell, so the all-header test cannot pass on an empty row.
  if (first_all_header || has_head) {
    t.header = std::move(t.rows.front());
    t.rows.erase(t.rows.begin());
  }
  t.numeric = numeric_columns(t.rows, columns);
  result = std::move(t);
  return result;
}

// Tries to read a one-row table as side-by-side columns. The inline state is passed on to the
// cells and shapes their spans, so answers are remembered per table and state, refusals included.
std::optional<Columns> html_layout_table(const HtmlNode& table, const InlineState& state,
                                         ConvertContext& ctx) {
  auto& seen = ctx.layouts[&table];
  for (const auto& [s, columns] : seen) {
    if (s == state) return columns;
  }
  auto decide = [&]() -> std::optional<Columns> {
    std::vector<const HtmlNode*> rows = table_rows(table);
    if (rows.size() != 1) return std::nullopt;
    std::vector<const HtmlNode*> cells = cells_of(*rows[0]);
    if (cells.size() < 2 || cells.size() > 4) return std::nullopt;
    size_t producing = 0;
    uint64_t floor = 0;
    for (const HtmlNode* cell : cells) {
      const auto& f = ctx.facts_of(*cell);
      producing += f.may_produce ? 1 : 0;
      floor += f.text_floor;
    }
    // At least two cells must be able to show something. The floor is the least text the cells can
    // yield, so 900 + 700 = 1600 already proves that the limit of 1500 would be broken, without
    // converting anything.
    if (producing < 2 || floor > 1500) return std::nullopt;
    Columns result;
    size_t total = 0;
    for (const HtmlNode* cell : cells) {
      HtmlConverter inner(ctx);
      inner.nested = true;
      inner.state = state;
      inner.convert_children(*cell);
      // Closes the paragraph still being gathered; without this the last text of the cell would be
      // missing from blocks, and so from the total.
      inner.flush_paragraph();
      for (const auto& b : inner.blocks) total += char_count(block_to_text(b));
      // Checked after each cell, so the remaining cells are not converted once the limit is
      // passed.
      if (total > 1500) return std::nullopt;
      // Empty cells, often used as gaps, make no column: three cells with an empty middle one give
      // two columns.
      if (!inner.blocks.empty()) result.columns.push_back(std::move(inner.blocks));
    }
    if (result.columns.size() < 2) return std::nullopt;
    return result;
  };
  std::optional<Columns> result = decide();
  // Looked up again instead of using seen, because converting the cells can add entries for nested
  // tables to ctx.layouts in the meantime.
  ctx.layouts[&table].emplace_back(state, result);
  return result;
}

}  // namespace detail

}  // namespace ui::doc
