/*
 * Works out the text and cursor that follow from pressing Enter in a list or quote, and from
 * putting a block into a body. Positions come in as characters, are turned into byte offsets for
 * cutting, and go back out as characters. For Enter, the cursor's line is split into slices, and
 * those slices decide between an ordinary break, a new item and leaving the list. The slices are
 * views of the input text, so they are used before it goes away.
 */
#include "ui/format/markdown_edit.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace ui::format {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// An odd number of fence lines before the cursor: it stands inside code.
bool inside_code_fence(std::string_view before) {
  // Flipped by each line that starts with three backticks. The unfinished last line counts too, so
  // a cursor right after an opening fence is already inside.
  bool inside = false;
  size_t start = 0;
  for (;;) {
    const size_t feed = before.find('\n', start);
    std::string_view line = before.substr(
        start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    if (feed != std::string_view::npos && ends_with(line, "\r")) line.remove_suffix(1);
    // Leading white space of any kind may stand before a fence.
    size_t pos = 0;
    while (pos < line.size()) {
      // Decoding moves next, and pos follows only past white space, so pos ends on the first other
      // character.
      size_t next = pos;
      if (!util::is_white_space(util::next_code_point(line, next))) break;
      pos = next;
    }
    if (starts_with(line.substr(pos), "```")) inside = !inside;
    if (feed == std::string_view::npos) return inside;
    start = feed + 1;
  }
}

std::string next_marker(const ListMarker& m) {
  switch (m.kind) {
    case MarkerKind::Task:
      // A new task starts unticked, even after a ticked one.
      return "- [ ] ";
    case MarkerKind::Numbered: {
      // The marker ends in two characters, ". " or ") ", which are kept: "9) " is followed by "10)
      // ". The parser allows at most four digits, so the sum below can't overflow.
      const std::string_view digits = m.marker.substr(0, m.marker.size() - 2);
      unsigned long n = 0;
      for (char c : digits) n = n * 10 + static_cast<unsigned long>(c - '0');
      return std::to_string(n + 1) + std::string(m.marker.substr(m.marker.size() - 2));
    }
    default:
      return std::string(m.marker);
  }
}

}  // namespace

ListMarker parse_list_marker(std::string_view line) {
  ListMarker m;
  size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ') ++spaces;
  m.indent = line.substr(0, spaces);
  const std::string_view after = line.substr(spaces);
  size_t marker = 0;
  // Tasks are tested before bullets because "- [ ] " starts with "- " as well.
  if (starts_with(after, "- [ ] ") || starts_with(after, "- [x] ") ||
      starts_with(after, "- [X] ")) {
    marker = 6;
    m.kind = MarkerKind::Task;
  } else if (starts_with(after, "- ") || starts_with(after, "* ") || starts_with(after, "+ ")) {
    marker = 2;
    m.kind = MarkerKind::Bullet;
  } else {
    size_t digits = 0;
    while (digits < after.size() && is_digit(after[digits])) ++digits;
    size_t hashes = 0;
    while (hashes < after.size() && after[hashes] == '#') ++hashes;
    const std::string_view past = after.substr(digits);
    // One to four digits count as a number: "12. " is a marker, while "12345. " is ordinary text.
    if (digits >= 1 && digits <= 4 && (starts_with(past, ". ") || starts_with(past, ") "))) {
      marker = digits + 2;
      m.kind = MarkerKind::Numbered;
    } else if (hashes >= 1 && hashes <= 6 && after.substr(hashes, 1) == " ") {
      marker = hashes + 1;
      m.kind = MarkerKind::Heading;
    }
  }
  // With no marker found the length is 0, so marker is empty and rest is the whole line after its
  // indentation.
  m.marker = after.substr(0, marker);
  m.rest = after.substr(marker);
  return m;
}

std::optional<TextEdit> continue_list(std::string_view text, size_t cursor) {
  cursor = std::min(cursor, util::char_count(text));
  const size_t at = util::byte_offset_of_char(text, cursor);
  if (inside_code_fence(text.substr(0, at))) return std::nullopt;

  // The search starts one byte before the cursor because a line feed at the cursor ends the
  // current line. At 0 there is no such byte, and at - 1 would wrap around.
  const size_t feed_before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const size_t line_start = feed_before == std::string_view::npos ? 0 : feed_before + 1;
  size_t line_end = text.find('\n', at);
  if (line_end == std::string_view::npos) line_end = text.size();
  const std::string_view line = text.substr(line_start, line_end - line_start);

  ListMarker m;
  if (starts_with(line, "> ")) {
    // A quote keeps the kind None and is told from plain text by its non-empty marker, which is
    // why the test below looks at the marker.
    m = {line.substr(0, 0), line.substr(0, 2), line.substr(2), MarkerKind::None};
  } else if (line == ">") {
    m = {line.substr(0, 0), line, line.substr(1), MarkerKind::None};
  } else {
    m = parse_list_marker(line);
  }
  if (m.marker.empty() || m.kind == MarkerKind::Heading) return std::nullopt;
  // With the cursor inside the indentation or marker, a new item would cut the marker in two.
  if (at < line_start + m.indent.size() + m.marker.size()) return std::nullopt;

  if (util::trim_white_space(m.rest).empty()) {
    // An empty item: the user is leaving the list.
    const std::string_view before = text.substr(0, line_start);
    // The marker's line is replaced by a blank line unless one is already there. "- a\n- " becomes
    // "- a\n\n" with the cursor at 5.
    const std::string_view separator = before.empty() || ends_with(before, "\n\n") ? "" : "\n";
    TextEdit edit;
    edit.text = std::string(before) + std::string(separator) + std::string(text.substr(line_end));
    edit.start = edit.end = util::char_count(before) + util::char_count(separator);
    return edit;
  }
  // Text after the cursor moves into the new item: "1. ab" with the cursor at 4 becomes "1. a\n2.
  // b", and the cursor lands at 8, before the b.
  const std::string inserted = "\n" + std::string(m.indent) + next_marker(m);
  TextEdit edit;
  edit.text = std::string(text.substr(0, at)) + inserted + std::string(text.substr(at));
  edit.start = edit.end = cursor + util::char_count(inserted);
  return edit;
}

TextEdit insert_block(std::string_view text, size_t start, size_t end, std::string_view block,
                      size_t block_start, size_t block_end) {
  const size_t from = util::byte_offset_of_char(text, start);
  // An end before the start counts as an empty selection, so nothing is replaced.
  const size_t to = std::max(from, util::byte_offset_of_char(text, end));
  const std::string_view before = text.substr(0, from);
  const std::string_view after = text.substr(to);
  // Only the missing line feeds are added: none at the start of the text or after a blank line,
  // one after a single line feed, else two.
  std::string_view separator_before = "\n\n";
  if (before.empty() || ends_with(before, "\n\n"))
    separator_before = "";
  else if (ends_with(before, "\n"))
    separator_before = "\n";
  // At the end of the text one line feed is enough to close the block's last line.
  std::string_view separator_after = "\n\n";
  if (starts_with(after, "\n\n"))
    separator_after = "";
  else if (after.empty() || starts_with(after, "\n"))
    separator_after = "\n";
  TextEdit edit;
  edit.text = std::string(before) + std::string(separator_before) + std::string(block) +
              std::string(separator_after) + std::string(after);
  // The block's own positions move by all that now stands before it. A block put at the end of
  // "ab" starts at 4: two letters and two line feeds.
  const size_t shift = util::char_count(before) + util::char_count(separator_before);
  edit.start = block_start + shift;
  edit.end = block_end + shift;
  return edit;
}

}  // namespace ui::format
