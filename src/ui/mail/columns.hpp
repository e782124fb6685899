// Table columns as the mail views and the document converter judge them:
// the cells of one column that hold something, and whether enough of them
// match a pattern for the whole column to count as matching.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui::mail {

// The cells of column `column`, in row order, leaving out empty and
// white-space-only cells. A row too short to reach the column has no cell
// there (mail tables are often ragged).
std::vector<std::string_view> column_cells(const std::vector<std::vector<std::string>>& rows,
                                           size_t column);

// At least 60 % of the non-blank cells match; a column with no such cell
// never does.
inline bool mostly_matching(size_t matches, size_t cells) {
  return cells > 0 && matches * 10 >= cells * 6;
}

// Whether the column's non-blank cells, trimmed, mostly satisfy the test.
template <class Test>
bool column_matches(const std::vector<std::vector<std::string>>& rows, size_t column, Test&& test);

}  // namespace ui::mail

#include "util/unicode.hpp"

template <class Test>
bool ui::mail::column_matches(const std::vector<std::vector<std::string>>& rows, size_t column,
                              Test&& test) {
  auto cells = column_cells(rows, column);
  size_t matches = 0;
  for (std::string_view cell : cells) {
    if (test(util::trim_white_space(cell))) ++matches;
  }
  return mostly_matching(matches, cells.size());
}
