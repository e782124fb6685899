#include "model/html_text.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

#include "util/unicode.hpp"

namespace model {

namespace {

// ---- Nesting estimate ----------------------------------------------------
//
// gumbo's tree construction takes time quadratic in the nesting depth (scope
// checks walk the stack of open elements) and frees the tree recursively.
// Mail is outside input, so documents nesting deeper than any real message
// are refused before parsing. The estimate follows the common implied-end
// rules so that unclosed <p>, <li> or <td> do not count as nesting.
//
// It runs on every HTML body before the parse, so it reads the text once:
// tag names become small numbers, and each name keeps where it stands on
// the stack of open elements, so no tag walks down the stack.

// Real mail stays far below this; long reply chains that nest each quote
// reach a few hundred levels.
constexpr size_t kMaxNesting = 1000;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

template <size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

constexpr std::array<std::string_view, 20> kVoid{
    "area",   "base",  "br",       "col",     "embed",  "hr",      "img",
    "input",  "link",  "meta",     "param",   "source", "track",   "wbr",
    "keygen", "frame", "basefont", "bgsound", "image",  "menuitem"};
constexpr std::array<std::string_view, 9> kRawText{
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};
constexpr std::array<std::string_view, 10> kScopeBoundary{
    "html", "table", "td", "th", "caption", "marquee", "object", "applet", "template", "button"};

// When a start tag of `name` implicitly closes an open element, the names it
// closes and the names that stop the search.
struct ImpliedEnd {
  std::string_view name;
  std::array<std::string_view, 2> closes;
  std::array<std::string_view, 3> stops;
};
constexpr std::array<ImpliedEnd, 14> kImpliedEnds{{
    {"p", {"p", ""}, {"", "", ""}},
    {"li", {"li", ""}, {"ul", "ol", ""}},
    {"dt", {"dt", "dd"}, {"dl", "", ""}},
    {"dd", {"dt", "dd"}, {"dl", "", ""}},
    {"option", {"option", ""}, {"select", "", ""}},
    {"optgroup", {"optgroup", ""}, {"select", "", ""}},
    {"tr", {"tr", ""}, {"", "", ""}},
    {"td", {"td", "th"}, {"tr", "", ""}},
    {"th", {"td", "th"}, {"tr", "", ""}},
    {"thead", {"thead", "tbody"}, {"", "", ""}},
    {"tbody", {"thead", "tbody"}, {"", "", ""}},
    {"tfoot", {"tbody", "tfoot"}, {"", "", ""}},
    {"a", {"a", ""}, {"", "", ""}},
    {"button", {"button", ""}, {"", "", ""}},
}};

constexpr std::array<std::string_view, 14> kFormatting{"a",      "b",      "big",  "code", "em",
                                                       "font",   "i",      "nobr", "s",    "small",
                                                       "strike", "strong", "tt",   "u"};
// Start tags that end SVG or MathML content.
constexpr std::array<std::string_view, 24> kBreakout{
    "b",   "big", "blockquote", "body",  "br",     "center", "code", "dd",
    "div", "dl",  "dt",         "em",    "embed",  "i",      "li",   "menu",
    "ol",  "p",   "pre",        "small", "strong", "table",  "ul",   "font"};

using NameId = uint32_t;
constexpr NameId kNoName = static_cast<NameId>(-1);
constexpr size_t kNowhere = static_cast<size_t>(-1);

// A rule of kImpliedEnds with its names as numbers (kNoName for none).
struct ImpliedIds {
  std::array<NameId, 2> closes;
  std::array<NameId, 3> stops;
  bool cell;  // td or th: only its row and a table stop the search
};

// What the estimate needs to know of a tag name, looked up once per name.
struct NameInfo {
  bool void_element = false, raw_text = false, skipped = false, formatting = false,
       breakout = false;
  int implied = -1;  // its rule in kImpliedEnds
};

// The stack of open elements of the estimate. Each name keeps the places it
// holds on the stack, lowest first, so "is it open", "the topmost one" and
// "the lowest one" are each one look. Formatting elements closed implicitly
// stay "dangling": the parser reopens them in each following block, so they
// add to the depth (identical ones at most three times, as the parser itself
// limits them).
class OpenElements {
 public:
  OpenElements() {
    for (std::string_view n : kScopeBoundary) boundaries_.push_back(add(n));
    table_ = add("table");
    svg_ = add("svg");
    math_ = add("math");
    for (const auto& rule : kImpliedEnds) {
      ImpliedIds ids{{kNoName, kNoName}, {kNoName, kNoName, kNoName},
                     rule.name == "td" || rule.name == "th"};
      for (size_t k = 0; k < ids.closes.size(); ++k)
        if (!rule.closes[k].empty()) ids.closes[k] = add(rule.closes[k]);
      for (size_t k = 0; k < ids.stops.size(); ++k)
        if (!rule.stops[k].empty()) ids.stops[k] = add(rule.stops[k]);
      info_[add(rule.name)].implied = static_cast<int>(rules_.size());
      rules_.push_back(ids);
    }
  }

