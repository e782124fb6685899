// Pieces of the addresses the Microsoft 365 client sends and receives.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace graph {

// An application/x-www-form-urlencoded value: ASCII letters, digits, "*",
// "-", ".", "_" stay, a space becomes "+", every other byte "%XX".
std::string url_encode(std::string_view text);

// A value put into a request path: only what would change the path is
// encoded ("/", "?", "#", "%", blanks, controls and non-ASCII bytes), so ids
// and mail addresses go out as they are.
std::string path_segment(std::string_view value);

// Decodes the query of a redirect address (the text after "?") as
// application/x-www-form-urlencoded pairs into `out`; a later pair replaces
// an earlier one of the same name. Bytes that aren't UTF-8 become U+FFFD.
void parse_query_pairs(std::string_view query, std::map<std::string, std::string>& out);

}  // namespace graph
