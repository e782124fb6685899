/*
 * Draws small scenes through ImGui and checks which pixel rectangles the damage tracker reports as
 * changed from one frame to the next. Each test feeds scenes through one fixture whose tracker
 * remembers what came before, so the order of the frames decides every result. A test's first
 * frame therefore comes back whole and serves as the baseline for the next.
 */
#include "ui/host/damage.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/widgets/test_window.hpp"

namespace {

using ui::host::FrameDamage;
using ui::host::PixelRect;

// Two texts at fixed places; what a frame draws follows from them.
struct Scene {
  std::string top = "Send/Receive…", bottom = "All folders";
  float top_x = 40;
  bool callback = false;
};

class Damage : public ::testing::Test {
 protected:
  std::vector<PixelRect> frame(const Scene& s, bool everything = false) {
    window_.frame([&] {
      ImGui::SetCursorPos(ImVec2(s.top_x, 40));
      ImGui::TextUnformatted(s.top.c_str());
      ImGui::SetCursorPos(ImVec2(40, 400));
      ImGui::TextUnformatted(s.bottom.c_str());
      if (s.callback)
        ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {},
                                                nullptr);
    });
    return damage_.compare(*ImGui::GetDrawData(), everything);
  }
  // Looks at rows only, so a rectangle may have any width. An empty list gives false, so a test
  // expecting a redraw can't pass when nothing was reported.
  static bool within(const std::vector<PixelRect>& rects, int y0, int y1) {
    for (const PixelRect& r : rects)
      if (r.y0 < y0 || r.y1 > y1) return false;
    return !rects.empty();
  }
  // The right and bottom edges are exclusive: a rectangle with x0 0 and x1 32 covers x 31 but not
  // 32.
  static bool covers(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
      if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
  }

  ui::testing::TestWindow window_;
  FrameDamage damage_;
  // Must match the test window's size in pixels, or the whole-frame checks fail.
  const std::vector<PixelRect> whole_{PixelRect{0, 0, 1400, 500}};
};

TEST_F(Damage, TheFirstFrameIsWholeAndTheSameFrameAgainIsNothing) {
  Scene s;
  EXPECT_EQ(frame(s), whole_);
  EXPECT_TRUE(frame(s).empty());
  EXPECT_EQ(frame(s, true), whole_) << "a texture changed";
  // The forced frame became the baseline too, so repeating it reports nothing.
  EXPECT_TRUE(frame(s).empty());
}

TEST_F(Damage, AChangedTextIsRedrawnInItsOwnTilesOnly) {
  Scene s;
  frame(s);
  // Starts with the old words, so their glyphs stay put and x 45 needs no redraw, while x 160 lies
  // in the added part.
  s.bottom = "All folders are up to date.";
  const auto rects = frame(s);
  EXPECT_TRUE(within(rects, 352, 448)) << "only the tiles around the bottom line";
  EXPECT_TRUE(covers(rects, 160, 405)) << "the words added";
  EXPECT_FALSE(covers(rects, 45, 405)) << "the words it had";
  EXPECT_TRUE(frame(s).empty());
}

TEST_F(Damage, AMovedTextIsRedrawnWhereItWasAndWhereItIs) {
  Scene s;
  frame(s);
  s.top_x = 700;
  const auto rects = frame(s);
  EXPECT_TRUE(within(rects, 0, 96));
  EXPECT_TRUE(covers(rects, 45, 45)) << "where it was";
  EXPECT_TRUE(covers(rects, 705, 45)) << "where it is";
}

TEST_F(Damage, DrawCallbacksCantBeFollowed) {
  Scene s;
  frame(s);
  s.callback = true;
  EXPECT_EQ(frame(s), whole_);
  s.callback = false;
  EXPECT_EQ(frame(s), whole_) << "the frame after is drawn whole too";
  EXPECT_TRUE(frame(s).empty());
}

}  // namespace
