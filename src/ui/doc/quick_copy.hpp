// One-click copyable items in message text: codes, references, phone
// numbers, addresses, IP addresses, tracking numbers and links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/doc/document.hpp"

namespace ui::doc {

enum class QuickCopyKind { Code, Reference, Phone, Email, IP, Tracking, Link };

// The label views show for a kind ("Code", "Reference", ...).
std::string_view quick_copy_label(QuickCopyKind kind);

struct QuickCopy {
  QuickCopyKind kind = QuickCopyKind::Code;
  std::string text;  // as written in the source text
  size_t start = 0;  // byte offsets in the searched text (0 in a document's list)
  size_t end = 0;
  bool operator==(const QuickCopy&) const = default;
};

// Items of one text, ordered by start, never overlapping.
std::vector<QuickCopy> detect_quick_copies(std::string_view text);
// Items of a document's blocks (not its history): no Email or Link items,
// each kind and text once, positions 0.
std::vector<QuickCopy> find_quick_copies(const Document& doc);
// Appends the texts of a block that are searched for items.
void block_text(const Block& block, std::vector<std::string>& out);
// The candidate order: by start, longer first, then by priority of the kind.
bool sort_detections(const QuickCopy& a, const QuickCopy& b);

}  // namespace ui::doc
