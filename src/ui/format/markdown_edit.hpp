// The body editor's Markdown behaviour as pure text functions: Enter
// continues a list item or quote, a block goes in with blank lines around
// it, and a line splits into indentation, marker and content. They take and
// return text and positions only, never the widget.
//
// Positions are characters (code points) from the start of the text, as the
// editor reports its cursor; a position past the end means the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ui::format {

enum class MarkerKind { None, Task, Bullet, Numbered, Heading };

// Three consecutive slices of one line (without its line break).
struct ListMarker {
  std::string_view indent;  // leading spaces (U+0020 only)
  std::string_view marker;  // "- [ ] ", "- ", "12. ", "3) ", "## ", or empty
  std::string_view rest;
  MarkerKind kind = MarkerKind::None;
};

ListMarker parse_list_marker(std::string_view line);

// A new text and the selection to put in it.
struct TextEdit {
  std::string text;
  size_t start = 0;
  size_t end = 0;
  bool operator==(const TextEdit&) const = default;
};

// What Enter does at the cursor: none for an ordinary line break (no
// marker, a heading, the cursor inside the marker, inside a code fence);
// else the text with the next item begun, or the empty item removed.
std::optional<TextEdit> continue_list(std::string_view text, size_t cursor);

// Replaces the selection [start, end) with block, blank lines around it; the
// new selection is [block_start, block_end) inside the block.
TextEdit insert_block(std::string_view text, size_t start, size_t end, std::string_view block,
                      size_t block_start, size_t block_end);

}  // namespace ui::format
