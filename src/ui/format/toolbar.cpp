/*
 * Applies a toolbar command to the message being composed. The body is cut at the selection, the
 * command's variant picks a function that builds a new text and selection from that cut, and both
 * are then written back to the state. Inline marks and line prefixes act as toggles: they first
 * look for the marks they would add and take them away when found. Blocks go through insert_block,
 * which sets the blank lines around them. The snippet command is the one that also changes other
 * fields of the message.
 */
#include "ui/format/toolbar.hpp"

#include <algorithm>

#include "ui/format/markdown_edit.hpp"
#include "util/unicode.hpp"

namespace ui::format {

namespace {

using util::char_count;

// substr stops at the end of s, so a shorter s just compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_blank(std::string_view line) { return util::trim_white_space(line).empty(); }

// The body cut at the selection; positions are characters, cuts are bytes.
struct Cut {
  // Views of the body given to cut, which must outlive them.
  std::string_view before, selected, after;
  size_t s = 0, e = 0;
};

// Positions past the end are pulled back and a reversed selection is turned round: (9, 2) in a
// body of five characters becomes 2 to 5. The other functions rely on s <= e.
Cut cut(std::string_view body, size_t s, size_t e) {
  const size_t n = char_count(body);
  s = std::min(s, n);
  e = std::min(e, n);
  if (s > e) std::swap(s, e);
  const size_t bs = util::byte_offset_of_char(body, s), be = util::byte_offset_of_char(body, e);
  return {body.substr(0, bs), body.substr(bs, be - bs), body.substr(be), s, e};
}

// Puts middle in place of the selection. start and end are character positions in the whole new
// text, not within middle.
TextEdit joined(const Cut& c, std::string_view middle, size_t start, size_t end) {
  return {std::string(c.before) + std::string(middle) + std::string(c.after), start, end};
}

// Tries four cases in order: markers just outside the selection are removed, markers at its inner
// ends are removed, an empty selection gets a marked placeholder, and other text is wrapped.
TextEdit wrap(const Cut& c, std::string_view marker, std::string_view placeholder) {
  const size_t m = char_count(marker);
  const bool italic = marker == "*";
  // A lone asterisk beside a bold pair belongs to the bold.
  const bool outside_ok = !italic || !ends_with(c.before, "**") || ends_with(c.before, "***");
  // The selection moves back by the marker removed before it: in "**bold**" with 2 to 6 selected,
  // the result is "bold" with 0 to 4 selected.
  if (outside_ok && ends_with(c.before, marker) && starts_with(c.after, marker)) {
    const std::string_view before = c.before.substr(0, c.before.size() - marker.size());
    return {
        std::string(before) + std::string(c.selected) + std::string(c.after.substr(marker.size())),
        c.s - m, c.e - m};
  }
  // The same rule as outside: a selection starting with exactly two asterisks is bold, so italic
  // adds its own marker instead of taking one of them.
  const bool inside_ok =
      !italic || !starts_with(c.selected, "**") || starts_with(c.selected, "***");
  // The selection must be longer than both markers, so that something is left between them; "****"
  // is not taken for bold text.
  if (inside_ok && c.e - c.s > 2 * m && starts_with(c.selected, marker) &&
      ends_with(c.selected, marker)) {
    const std::string_view inner =
        c.selected.substr(marker.size(), c.selected.size() - 2 * marker.size());
    return joined(c, inner, c.s, c.s + char_count(inner));
  }
  if (c.s == c.e) {
    const std::string middle = std::string(marker) + std::string(placeholder) + std::string(marker);
    // The placeholder is selected, without its markers, so that typing replaces it.
    return joined(c, middle, c.s + m, c.s + m + char_count(placeholder));
  }
  // Markdown doesn't open emphasis before a space or close it after one, so the markers go round
  // the trimmed text. " word " at 0 becomes " **word** " with 3 to 7 selected.
  const std::string_view core = util::trim_white_space(c.selected);
  if (core.empty()) return joined(c, c.selected, c.s, c.e);
  // The pointer difference gives the leading white space in bytes; it works because core is a
  // slice of c.selected.
  const size_t lead = static_cast<size_t>(core.data() - c.selected.data());
  const std::string_view leading = c.selected.substr(0, lead);
  const std::string_view trailing = c.selected.substr(lead + core.size());
  const std::string middle = std::string(leading) + std::string(marker) + std::string(core) +
                             std::string(marker) + std::string(trailing);
  const size_t start = c.s + char_count(leading) + m;
  return joined(c, middle, start, start + char_count(core));
}

// Gives at least one line, even for empty text, so callers may use front(). Text that ends in a
// line feed gives an empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
}

bool has_marker(const ListMarker& m, LinePrefixKind kind, uint8_t level) {
  switch (kind) {
    case LinePrefixKind::Bullet:
      // Compared with the exact bullets, so a task's "- [ ] " doesn't count as one.
      return m.marker == "- " || m.marker == "* " || m.marker == "+ ";
    case LinePrefixKind::Numbered:
      return !m.marker.empty() && m.marker[0] >= '0' && m.marker[0] <= '9';
    case LinePrefixKind::Heading: {
      if (level == 0) return false;
      std::string_view hashes = m.marker;
      while (!hashes.empty() && util::is_white_space(static_cast<unsigned char>(hashes.back())))
        hashes.remove_suffix(1);
      // The level must match exactly: "## " counts for level 2 only, so choosing another level
      // changes the heading instead of removing it.
      return hashes == std::string(level, '#');
    }
    case LinePrefixKind::Quote:
      break;
  }
  return false;
}

std::string quote_lines(const std::vector<std::string_view>& lines) {
  const bool single = lines.size() == 1;
  // Blank lines have no say in whether the quote is put on or taken off, and with only blank lines
  // any stays false, so it is put on.
  bool any = false, all = true;
  for (auto line : lines) {
    if (is_blank(line)) continue;
    any = true;
    if (!starts_with(line, "> ") && line != ">") all = false;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i > 0) out += '\n';
    if (any && all) {
      if (starts_with(line, "> "))
        line.remove_prefix(2);
      else if (starts_with(line, ">"))
        line.remove_prefix(1);
      out += line;
    } else if (!is_blank(line) || single) {
      out += "> ";
      out += line;
    } else {
      out += ">";
    }
  }
  return out;
}

