#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>

#include "ui/host/glfw_window.hpp"
#include "ui/widgets/test_window.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

using namespace std::chrono_literals;
using ui::host::caret_blink_due_in;

class FramePacing : public ::testing::Test {
 protected:
  void frame(bool focus, bool busy = false) {
    window_.frame([&] {
      if (focus) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("field", buf_, sizeof buf_);
      if (busy) ui::widgets::spinner(12, {});
    });
  }

  ui::testing::TestWindow window_;
  char buf_[32] = "text";
};

// The next frame is asked for where the caret shows or hides, not before.
TEST_F(FramePacing, TheNextFrameIsWhereTheCaretTurns) {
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

// A drawn busy sign asks for its next step, within the step's length; a
// frame without one asks for nothing.
TEST_F(FramePacing, ASpinnerAsksForItsNextStepOnly) {
  for (int i = 0; i < 3; ++i) {
    frame(false, true);
    auto due = ui::widgets::take_spinner_due();
    ASSERT_TRUE(due) << i;
    EXPECT_GT(due->count(), 0);
    EXPECT_LE(due->count(), 360);
    EXPECT_FALSE(ui::widgets::take_spinner_due()) << "taken once";
  }
  frame(false, false);
  EXPECT_FALSE(ui::widgets::take_spinner_due());
}

}  // namespace
