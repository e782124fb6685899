// Plain-text mail to Document: paragraphs, headings, lists, pipe and tab
// tables and fenced code read line by line, web addresses linked, the
// signature after a "--" line marked, and quoted earlier messages split off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/doc/document.hpp"

namespace ui::doc {

Document from_text(std::string_view text);

std::vector<Block> parse_text_lines(const std::vector<std::string_view>& lines);
void flush_text_paragraph(std::vector<std::string_view>& pending, std::vector<Block>& blocks);
// The spans of a text, web addresses as link spans.
std::vector<Span> linkify(std::string_view text);
std::vector<std::string> split_pipe_row(std::string_view line);

}  // namespace ui::doc
