// A parsed query as an SQL condition over the cached messages (alias m).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "query/expr.hpp"
#include "util/result.hpp"

namespace query {

// A value for one "?" placeholder.
using SqlParam = std::variant<std::string, int64_t>;

// The condition text: one parenthesised expression, or "1". Its parameters
// are appended to params in placeholder order. Fails only on a tree deeper
// than kMaxDepth.
util::Result<std::string> to_sql(const QueryExpr& query, std::vector<SqlParam>& params,
                                 int64_t now);

// "%" + text + "%" for LIKE ... ESCAPE '\' with backslash, % and _ escaped.
std::string escape_like(std::string_view text);

// The well-known folder name a folder word stands for ("trash" is
// "deleteditems"), or the word itself. The word is lower-case.
std::string well_known_folder_name(std::string_view word);

}  // namespace query
