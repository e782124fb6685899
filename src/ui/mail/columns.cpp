#include "ui/mail/columns.hpp"

#include "util/unicode.hpp"

namespace ui::mail {

std::vector<std::string_view> column_cells(const std::vector<std::vector<std::string>>& rows,
                                           size_t column) {
  std::vector<std::string_view> out;
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    const std::string& cell = row[column];
    if (!util::trim_white_space(cell).empty()) out.emplace_back(cell);
  }
  return out;
}

}  // namespace ui::mail
