// Search and rule texts to query trees. The one search language of the
// program: the search box, smart folders, saved views, local rules and the
// MCP server all parse with query::parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "query/expr.hpp"
#include "util/result.hpp"

namespace query {

// Parses a query. No value (nullopt) when the text holds no token at all
// (empty, blank, or only the keyword AND); what that selects is the caller's
// choice. A failure carries one sentence the user can read, such as
// "A quote isn't closed".
util::Result<std::optional<QueryExpr>> parse(std::string_view text);

// The sentence naming the first word that reads as an operator the language
// doesn't have (foo:bar), which parse takes as plain text; none when every
// such word is known, or the text doesn't tokenize.
std::optional<std::string> unknown_operator(std::string_view text);

// "7d", "12h", "2w", "3m" (30 days), "1y" (365 days) to seconds; none when
// the value is not a count with a known unit or the product doesn't fit.
std::optional<int64_t> parse_age(std::string_view value);

// "2026-11-01" or "2026/11/1" to the Unix time of that day's local midnight;
// none when the text is no such date or when local midnight of that day is
// skipped or repeated by a clock change. The local zone is the one TZ names
// when it is set, else the system's.
std::optional<int64_t> parse_date(std::string_view value);
// The same in a named zone (an IANA name such as "America/Havana").
std::optional<int64_t> parse_date_in_zone(std::string_view value, std::string_view zone);

// A Text term from a field value: trimmed and lower-cased; none when empty.
std::optional<QueryExpr> text_term(std::string_view value, bool quoted, TextField field);

}  // namespace query