std::string mark_lines(const std::vector<std::string_view>& lines, LinePrefixKind kind,
                       uint8_t level) {
  const bool single = lines.size() == 1;
  std::vector<ListMarker> parsed;
  bool any = false, all = true;
  for (auto line : lines) {
    // Blank lines are parsed too, so that parsed and lines share their indexes.
    parsed.push_back(parse_list_marker(line));
    if (is_blank(line)) continue;
    any = true;
    if (!has_marker(parsed.back(), kind, level)) all = false;
  }
  // Heading level 0 means plain text: it strips whatever marker a line has, bullets and numbers
  // included.
  const bool remove = (any && all) || (kind == LinePrefixKind::Heading && level == 0);
  std::string out;
  int counter = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    // Among several lines, blank ones stay as they are and use up no number. A single blank line
    // gets the marker, which starts a list on an empty line.
    if (is_blank(lines[i]) && !single) {
      out += lines[i];
      continue;
    }
    const ListMarker& m = parsed[i];
    if (remove) {
      out += std::string(m.indent) + std::string(m.rest);
    } else if (kind == LinePrefixKind::Bullet) {
      out += std::string(m.indent) + "- " + std::string(m.rest);
    } else if (kind == LinePrefixKind::Numbered) {
      // rest excludes the old marker, so one kind replaces another: "- a" and "* b" become "1. a"
      // and "2. b".
      out += std::string(m.indent) + std::to_string(counter++) + ". " + std::string(m.rest);
    } else {
      // A heading drops the indentation: "  - a" at level 2 becomes "## a".
      out += std::string(level, '#') + " " + std::string(m.rest);
    }
  }
  return out;
}

