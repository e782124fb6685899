// Message bodies to the HTML that is sent. Markdown goes through md4c
// (CommonMark with pipe tables, strikethrough and task lists, nothing else)
// and our own writer, which gives every element fixed inline styles: no style
// sheet, no classes, no wrapper. Raw HTML typed into a body is shown as text.
#pragma once

#include <string>
#include <string_view>

namespace markdown {

// Markdown bodies through to_html, plain bodies escaped with "<br>" lines.
std::string body_to_html(std::string_view body, bool is_markdown);
std::string to_html(std::string_view markdown);
// "&", "<", ">" and the double quote; the apostrophe stays.
std::string escape_html(std::string_view text);

}  // namespace markdown