  // The name's number, given on first sight; none for an end tag whose name
  // was never seen, which can match nothing open.
  std::optional<NameId> find(const std::string& lowered) const {
    auto it = ids_.find(lowered);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
  }
  NameId add(std::string_view lowered) {
    auto [it, added] = ids_.try_emplace(std::string(lowered), static_cast<NameId>(info_.size()));
    if (added) {
      NameInfo n;
      n.void_element = one_of(lowered, kVoid);
      n.raw_text = one_of(lowered, kRawText);
      n.skipped = lowered == "html" || lowered == "body" || lowered == "head";
      n.formatting = one_of(lowered, kFormatting);
      n.breakout = one_of(lowered, kBreakout);
      info_.push_back(n);
      places_.emplace_back();
      dangling_by_name_.push_back(0);
    }
    return it->second;
  }
  NameId intern(const std::string& lowered) {
    auto it = ids_.find(lowered);
    return it != ids_.end() ? it->second : add(lowered);
  }
  const NameInfo& info(NameId id) const { return info_[id]; }

  bool has(NameId id) const { return id != kNoName && !places_[id].empty(); }
  size_t top_of(NameId id) const { return has(id) ? places_[id].back() : kNowhere; }
  size_t depth() const { return stack_.size() + dangling_; }
  bool foreign_open() const { return has(svg_) || has(math_); }

  void push(NameId id, std::string_view tag) {
    places_[id].push_back(stack_.size());
    stack_.push_back({id, tag});
  }
  // Pops down to `size` elements; the element at `size` is the one an end
  // tag names (when `explicit_end`), every other formatting element dangles.
  void pop_to(size_t size, bool explicit_end = false) {
    while (stack_.size() > size) {
      const Entry e = stack_.back();
      const bool target = explicit_end && stack_.size() == size + 1;
      if (!target && info_[e.id].formatting) {
        uint8_t& copies = dangling_by_tag_[e.tag];
        if (copies < 3) {
          ++copies;
          ++dangling_by_name_[e.id];
          ++dangling_;
        }
      }
      places_[e.id].pop_back();
      stack_.pop_back();
    }
  }
  // An end tag for a formatting element that is no longer open ends one of
  // its dangling copies.
  void end_dangling(NameId id) {
    if (dangling_by_name_[id] == 0) return;
    --dangling_by_name_[id];
    --dangling_;
  }
  // Back to HTML from SVG or MathML: everything from the lowest open one up.
  void leave_foreign() {
    size_t lowest = kNowhere;
    for (NameId id : {svg_, math_})
      if (has(id)) lowest = std::min(lowest, places_[id].front());
    if (lowest != kNowhere) pop_to(lowest);
  }
  // A start tag closing an open element implicitly: the topmost element it
  // closes, unless one that stops the search stands above it (a table part
  // or a scope boundary, except that a cell's search only stops at its row).
  void close_implied(const NameInfo& info) {
    const ImpliedIds& rule = rules_[static_cast<size_t>(info.implied)];
    const size_t closes = topmost(rule.closes);
    if (closes == kNowhere) return;
    size_t stop = topmost(rule.stops);
    const size_t boundary = rule.cell ? top_of(table_) : topmost(boundaries_);
    if (boundary != kNowhere && (stop == kNowhere || boundary > stop)) stop = boundary;
    // The element closed may be a boundary itself (a button ends a button).
    if (stop == kNowhere || closes >= stop) pop_to(closes);
  }

