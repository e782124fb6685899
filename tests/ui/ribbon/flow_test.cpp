// Where the ribbon's groups go, from the widths they took when last drawn.
#include "ui/ribbon/flow.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ui::ribbon {
namespace {

// The flags stand for a separator before the group, a new row before it, and wrapping inside the
// group. The first group needs none of them.
constexpr FlowStep kFirst{};
constexpr FlowStep kSep{true, false, false};
constexpr FlowStep kRow{false, true, false};

TEST(Flow, RowsSeparatorsWrappedGroupsAndTheTail) {
  using W = std::vector<std::optional<float>>;
  struct Case {
    const char* name;
    float row;
    // A group without a width counts as 0 wide. With 120 of room, 100 + 13 = 113 still fits, but
    // another 13 makes 126 and starts a row.
    W widths;
    // A tail without a width is taken as 30, as in 312 - 200 - 30 - 6.
    std::optional<float> tail;
    // An empty tail space means the tail isn't drawn, while 0 means it just fits.
    FlowPlan want;
  } cases[] = {
      {"wide: one row, tail at the right",
       1000,
       W{100, 200, 300},
       30,
       {{kFirst, kSep, kSep}, 1000 - 626 - 30 - 6}},
      // 100 + 13 + 200 = 313; 13 + 300 more doesn't fit in 500.
      {"narrow: the last group moves whole",
       500,
       W{100, 200, 300},
       30,
       {{kFirst, kSep, kRow}, 500 - 300 - 30 - 6}},
      {"exactly the room: still on the row", 313, W{100, 200}, std::nullopt, {{kFirst, kSep}, {}}},
      {"a point short: next row",
       312,
       W{100, 200},
       std::nullopt,
       {{kFirst, kRow}, 312 - 200 - 30 - 6}},
      {"unmeasured groups need only the separator's room",
       120,
       W{100, std::nullopt, std::nullopt},
       std::nullopt,
       {{kFirst, kSep, kRow}, 120 - 30 - 6}},
      {"tail left out below its width and 6", 313 + 35, W{100, 200}, 30, {{kFirst, kSep}, {}}},
      {"tail at exactly its width and 6", 313 + 36, W{100, 200}, 30, {{kFirst, kSep}, 0}},
      {"wider than the ribbon: wrapped on rows of its own",
       400,
       W{100, 900, 50},
       30,
       {{kFirst, {false, true, true}, kRow}, 400 - 50 - 30 - 6}},
      {"hidden everything: only the tail", 400, W{}, std::nullopt, {{}, 400 - 30 - 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FlowPlan got = plan_flow(c.row, c.widths, c.tail);
    EXPECT_EQ(got.steps, c.want.steps);
    EXPECT_EQ(got.tail_space, c.want.tail_space);
  }
}

TEST(Flow, TailSpaceIsRoundedToAThirtySecond) {
  // 100.3 - 30 - 6 is 64.3, and 64.3 * 32 is 2057.6, so an unrounded result would fail below.
  const auto plan = plan_flow(100.3f, {}, 30);
  ASSERT_TRUE(plan.tail_space);
  EXPECT_FLOAT_EQ(*plan.tail_space * 32, std::round(*plan.tail_space * 32));
}

TEST(Flow, SmallWidthChangesAreIgnored) {
  std::map<std::string, float> widths;
  EXPECT_TRUE(remember_width(widths, "mail.new", 100));
  EXPECT_FALSE(remember_width(widths, "mail.new", 100.5f));
  // Compared with the stored 100, not with the ignored 100.5, so the difference is 0.5 again and
  // small changes can't add up unnoticed.
  EXPECT_FALSE(remember_width(widths, "mail.new", 99.5f));
  EXPECT_EQ(widths["mail.new"], 100);
  EXPECT_TRUE(remember_width(widths, "mail.new", 100.6f));
  EXPECT_EQ(widths["mail.new"], 100.6f);
}

}  // namespace
}  // namespace ui::ribbon