// Widens the selection to whole lines, rewrites them and puts them back. The new selection covers
// the rewritten lines, or stays a caret if it was one.
TextEdit line_prefix(std::string_view body, Cut c, LinePrefixKind kind, uint8_t level) {
  size_t be = c.before.size() + c.selected.size();
  // A selection that ends where a line begins leaves that line alone.
  if (c.s < c.e && body[be - 1] == '\n') --be;
  const size_t bs = c.before.size();
  // Searches from the byte before the selection; at 0 there is none, and bs - 1 would wrap around.
  const size_t feed = bs == 0 ? std::string_view::npos : body.rfind('\n', bs - 1);
  const size_t from = feed == std::string_view::npos ? 0 : feed + 1;
  const size_t end_feed = body.find('\n', be);
  const size_t to = end_feed == std::string_view::npos ? body.size() : end_feed;
  const std::string_view range = body.substr(from, to - from);
  const auto lines = split_lines(range);
  const std::string block =
      kind == LinePrefixKind::Quote ? quote_lines(lines) : mark_lines(lines, kind, level);
  TextEdit edit{std::string(body.substr(0, from)) + block + std::string(body.substr(to)), 0, 0};
  const size_t start = char_count(body.substr(0, from));
  const size_t length = char_count(block);
  if (c.s == c.e) {
    // The caret shifts by the change in the line's length. The new length is added before the old
    // one is taken off because the values are unsigned, and the result never falls before the
    // line: in "- a" with the caret at 1, removing the bullet gives 1 + 1 - 3, so the caret goes
    // to 0.
    const size_t moved = c.s + length;
    const size_t first = char_count(lines.front());
    edit.start = edit.end = std::max(start, moved >= first ? moved - first : 0);
  } else {
    edit.start = start;
    edit.end = start + length;
  }
  return edit;
}

TextEdit code_block(std::string_view body, const Cut& c) {
  std::string_view content = c.selected;
  while (starts_with(content, "\n")) content.remove_prefix(1);
  while (ends_with(content, "\n")) content.remove_suffix(1);
  // The fence must be longer than any run of backticks in the content, or that run could close it.
  // Content with three in a row gets a fence of four.
  size_t longest = 0, run = 0;
  for (char ch : content) {
    run = ch == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(std::max<size_t>(3, longest + 1), '`');
  const std::string block = fence + "\n" + std::string(content) + "\n" + fence;
  // Skips the fence and its line feed, so the new selection is the content alone. The fence is
  // ASCII, so its bytes equal its characters.
  const size_t inner = fence.size() + 1;
  return insert_block(body, c.s, c.e, block, inner, inner + char_count(content));
}

TextEdit link(const Cut& c) {
  const bool address = c.selected.size() > 6 &&
                       (starts_with(c.selected, "http://") || starts_with(c.selected, "https://") ||
                        starts_with(c.selected, "mailto:"));
  // A selected address becomes the target, and the nine characters of "link text" are selected for
  // replacing.
  if (address) return joined(c, "[link text](" + std::string(c.selected) + ")", c.s + 1, c.s + 10);
  if (c.s == c.e) return joined(c, "[link text](https://)", c.s + 1, c.s + 10);
  const size_t start = c.s + (c.e - c.s) + 3;
  return joined(c, "[" + std::string(c.selected) + "](https://)", start, start + 8);
}

std::string table_line(const std::vector<std::string>& cells, std::string_view open,
                       std::string_view between, std::string_view close) {
  std::string line(open);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += between;
    line += cells[i];
  }
  return line + std::string(close);
}

TextEdit table(std::string_view body, const Cut& c, unsigned rows, unsigned columns) {
  // At least one column is needed, since header.front() is read below.
  const auto header = table_header_cells(std::clamp(columns, 1u, 12u));
  std::string block = table_line(header, "| ", " | ", " |");
  // Rule and blank cells are two characters wider than the header cells, which makes up for the
  // spaces in the header's separators: "Column 1" takes ten dashes, and the bars line up.
  block += "\n" + table_line(table_rule_cells(header), "|", "|", "|");
  const std::string blank = table_line(table_blank_cells(header), "|", "|", "|");
  // rows includes the header, so 3 gives two blank rows; 0 and 1 count as 2.
  for (unsigned r = 1; r < std::max(rows, 2u); ++r) block += "\n" + blank;
  // Selects the first header cell, which starts after "| ".
  return insert_block(body, c.s, c.e, block, 2, 2 + char_count(header.front()));
}

