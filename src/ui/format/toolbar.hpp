// The composer's editing commands. Every command, however it was started (a
// key, a toolbar button, a menu item, a snippet), is one FormatAction, and
// toolbar_action is the one place that changes the body text for it: it
// writes the new body and the selection the editor is to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/snippets.hpp"
#include "ui/compose/state.hpp"

namespace ui::format {

enum class LinePrefixKind : uint8_t { Bullet = 0, Numbered = 1, Quote = 2, Heading = 3 };

struct FormatAction {
  struct InsertBlock {
    std::string text;
  };
  // Already filled for the message.
  struct Snippet {
    settings::Snippet snippet;
  };
  struct Wrap {
    std::string marker, placeholder;
  };
  struct LinePrefix {
    LinePrefixKind kind = LinePrefixKind::Bullet;
    uint8_t level = 0;  // headings: 1 to 3, 0 for "Normal text"
  };
  struct CodeBlock {};
  struct Link {};
  struct Table {
    unsigned rows = 2, columns = 2;
  };
  struct Divider {};
  std::variant<InsertBlock, Snippet, Wrap, LinePrefix, CodeBlock, Link, Table, Divider> value;
};

// The wrap commands' markers and placeholders.
FormatAction bold();
FormatAction italic();
FormatAction strikethrough();
FormatAction inline_code();
FormatAction line_prefix(LinePrefixKind kind, uint8_t level = 0);

// Applies the command to the body at the selection (clamped to the body),
// sets selection and restore_selection to the result and leaves preview.
void toolbar_action(compose::ComposeState& state, const FormatAction& action);

// "Column 1" to "Column n"; the rule and empty cells are two longer.
std::vector<std::string> table_header_cells(size_t columns);
std::vector<std::string> table_rule_cells(const std::vector<std::string>& header);
std::vector<std::string> table_blank_cells(const std::vector<std::string>& header);

// A snippet's Cc or Bcc added to a recipient field unless it already holds
// it (letter case aside): after "; " unless the field is empty or ends with
// ";".
void merge_recipients(std::string& field, std::string_view value);

}  // namespace ui::format
