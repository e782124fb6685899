// Documents written back out: compact HTML with inline styles, plain text,
// and the three text forms of a table. Writers read blocks and never look at
// a document's history, summary or signature: callers pass the blocks they
// want written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/doc/document.hpp"

namespace ui::doc {

std::string escape_html(std::string_view text);
std::string span_to_html(const std::vector<Span>& spans);
std::string to_html(const std::vector<Block>& blocks);

std::string block_to_text(const Block& block);
std::string to_text(const std::vector<Block>& blocks);

std::string table_to_markdown(const Table& table);
std::string table_to_csv(const Table& table);
std::string table_to_tsv(const Table& table);

}  // namespace ui::doc
