#include "ui/team_ui/ago.hpp"

#include <gtest/gtest.h>

namespace ui::team_ui {
namespace {

TEST(AgoText, WholeUnitsFromJustNowToDays) {
  const int64_t now = 1'700'000'000;
  struct Case {
    int64_t back;
    const char* text;
  };
  for (const Case& c :
       {Case{-30, "just now"}, Case{0, "just now"}, Case{59, "just now"}, Case{60, "1 min ago"},
        Case{3'599, "59 min ago"}, Case{3'600, "1 h ago"}, Case{86'399, "23 h ago"},
        Case{86'400, "1 days ago"}, Case{3 * 86'400 + 5, "3 days ago"}}) {
    SCOPED_TRACE(c.back);
    EXPECT_EQ(ago_text(now - c.back, now), c.text);
  }
  // A missing time reads as 0.
  EXPECT_EQ(ago_text(0, now), "19675 days ago");
}

}  // namespace
}  // namespace ui::team_ui
