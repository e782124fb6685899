// HTML mail as plain text: a renderer over gumbo's HTML5 tree that lays out
// blocks, lists, quotes, tables and links on a fixed column width. The search
// text of HTML bodies and the plain alternative of sent mail come from here.
// Kept apart from the model's other text steps (and in a library of its own)
// so that only the modules that render HTML link gumbo.
#pragma once

#include <string>
#include <string_view>

namespace model {

// Lines wrap at this many columns in html_to_text.
inline constexpr int kHtmlTextWidth = 110;

// The HTML rendered as plain text wrapped at `width` columns: blocks on lines
// of their own, paragraphs separated by empty lines, em/dt between single
// asterisks, strong/b between double ones, code between backquotes, links as
// "[text][n]" with their targets listed at the end. When the HTML cannot be
// rendered (it nests deeper than the renderer follows), the input comes back
// unchanged. Never fails.
std::string html_to_text(std::string_view html, int width = kHtmlTextWidth);

}  // namespace model
