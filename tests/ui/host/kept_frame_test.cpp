// Which pixels a frame redraws: where its triangles differ from the last
// frame's, taken from draw lists built by hand (no GL needed).
#include "ui/host/kept_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace ui::host {
namespace {

struct Tri {
  float x, y;  // top-left corner; the triangle spans 10 x 10 pixels
  ImU32 colour = 0xffffffff;
  ImVec4 clip{0, 0, 200, 100};
};

// One draw list per inner vector, each triangle its own command.
class Frame {
 public:
  explicit Frame(const std::vector<std::vector<Tri>>& lists) {
    for (const auto& tris : lists) {
      auto& list = lists_.emplace_back(std::make_unique<ImDrawList>(nullptr));
      for (const Tri& t : tris) {
        ImDrawCmd cmd;
        cmd.ClipRect = t.clip;
        cmd.IdxOffset = static_cast<unsigned>(list->IdxBuffer.Size);
        cmd.ElemCount = 3;
        for (const ImVec2 p : {ImVec2(t.x, t.y), ImVec2(t.x + 10, t.y), ImVec2(t.x, t.y + 10)}) {
          list->IdxBuffer.push_back(static_cast<ImDrawIdx>(list->VtxBuffer.Size));
          list->VtxBuffer.push_back(ImDrawVert{p, ImVec2(0, 0), t.colour});
        }
        list->CmdBuffer.push_back(cmd);
      }
      pointers_.push_back(list.get());
    }
    data_.Valid = true;
    data_.CmdLists = pointers_.data();
    data_.CmdListsCount = static_cast<int>(pointers_.size());
    data_.DisplayPos = ImVec2(0, 0);
    data_.DisplaySize = ImVec2(200, 100);
    data_.FramebufferScale = ImVec2(1, 1);
  }
  ImDrawData& data() { return data_; }
  FrameTriangles read() { return read_triangles(data_); }

 private:
  std::vector<std::unique_ptr<ImDrawList>> lists_;
  std::vector<ImDrawList*> pointers_;
  ImDrawData data_;
};

const PixelRect kWhole{0, 0, 200, 100};

TEST(KeptFrame, RedrawsOnlyWhereTrianglesDiffer) {
  const Tri a{10, 10}, b{50, 10}, c{90, 10}, d{130, 60};
  Tri b_red = b;
  b_red.colour = 0xff0000ff;
  Tri b_clipped = b;
  b_clipped.clip = ImVec4(0, 0, 55, 100);
  // The corners reach a pixel further on each side, within the scissor.
  const PixelRect at_b{49, 9, 61, 21}, at_d{129, 59, 141, 71};
  struct Case {
    const char* what;
    std::vector<std::vector<Tri>> before, now;
    PixelRect changed;
  };
  const Case cases[] = {
      {"the same frame", {{a, b, c}, {d}}, {{a, b, c}, {d}}, {}},
      {"a colour in the middle", {{a, b, c}, {d}}, {{a, b_red, c}, {d}}, at_b},
      {"a triangle more (longer text)", {{a, c}, {d}}, {{a, b, c}, {d}}, at_b},
      {"a triangle fewer, in another list", {{a, b, c}, {d}}, {{a, b, c}, {}}, at_d},
      {"changes in two lists", {{a, b, c}, {d}}, {{a, b_red, c}, {}}, {49, 9, 141, 71}},
      {"the same triangle cut otherwise", {{a, b, c}}, {{a, b_clipped, c}}, at_b},
      {"another number of lists", {{a, b, c}, {d}}, {{a, b, c, d}}, kWhole},
  };
  for (const auto& c : cases) {
    Frame before(c.before), now(c.now);
    EXPECT_EQ(changed_pixels(before.read(), now.read(), kWhole), c.changed) << c.what;
  }
}

TEST(KeptFrame, AFrameItCannotReadIsRedrawnWhole) {
  Frame before({{Tri{10, 10}}}), now({{Tri{10, 10}}});
  now.data().CmdLists[0]->CmdBuffer[0].UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
  EXPECT_EQ(changed_pixels(before.read(), now.read(), kWhole), kWhole) << "a callback draws";
  Frame scaled({{Tri{10, 10}}});
  scaled.data().FramebufferScale = ImVec2(2, 2);
  EXPECT_EQ(changed_pixels(before.read(), scaled.read(), kWhole), kWhole) << "a scaled frame";
}

// The renderer's scissor truncates: a clip rectangle is set to the whole
// pixels it stands for, so that cutting it down to the changed area later
// cuts exactly there.
TEST(KeptFrame, ClipRectanglesBecomeTheWholePixelsOfTheirScissor) {
  Tri t{10, 10};
  t.clip = ImVec4(10.5f, 5.25f, 100.75f, 60.5f);
  Frame frame({{t}});
  const FrameTriangles read = frame.read();
  const ImVec4 clip = frame.data().CmdLists[0]->CmdBuffer[0].ClipRect;
  // x from 10, 90 wide; y as GL counts it from the bottom, (int)(100 - 60.5) = 39, 55 high.
  EXPECT_EQ(clip.x, 10);
  EXPECT_EQ(clip.z, 100);
  EXPECT_EQ(clip.w, 61);
  EXPECT_EQ(clip.y, 6);
  ASSERT_EQ(read.lists.size(), 1u);
  ASSERT_EQ(read.lists[0].bounds.size(), 1u);
  EXPECT_EQ(read.lists[0].bounds[0], (PixelRect{10, 9, 21, 21}));

  clip_commands(frame.data(), PixelRect{50, 0, 200, 100});
  EXPECT_EQ(frame.data().CmdLists[0]->CmdBuffer[0].ClipRect.x, 50);
  clip_commands(frame.data(), PixelRect{150, 0, 200, 100});
  const ImVec4 gone = frame.data().CmdLists[0]->CmdBuffer[0].ClipRect;
  EXPECT_LE(gone.z, gone.x) << "outside the area: nothing left to draw";
}

}  // namespace
}  // namespace ui::host
