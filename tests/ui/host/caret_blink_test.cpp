#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>

#include "ui/host/glfw_window.hpp"

namespace {

using namespace std::chrono_literals;
using ui::host::caret_blink_due_in;

class CaretBlink : public ::testing::Test {
 protected:
  CaretBlink() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  }
  ~CaretBlink() override { ImGui::DestroyContext(); }

  void frame(bool focus) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::Begin("w");
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("field", buf_, sizeof buf_);
    ImGui::End();
    ImGui::Render();
  }

  char buf_[32] = "text";
};

// The next frame is asked for where the caret shows or hides, not before.
TEST_F(CaretBlink, TheNextFrameIsWhereTheCaretTurns) {
  frame(false);
  EXPECT_FALSE(caret_blink_due_in()) << "no field active";
  frame(true);
  frame(false);
  ASSERT_NE(ImGui::GetCurrentContext()->ActiveId, 0u);
  struct Case {
    float timer;  // the toolkit's blink timer after the frame
    std::chrono::milliseconds due;
  };
  const Case cases[] = {
      {-0.30f, 1115ms},  // just typed: shown until 0.8 s past zero
      {0.00f, 815ms},    // shown
      {0.50f, 315ms},    // shown, hides at 0.8
      {0.90f, 315ms},    // hidden, shows again at 1.2
      {1.30f, 715ms},    // the next period, shown
  };
  for (const auto& c : cases) {
    ImGui::GetCurrentContext()->InputTextState.CursorAnim = c.timer;
    auto due = caret_blink_due_in();
    ASSERT_TRUE(due) << c.timer;
    EXPECT_NEAR(due->count(), c.due.count(), 2) << c.timer;
  }
  ImGui::GetIO().ConfigInputTextCursorBlink = false;
  EXPECT_FALSE(caret_blink_due_in()) << "a caret that doesn't blink asks for nothing";
}

}  // namespace
