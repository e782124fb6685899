// Word splitting shared by the SQL compiler and the in-memory matcher, so
// that both see the same words in a term.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace query {

// Maximal runs of letters and digits of any script; everything else
// separates. Used on text that is already lower-case.
std::vector<std::string> split_words(std::string_view text);

// True when a from:, to: or cc: value is one whole mail address (a local
// part, one "@" and a domain with a dot in it, no white space). Such a value names one
// sender or recipient and matches that address exactly: blocking
// bob@x.com must not reach alice.bob@x.com or bob@x.community.
bool is_whole_address(std::string_view value);

}  // namespace query
