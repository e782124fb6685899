// What a person can tell apart in each theme: a box's frame from the window
// behind it, the chosen one of a row of choices from the others, and a
// button's hover text in the window's own face.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

#include "ui/theme/theme.hpp"
#include "ui/widgets/test_window.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

// The sum of the channels' differences, in 0…255 steps.
int distance(const ImVec4& a, const ImVec4& b) {
  return static_cast<int>(std::abs(a.x - b.x) * 255 + std::abs(a.y - b.y) * 255 +
                          std::abs(a.z - b.z) * 255 + 0.5f);
}

ImVec4 vec(ui::theme::Color c) { return ui::theme::im4(c); }

TEST(Look, FramesAndTheChosenFillStandOutInBothThemes) {
  struct Case {
    const char* name;
    const ui::theme::Palette& palette;
    bool dark;
  } cases[] = {{"light", ui::theme::light_palette(), false},
               {"dark", ui::theme::dark_palette(), true}};
  ImGui::CreateContext();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::theme::apply_theme(c.palette, c.dark);
    const ImVec4* col = ImGui::GetStyle().Colors;
    // An unticked box, an empty field and a slider's track are their fill.
    EXPECT_GE(distance(col[ImGuiCol_FrameBg], col[ImGuiCol_WindowBg]), 15);
    EXPECT_GE(distance(col[ImGuiCol_FrameBgHovered], col[ImGuiCol_WindowBg]), 15);
    // The chosen view of the ribbon (on the band's fill) and a chosen tab
    // (on the window).
    EXPECT_GE(distance(col[ImGuiCol_HeaderActive], vec(c.palette.background)), 25);
    EXPECT_GE(distance(col[ImGuiCol_HeaderActive], col[ImGuiCol_WindowBg]), 25);
    EXPECT_GE(distance(col[ImGuiCol_HeaderActive], col[ImGuiCol_Button]), 25);
  }
  ImGui::DestroyContext();
}

// The hover text of a button in a face of its own is in the window's face:
// the button's face may lack what the hover text holds (the code face
// holds ASCII only at first, so "—" showed as "?").
TEST(Look, AButtonsHoverTextIsInTheWindowsFace) {
  ui::testing::TestWindow w;
  ImGuiIO& io = ImGui::GetIO();
  ImFontConfig cfg;
  cfg.SizePixels = 30;
  ImFont* big = io.Fonts->AddFontDefault(&cfg);
  io.Fonts->ClearTexData();
  unsigned char* px = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsAlpha8(&px, &tw, &th);
  auto body = [&] {
    ui::widgets::ButtonLook look;
    look.font = big;
    ui::widgets::button("chip", "chip \xe2\x80\x94 what it does", look);
  };
  w.frame(body);
  const auto* chip = w.find("chip");
  ASSERT_TRUE(chip);
  io.MousePos = ImVec2((chip->min.x + chip->max.x) / 2, (chip->min.y + chip->max.y) / 2);
  w.frame(body);
  w.frame(body);
  const ImGuiWindow* tip = nullptr;
  for (const ImGuiWindow* win : GImGui->Windows)
    if ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active) tip = win;
  ASSERT_TRUE(tip) << "no hover text";
  EXPECT_LT(tip->ContentSize.y, 20) << "the hover text took the button's face";
}

// A row of choices ("Day Work Week Week Month") reads as separate words:
// each one's text keeps a frame's padding from the next one's.
TEST(Look, ChoicesSideBySideLeaveRoomBetweenTheirWords) {
  ui::testing::TestWindow w;
  ui::theme::apply_theme(ui::theme::light_palette(), false);
  const char* labels[] = {"Day", "Work Week", "Week", "Month"};
  auto body = [&] {
    for (int i = 0; i < 4; ++i) {
      if (i) ImGui::SameLine();
      ui::widgets::selectable(labels[i], i == 1, true);
    }
  };
  w.frame(body);
  w.frame(body);
  const float pad = ImGui::GetStyle().FramePadding.x;
  ASSERT_GE(pad, 4.0f);
  for (int i = 0; i + 1 < 4; ++i) {
    SCOPED_TRACE(labels[i]);
    const auto* a = w.find(labels[i]);
    const auto* b = w.find(labels[i + 1]);
    ASSERT_TRUE(a && b);
    // The text stands in the middle of its item.
    const float a_end = (a->min.x + a->max.x + ImGui::CalcTextSize(labels[i]).x) / 2;
    const float b_start = (b->min.x + b->max.x - ImGui::CalcTextSize(labels[i + 1]).x) / 2;
    EXPECT_GE(b_start - a_end, 2 * pad);
  }
}

}  // namespace
