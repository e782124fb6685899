// Writing a value into query text so that the parser reads it back as one
// term with that value, whatever the value holds. The language has no escape
// character, so a double quote inside a value can't be written at all: it is
// dropped (the matcher's word splitting ignores it anyway).
#pragma once

#include <string>
#include <string_view>

namespace query {

// True when the value can't stand bare after a field prefix (or alone, as
// free text when free_text is set): it is empty, holds white space, a
// parenthesis, "|" or a double quote, begins with "-", is one of the
// keywords OR, NOT and AND, or (free text only) holds a colon, which would
// make its first part a field word.
bool value_needs_quotes(std::string_view value, bool free_text);

// The value in double quotes with every double quote removed. For free
// text holding a colon a blank is put first inside the quotes: the parser
// then sees no field word, and trims the blank off the term.
std::string quote_value(std::string_view value, bool free_text);

// The value bare when that is safe, else quote_value.
std::string write_value(std::string_view value, bool free_text);

}  // namespace query