TextEdit snippet(compose::ComposeState& state, const Cut& c, const settings::Snippet& snip) {
  // A subject the user has already written is kept, and an empty one in the snippet changes
  // nothing.
  if (is_blank(state.subject) && !snip.subject.empty()) state.subject = snip.subject;
  merge_recipients(state.cc, snip.cc);
  merge_recipients(state.bcc, snip.bcc);
  // Shows the field whenever it holds something, whether from the snippet or from before.
  if (!state.bcc.empty()) state.show_bcc = true;
  const size_t caret = c.s + char_count(snip.body);
  return joined(c, snip.body, caret, caret);
}

FormatAction wrap_action(std::string marker, std::string placeholder) {
  return {FormatAction::Wrap{std::move(marker), std::move(placeholder)}};
}

}  // namespace

FormatAction bold() { return wrap_action("**", "bold text"); }
FormatAction italic() { return wrap_action("*", "italic text"); }
FormatAction strikethrough() { return wrap_action("~~", "strikethrough"); }
FormatAction inline_code() { return wrap_action("`", "code"); }
// Only builds the action; the overload above that takes a body and a cut carries it out. Only
// headings use level.
FormatAction line_prefix(LinePrefixKind kind, uint8_t level) {
  return {FormatAction::LinePrefix{kind, level}};
}

std::vector<std::string> table_header_cells(size_t columns) {
  std::vector<std::string> cells;
  for (size_t i = 1; i <= columns; ++i) cells.push_back("Column " + std::to_string(i));
  return cells;
}

std::vector<std::string> table_rule_cells(const std::vector<std::string>& header) {
  std::vector<std::string> cells;
  for (const auto& h : header) cells.emplace_back(char_count(h) + 2, '-');
  return cells;
}

std::vector<std::string> table_blank_cells(const std::vector<std::string>& header) {
  std::vector<std::string> cells;
  for (const auto& h : header) cells.emplace_back(char_count(h) + 2, ' ');
  return cells;
}

void merge_recipients(std::string& field, std::string_view value) {
  const std::string_view trimmed = util::trim_white_space(value);
  if (trimmed.empty()) return;
  // A value already found in the field, ignoring case, isn't added, so inserting the same snippet
  // twice doesn't repeat its recipients.
  if (util::to_lower(field).find(util::to_lower(trimmed)) != std::string::npos) return;
  const std::string_view current = util::trim_white_space(field);
  // A separator is added only after existing text that doesn't end in one: "a" and "b" give "a;
  // b", while "a; " gets just "b".
  if (!current.empty() && !ends_with(current, ";")) field += "; ";
  field += trimmed;
}

void toolbar_action(compose::ComposeState& state, const FormatAction& action) {
  // A copy, because the cut's views point into it while the command runs and the snippet command
  // gets the state itself to change.
  const std::string body = state.body;
  const Cut c = cut(body, state.selection.first, state.selection.second);
  using A = FormatAction;
  TextEdit edit = std::visit(
      [&](const auto& a) -> TextEdit {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::InsertBlock>) {
          const size_t n = char_count(a.text);
          // Both positions are the block's length, so the caret stands right after it.
          return insert_block(body, c.s, c.e, a.text, n, n);
        } else if constexpr (std::is_same_v<T, A::Snippet>) {
          return snippet(state, c, a.snippet);
        } else if constexpr (std::is_same_v<T, A::Wrap>) {
          return wrap(c, a.marker, a.placeholder);
        } else if constexpr (std::is_same_v<T, A::LinePrefix>) {
          return line_prefix(body, c, a.kind, a.level);
        } else if constexpr (std::is_same_v<T, A::CodeBlock>) {
          return code_block(body, c);
        } else if constexpr (std::is_same_v<T, A::Link>) {
          return link(c);
        } else if constexpr (std::is_same_v<T, A::Table>) {
          return table(body, c, a.rows, a.columns);
        } else {
          // The rule is three characters long, so 4 puts the caret past the line feed that follows
          // it, on the next line.
          return insert_block(body, c.s, c.e, "---", 4, 4);
        }
      },
      action.value);
  // Written only after the edit is complete, since the edit owns its text and no longer needs the
  // cut.
  state.body = std::move(edit.text);
  state.selection = {edit.start, edit.end};
  state.restore_selection = state.selection;
  state.preview = false;
}

}  // namespace ui::format
