#include "ui/mail/columns.hpp"

#include <gtest/gtest.h>

namespace ui::mail {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(ColumnCells, SkipsBlankCellsAndRowsTooShort) {
  const Rows rows{{"a", "1"}, {"b"}, {"c", "  "}, {}, {"d", "\u00A0\t"}, {"e", " 2 "}};
  const auto cells = column_cells(rows, 1);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0], "1");
  EXPECT_EQ(cells[1], " 2 ");  // the cell as it is, not trimmed
  EXPECT_EQ(cells[1].data(), rows[5][1].data());
  EXPECT_TRUE(column_cells(rows, 7).empty());
}

TEST(ColumnMatches, SixtyPercentOfNonBlankCells) {
  auto digit = [](std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; };
  struct Case {
    Rows rows;
    bool want;
  };
  const Case cases[] = {
      {{{"1"}, {"2"}, {"3"}, {"x"}, {"y"}}, true},               // 3 of 5 is exactly 60 %
      {{{"1"}, {"2"}, {"x"}, {"y"}}, false},                     // 2 of 4
      {{{"1"}, {"2"}, {"3"}, {"x"}, {"y"}, {""}, {" "}}, true},  // blanks don't count
      {{{"1"}, {}, {}, {"x"}, {"y"}}, false},                    // short rows aren't cells
      {{{" 7 "}, {"\t8"}}, true},                                // tested trimmed
      {{{""}, {" "}, {}}, false},                                // no cells: never matching
  };
  for (const auto& c : cases) {
    EXPECT_EQ(column_matches(c.rows, 0, digit), c.want) << c.rows.size() << " rows";
  }
}

}  // namespace
}  // namespace ui::mail
