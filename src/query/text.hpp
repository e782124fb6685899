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

}  // namespace query