 private:
  struct Entry {
    NameId id;
    std::string_view tag;  // the whole start tag, which tells identical ones apart
  };
  // The topmost place of any of the names, or kNowhere.
  template <class Names>
  size_t topmost(const Names& names) const {
    size_t top = kNowhere;
    for (NameId id : names)
      if (const size_t at = top_of(id); at != kNowhere && (top == kNowhere || at > top)) top = at;
    return top;
  }

  std::vector<Entry> stack_;
  std::unordered_map<std::string, NameId> ids_;
  std::vector<NameInfo> info_;
  std::vector<std::vector<size_t>> places_;
  std::vector<size_t> dangling_by_name_;
  std::unordered_map<std::string_view, uint8_t> dangling_by_tag_;
  std::vector<NameId> boundaries_;
  std::vector<ImpliedIds> rules_;
  NameId table_ = kNoName, svg_ = kNoName, math_ = kNoName;
  size_t dangling_ = 0;
};

size_t skip_to_tag_end(std::string_view s, size_t i) {
  char quote = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return s.size();
}

// Where "</" + `name` (ASCII case ignored) first stands at or after `from`.
size_t find_end_tag(std::string_view s, std::string_view name, size_t from) {
  for (size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 1))
    if (util::ascii_iequals(s.substr(at + 2, name.size()), name)) return at;
  return std::string_view::npos;
}

// An upper estimate of how deeply the parsed tree nests, or kMaxNesting + 1
// as soon as it is exceeded.
size_t estimate_nesting(std::string_view s) {
  OpenElements open;
  size_t deepest = 0;
  size_t i = 0;
  std::string name;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (s.compare(i, 4, "<!--") == 0) {
      size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
      i = skip_to_tag_end(s, i + 2);
      continue;
    }
    bool closing = i + 1 < s.size() && s[i + 1] == '/';
    size_t start = i + (closing ? 2 : 1);
    size_t end = start;
    while (end < s.size() && is_name_char(s[end])) ++end;
    if (end == start ||
        !((s[start] >= 'a' && s[start] <= 'z') || (s[start] >= 'A' && s[start] <= 'Z'))) {
      i = start;
      continue;
    }
    name.assign(s.substr(start, end - start));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    size_t after = skip_to_tag_end(s, end);
    std::string_view whole_tag = s.substr(i, after - i);
    bool self_closing = after >= 2 && s[after - 1] == '>' && s[after - 2] == '/';
    i = after;
    if (closing) {
      const auto id = open.find(name);
      if (!id) continue;
      if (open.has(*id))
        open.pop_to(open.top_of(*id), true);
      else
        open.end_dangling(*id);
      continue;
    }
    const NameId id = open.intern(name);
    const NameInfo& info = open.info(id);
    if (info.raw_text) {
      size_t close = find_end_tag(s, name, i);
      i = close == std::string_view::npos ? s.size() : close;
      continue;
    }
    if (info.void_element || info.skipped) continue;
    bool foreign = open.foreign_open();
    if (foreign && info.breakout) {
      // Back to HTML: the parser closes the foreign content first.
      open.leave_foreign();
      foreign = false;
    }
    // "/>" closes only inside SVG and MathML.
    if (self_closing && foreign) continue;
    if (info.implied >= 0) open.close_implied(info);
    open.push(id, whole_tag);
    deepest = std::max(deepest, open.depth());
    if (deepest > kMaxNesting) return deepest;
  }
  return deepest;
}

// ---- gumbo with an arena -------------------------------------------------
//
// Everything gumbo allocates comes from this arena and goes with it at once,
// so the tree is never freed node by node (gumbo_destroy_output recurses).

class Arena {
 public:
  ~Arena() {
    for (void* block : blocks_) std::free(block);
  }
  void* allocate(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (size > kBlock / 4) {
      void* p = std::malloc(size);
      if (p == nullptr) std::abort();
      blocks_.push_back(p);
      return p;
    }
    if (used_ + size > kBlock || blocks_.empty() || current_ == nullptr) {
      current_ = static_cast<char*>(std::malloc(kBlock));
      if (current_ == nullptr) std::abort();
      blocks_.push_back(current_);
      used_ = 0;
    }
    void* p = current_ + used_;
    used_ += size;
    return p;
  }

  static void* gumbo_allocate(void* self, size_t size) {
    return static_cast<Arena*>(self)->allocate(size);
  }
  static void gumbo_free(void*, void*) {}

