// A signature as the lines of text the box under its name shows, and the
// signature's HTML after the user edited those lines.
//
// A line ends at a line break and where a block (a paragraph, a list item,
// a table cell...) ends or begins after some content. Editing keeps every
// line whose text stayed as it was, markup, pictures and all; a changed line
// keeps its first run of text's markup (a bold name stays bold); a new line
// goes in right after the line it follows, in the same block. So text typed
// into the box lands in the signature without losing what the HTML editor
// made.
#pragma once

#include <string>
#include <string_view>

namespace ui::sigs {

// The lines, joined with "\n"; entities read, runs of blanks inside a line
// as they are, blanks at a line's ends trimmed.
std::string signature_text(std::string_view html);

// The HTML whose signature_text is `text`, made from `html` by the fewest
// line changes.
std::string edit_signature_text(std::string_view html, std::string_view text);

}  // namespace ui::sigs
