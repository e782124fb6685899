// The palette drawn frame by frame without a display, before the real
// dialogs host as the main window draws them, over a scratch cache.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "ui/cmdk/live_actions.hpp"
#include "ui/cmdk/palette.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::cmdk {
namespace {

class PaletteFrames : public testing::LiveActions {
 protected:
  void open(std::string query = "") { app_.command_palette = mod::PaletteState{query, 0, false}; }
  void frame() { window_.frame(body_); }
  void key(ImGuiKey k) { window_.key(k, body_); }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }

  theme::Fonts fonts_;
  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] {
    show_command_palette(app_, fonts_);
    dialogs::show_dialogs(app_);
  };
};

// "Delete selected" on mail in Deleted Items asks "Permanently delete?" in
// the same frame; the Enter that ran it is no answer to the question.
TEST_F(PaletteFrames, TheEnterThatRunsACommandDoesNotAnswerTheConfirmationItOpens) {
  app_.list.selection = {"a5"};
  open("delete selected");
  frame();
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app_.command_palette);
  ASSERT_TRUE(app_.actions.confirm_delete) << "answered by the palette's Enter";
  frame();
  EXPECT_TRUE(app_.actions.confirm_delete);
  EXPECT_TRUE(cached("a5"));
  // A press of its own still answers it.
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app_.actions.confirm_delete);
}

TEST_F(PaletteFrames, CtrlEnterOnACommandRunsIt) {
  open("theme dark");
  frame();
  ImGui::GetIO().KeyCtrl = true;
  key(ImGuiKey_Enter);
  ImGui::GetIO().KeyCtrl = false;
  EXPECT_FALSE(app_.command_palette);
  EXPECT_EQ(app_.prefs.theme, mod::ThemeChoice::Dark);
  EXPECT_TRUE(app_.panes.pane_events.empty());
}

TEST_F(PaletteFrames, TypingAfterMovingDownGoesBackToTheFirstRow) {
  open();
  frame();
  key(ImGuiKey_DownArrow);
  key(ImGuiKey_DownArrow);
  ASSERT_TRUE(app_.command_palette);
  EXPECT_EQ(app_.command_palette->selected, 2u);
  type("t");
  ASSERT_TRUE(app_.command_palette);
  EXPECT_EQ(app_.command_palette->query, "t");
  EXPECT_EQ(app_.command_palette->selected, 0u);
}

TEST_F(PaletteFrames, NoMatchesShowsSoAndEnterDoesNothing) {
  open("qqqqzz");
  frame();
  EXPECT_TRUE(window_.find("No matches"));
  key(ImGuiKey_Enter);
  ASSERT_TRUE(app_.command_palette);
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app_.command_palette);
}

TEST_F(PaletteFrames, TheEmptyPaletteHighlightsNewEmailAndAClickRunsARow) {
  open();
  frame();
  ASSERT_TRUE(window_.find("New email"));
  EXPECT_TRUE(window_.find("Ctrl+N"));
  const widgets::DrawnItem* row = window_.find("Remind me\xe2\x80\xa6 (snooze)");
  ASSERT_TRUE(row);
  window_.click_at(*row, body_);
  EXPECT_FALSE(app_.command_palette);
  EXPECT_EQ(toast_texts(), mod::testing::Ids{"Select a message to set a reminder"});
}

TEST_F(PaletteFrames, ScheduledOpensItsWindowInTheDialogsHost) {
  open("scheduled messages");
  frame();
  key(ImGuiKey_Enter);
  EXPECT_TRUE(app_.remind.show_scheduled_outbox);
  frame();
  ImGuiWindow* w = ImGui::FindWindowByName("Scheduled & Outbox");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->WasActive);
}

}  // namespace
}  // namespace ui::cmdk