 private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<void*> blocks_;
  char* current_ = nullptr;
  size_t used_ = 0;
};

// ---- Rendering -----------------------------------------------------------

int text_width(std::string_view s) {
  int w = 0;
  size_t pos = 0;
  while (pos < s.size()) w += util::column_width(util::next_code_point(s, pos));
  return w;
}

void rtrim_spaces(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// A prefix that the lines of a block carry: the first line of the block
// gets `first`, later ones `rest` (a list marker and its indent, "> ").
struct Prefix {
  std::string first;
  std::string rest;
  bool used = false;
};

class Renderer {
 public:
  explicit Renderer(int width) : width_(width) {}

  void text(std::string_view t) {
    if (pre_depth_ > 0) {
      pending_ += t;
      has_text_ = has_text_ || t.find_first_not_of(" \n") != std::string_view::npos;
      return;
    }
    for (char c : t) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!pending_.empty() && pending_.back() != ' ' && pending_.back() != '\n') pending_ += ' ';
      } else {
        pending_ += c;
        has_text_ = true;
      }
    }
  }
  // Decorations and markers that belong to the inline flow.
  void inline_mark(std::string_view mark) {
    pending_ += mark;
    has_text_ = has_text_ || mark.find_first_not_of(" \n") != std::string_view::npos;
  }
  void line_break() {
    rtrim_spaces(pending_);
    pending_ += '\n';
  }
  bool has_inline() const { return has_text_; }

  // A block boundary: the inline text so far becomes lines.
  void flush() {
    if (!has_text_) {
      pending_.clear();
      return;
    }
    has_text_ = false;
    if (blank_depth_) {
      // A blank line belongs to the block it was asked in; at the very start
      // of a list item or quote it would only push the marker down.
      size_t d = *blank_depth_;
      if (!lines_.empty() && (d == 0 || prefixes_[d - 1].used)) emit_blank(d);
      blank_depth_.reset();
    }
    std::string text;
    text.swap(pending_);
    size_t start = 0;
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      std::string_view line(text.data() + start, nl - start);
      if (pre_depth_ > 0 || in_pre_flush_)
        emit(std::string(line));
      else
        wrap(line);
      start = nl + 1;
    }
    // A trailing line feed (a <br> at the end of a block) leaves no empty line.
    if (!lines_.empty() && lines_.back().empty() && !text.empty() && text.back() == '\n')
      lines_.pop_back();
  }

  // Paragraph-like blocks stand between empty lines.
  void paragraph_boundary() {
    flush();
    request_blank();
  }

  void push_prefix(std::string first, std::string rest) {
    prefixes_.push_back({std::move(first), std::move(rest), false});
  }
  void pop_prefix() {
    if (!prefixes_.empty()) prefixes_.pop_back();
    if (blank_depth_ && *blank_depth_ > prefixes_.size()) blank_depth_ = prefixes_.size();
  }

  void enter_pre() {
    flush();
    ++pre_depth_;
  }
  void leave_pre() {
    in_pre_flush_ = true;
    flush();
    in_pre_flush_ = false;
    if (pre_depth_ > 0) --pre_depth_;
  }
  bool in_pre() const { return pre_depth_ > 0; }

  size_t add_link(std::string href) {
    links_.push_back(std::move(href));
    return links_.size();
  }

  void horizontal_rule() {
    paragraph_boundary();
    int avail = std::max(available(), 3);
    std::string rule;
    for (int k = 0; k < avail; ++k) rule += "\u2500";
    pending_ = rule;
    has_text_ = true;
    in_pre_flush_ = true;
    flush();
    in_pre_flush_ = false;
    request_blank();
  }

  std::string finish() {
    flush();
    if (!links_.empty()) {
      prefixes_.clear();
      if (!lines_.empty()) lines_.emplace_back();
      for (size_t k = 0; k < links_.size(); ++k)
        lines_.push_back("[" + std::to_string(k + 1) + "]: " + links_[k]);
    }
    std::string out;
    for (const auto& line : lines_) {
      out += line;
      out += '\n';
    }
    return out;
  }

 private:
  std::string prefix_for_line() {
    std::string p;
    for (auto& f : prefixes_) {
      p += f.used ? f.rest : f.first;
      f.used = true;
    }
    return p;
  }
  int prefix_width() const {
    int w = 0;
    for (const auto& f : prefixes_) w += text_width(f.used ? f.rest : f.first);
    return w;
  }
  // Columns left for text; deep indents never squeeze it below a minimum.
  int available() const { return std::max(width_ - prefix_width(), std::min(width_, 20)); }

  void emit(std::string text) {
    std::string line = prefix_for_line() + text;
    rtrim_spaces(line);
    lines_.push_back(std::move(line));
  }
  void request_blank() {
    size_t d = prefixes_.size();
    blank_depth_ = blank_depth_ ? std::min(*blank_depth_, d) : d;
  }
  void emit_blank(size_t depth) {
    std::string p;
    for (size_t k = 0; k < depth && k < prefixes_.size(); ++k) p += prefixes_[k].rest;
    rtrim_spaces(p);
    lines_.push_back(std::move(p));
  }

  // Greedy wrapping at blanks; a word wider than the line is cut.
  void wrap(std::string_view line) {
    std::string current;
    int current_width = 0;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size()) break;
      size_t j = line.find(' ', i);
      if (j == std::string_view::npos) j = line.size();
      std::string_view word = line.substr(i, j - i);
      i = j;
      int word_width = text_width(word);
      int avail = available();
      if (!current.empty() && current_width + 1 + word_width <= avail) {
        current += ' ';
        current += word;
        current_width += 1 + word_width;
        continue;
      }
      if (!current.empty()) {
        emit(std::move(current));
        current.clear();
        current_width = 0;
        avail = available();
      }
      while (word_width > avail) {
        // Cut the word at the last code point that still fits.
        size_t pos = 0;
        int w = 0;
        while (pos < word.size()) {
          size_t next = pos;
          int cw = util::column_width(util::next_code_point(word, next));
          if (w + cw > avail && pos > 0) break;
          w += cw;
          pos = next;
        }
        emit(std::string(word.substr(0, pos)));
        word.remove_prefix(pos);
        word_width -= w;
        avail = available();
      }
      current = std::string(word);
      current_width = word_width;
    }
    if (!current.empty()) emit(std::move(current));
  }

  int width_;
  std::vector<std::string> lines_;
  std::vector<Prefix> prefixes_;
  std::vector<std::string> links_;
  std::string pending_;
  bool has_text_ = false;              // pending_ holds more than blanks and line feeds
  std::optional<size_t> blank_depth_;  // a blank line is due, inside this many prefixes
  int pre_depth_ = 0;
  bool in_pre_flush_ = false;
};

