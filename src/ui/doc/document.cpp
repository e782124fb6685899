/*
 * Gives the nested block types their comparison, copying and freeing. The destructors and
 * assignments of Quote and Columns hand their old children to dismantle_blocks, which flattens the
 * nesting into a heap-held list, so stack use while freeing does not grow with depth. Copying and
 * comparing do still recurse.
 */
#include "ui/doc/document.hpp"

#include <utility>

namespace ui::doc {

bool same_style(const Span& a, const Span& b) {
  return a.link == b.link && a.size == b.size && a.color == b.color && a.bold == b.bold &&
         a.italic == b.italic && a.code == b.code;
}

namespace {

// One level is enough to look at, because deeper nesting can only sit inside a Quote or Columns
// found here.
bool holds_nested(const std::vector<Block>& blocks) {
  for (const auto& b : blocks) {
    if (b.is<Quote>() || b.is<Columns>()) return true;
  }
  return false;
}

}  // namespace

// Moves every nested block into one flat work list and frees them from there:
// each block is destroyed only after its own children were moved out, so no
// destructor ever runs inside another one of the same kind.
void dismantle_blocks(std::vector<Block>& blocks) {
  // This shortcut also stops the recursion: the destructor of an emptied Quote calls back with an
  // empty list and ends here.
  if (!holds_nested(blocks)) {
    blocks.clear();
    return;
  }
  std::vector<Block> work = std::move(blocks);
  blocks.clear();
  while (!work.empty()) {
    // The block leaves the list before its children are pushed, since a push may reallocate the
    // storage it lived in.
    Block b = std::move(work.back());
    work.pop_back();
    if (auto* q = b.get<Quote>()) {
      for (auto& inner : q->blocks) work.push_back(std::move(inner));
      q->blocks.clear();
    } else if (auto* c = b.get<Columns>()) {
      for (auto& column : c->columns) {
        for (auto& inner : column) work.push_back(std::move(inner));
        column.clear();
      }
      c->columns.clear();
    }
  }
}

Quote::Quote(std::vector<Block> b) : blocks(std::move(b)) {}
Quote::Quote(const Quote&) = default;
Quote::Quote(Quote&&) noexcept = default;
Quote& Quote::operator=(const Quote& other) {
  if (this != &other) {
    // The copy is made before the old blocks go, so `other` may live inside this quote, and a
    // failed copy leaves the target unchanged.
    std::vector<Block> copy = other.blocks;
    dismantle_blocks(blocks);
    blocks = std::move(copy);
  }
  return *this;
}
Quote& Quote::operator=(Quote&& other) noexcept {
  if (this != &other) {
    dismantle_blocks(blocks);
    blocks = std::move(other.blocks);
  }
  return *this;
}
Quote::~Quote() { dismantle_blocks(blocks); }
bool Quote::operator==(const Quote& other) const { return blocks == other.blocks; }

Columns::Columns(std::vector<std::vector<Block>> c) : columns(std::move(c)) {}
Columns::Columns(const Columns&) = default;
Columns::Columns(Columns&&) noexcept = default;
Columns& Columns::operator=(const Columns& other) {
  if (this != &other) {
    auto copy = other.columns;
    for (auto& column : columns) dismantle_blocks(column);
    columns = std::move(copy);
  }
  return *this;
}
Columns& Columns::operator=(Columns&& other) noexcept {
  if (this != &other) {
    for (auto& column : columns) dismantle_blocks(column);
    columns = std::move(other.columns);
  }
  return *this;
}
Columns::~Columns() {
  for (auto& column : columns) dismantle_blocks(column);
}
bool Columns::operator==(const Columns& other) const { return columns == other.columns; }

}  // namespace ui::doc