std::string_view attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a == nullptr ? std::string_view() : std::string_view(a->value);
}

bool skipped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
      return true;
    default:
      return false;
  }
}

bool paragraph_like(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_PRE:
      return true;
    default:
      return false;
  }
}

bool line_block(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      return true;
    default:
      return false;
  }
}

bool inside_list_item(const std::vector<const GumboNode*>& open) {
  for (const GumboNode* n : open)
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_LI) return true;
  return false;
}

// What leaving an element has to undo.
struct Frame {
  const GumboNode* node;
  size_t next_child = 0;
  bool pushed_prefix = false;
  std::string closing_mark;
  int list_counter = 0;    // for <ol>: the number of the next item
  bool ordered = false;    // for lists
  bool cell_seen = false;  // for <tr>: a cell has been entered
  bool paragraph = false;
  bool line = false;
  std::optional<size_t> link;
};

bool is_heading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

void enter_element(Renderer& r, std::vector<Frame>& frames, std::vector<const GumboNode*>& open) {
  Frame& f = frames.back();
  const GumboElement& e = f.node->v.element;
  GumboTag tag = e.tag;
  Frame* parent = frames.size() >= 2 ? &frames[frames.size() - 2] : nullptr;

  bool nested_list = (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) && inside_list_item(open);
  if ((paragraph_like(tag) || tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) && !nested_list) {
    r.paragraph_boundary();
    f.paragraph = true;
  } else if (line_block(tag)) {
    r.flush();
    f.line = true;
  }

  switch (tag) {
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_B:
      r.inline_mark("**");
      f.closing_mark = "**";
      break;
    case GUMBO_TAG_EM:
    case GUMBO_TAG_DT:
      r.inline_mark("*");
      f.closing_mark = "*";
      break;
    case GUMBO_TAG_CODE:
      if (!r.in_pre()) {
        r.inline_mark("`");
        f.closing_mark = "`";
      }
      break;
    case GUMBO_TAG_BR:
      r.line_break();
      break;
    case GUMBO_TAG_HR:
      r.horizontal_rule();
      break;
    case GUMBO_TAG_IMG: {
      std::string_view alt = attribute(e, "alt");
      if (!alt.empty()) {
        r.inline_mark("[");
        r.text(alt);
        r.inline_mark("]");
      }
      break;
    }
    case GUMBO_TAG_A: {
      std::string_view href = attribute(e, "href");
      if (!href.empty() && href[0] != '#' &&
          !util::ascii_iequals(href.substr(0, 11), "javascript:")) {
        r.inline_mark("[");
        f.link = r.add_link(std::string(href));
      }
      break;
    }
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL: {
      f.ordered = tag == GUMBO_TAG_OL;
      f.list_counter = 1;
      std::string_view start = attribute(e, "start");
      if (f.ordered && !start.empty()) {
        char* endp = nullptr;
        std::string s(start);
        long v = std::strtol(s.c_str(), &endp, 10);
        if (endp != s.c_str() && v > -1000000 && v < 1000000) f.list_counter = static_cast<int>(v);
      }
      break;
    }
    case GUMBO_TAG_LI: {
      std::string marker = "* ";
      if (parent != nullptr && parent->node->type == GUMBO_NODE_ELEMENT && parent->ordered)
        marker = std::to_string(parent->list_counter++) + ". ";
      r.push_prefix(marker, std::string(marker.size(), ' '));
      f.pushed_prefix = true;
      break;
    }
    case GUMBO_TAG_BLOCKQUOTE:
      r.push_prefix("> ", "> ");
      f.pushed_prefix = true;
      break;
    case GUMBO_TAG_DD:
      r.push_prefix("  ", "  ");
      f.pushed_prefix = true;
      break;
    case GUMBO_TAG_PRE:
      r.enter_pre();
      break;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      if (parent != nullptr && parent->node->v.element.tag == GUMBO_TAG_TR) {
        if (parent->cell_seen && r.has_inline()) r.inline_mark(" | ");
        parent->cell_seen = true;
      }
      break;
    default:
      if (is_heading(tag)) {
        std::string hashes(static_cast<size_t>(tag - GUMBO_TAG_H1 + 1), '#');
        r.inline_mark(hashes + " ");
      }
      break;
  }
}

void leave_element(Renderer& r, Frame& f) {
  GumboTag tag = f.node->v.element.tag;
  if (!f.closing_mark.empty()) r.inline_mark(f.closing_mark);
  if (f.link) r.inline_mark("][" + std::to_string(*f.link) + "]");
  if (tag == GUMBO_TAG_PRE) r.leave_pre();
  if (f.paragraph)
    r.paragraph_boundary();
  else if (f.line)
    r.flush();
  if (f.pushed_prefix) r.pop_prefix();
}

std::string render(const GumboNode* root, int width) {
  Renderer r(width);
  std::vector<Frame> frames;
  std::vector<const GumboNode*> open;  // the elements entered, outermost first
  frames.push_back({root});
  // The walk keeps its own stack: nesting depth never reaches the C stack.
  while (!frames.empty()) {
    Frame& f = frames.back();
    const GumboNode* node = f.node;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT) children = &node->v.element.children;
    if (children != nullptr && f.next_child < children->length) {
      const GumboNode* child = static_cast<const GumboNode*>(children->data[f.next_child++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          r.text(child->v.text.text);
          break;
        case GUMBO_NODE_ELEMENT:
          if (skipped(child->v.element.tag)) break;
          frames.push_back({child});
          open.push_back(child);
          enter_element(r, frames, open);
          break;
        default:
          break;
      }
      continue;
    }
    if (node->type == GUMBO_NODE_ELEMENT) {
      leave_element(r, f);
      open.pop_back();
    }
    frames.pop_back();
  }
  return r.finish();
}

}  // namespace

std::string html_to_text(std::string_view html, int width) {
  if (estimate_nesting(html) > kMaxNesting) return std::string(html);
  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::gumbo_allocate;
  options.deallocator = &Arena::gumbo_free;
  options.userdata = &arena;
  options.max_errors = 0;  // the error list is never read
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr || output->document == nullptr) return std::string(html);
  return render(output->document, std::max(width, 1));
}

}  // namespace model
