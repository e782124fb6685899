// The message list drawn in a toolkit context without a window, over the
// scratch cache of the action tests: what the rows' hover buttons do.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "ui/mailview/mail_view.hpp"
#include "ui/mod/actions_fixture.hpp"

namespace ui::mail {
namespace {

class MessageRows : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(600, 700);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    show_list();
  }
  void TearDown() override {
    ImGui::DestroyContext();
    Actions::TearDown();
  }

  // The cached messages, newest first, as the window's own list, with a4
  // selected.
  void show_list() {
    load_list();
    app_.list = list_;
    app_.list.selection = {"a4"};
    app_.actions.list = &app_.list;
  }

  void frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
    message_list(app_, 1);
    ImGui::End();
    ImGui::Render();
  }

  // The rows' scroll area after the last frame.
  static ImGuiWindow* rows_window() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::strstr(w->Name, "/list#1#")) return w;
    return nullptr;
  }

  // Points at the row's hover button (0 is the rightmost), presses and
  // releases it, a frame each.
  void click_button(size_t row, int button) {
    frame(ImVec2(-1, -1), false);
    const ImGuiWindow* w = rows_window();
    ASSERT_TRUE(w);
    // Comfortable rows are 70 high; the buttons sit on the first line, 26
    // apart from the right.
    const float top = w->DC.CursorStartPos.y + 70 * static_cast<float>(row);
    const ImVec2 at(w->ContentRegionRect.Max.x - 27 - 26 * static_cast<float>(button), top + 18);
    frame(at, false);
    frame(at, true);
    frame(at, false);
    frame(ImVec2(-1, -1), false);
  }

  size_t row_of(const std::string& id) const {
    for (size_t i = 0; i < app_.list.messages.size(); ++i)
      if (app_.list.messages[i].id == id) return i;
    ADD_FAILURE() << id;
    return 0;
  }
};

TEST_F(MessageRows, EachHoverButtonActsOnItsRowAlone) {
  enum { Archive, RemindMe, Delete, Flag, Read };
  click_button(row_of("a1"), Archive);
  EXPECT_EQ(folder_of("a1"), "archive-a");
  show_list();
  click_button(row_of("a2"), Delete);
  EXPECT_EQ(folder_of("a2"), "deleted-a");
  show_list();
  click_button(row_of("a3"), Flag);
  EXPECT_EQ(stored("a3").flag, model::FlagStatus::Flagged);
  show_list();
  click_button(row_of("a3"), Flag);
  EXPECT_EQ(stored("a3").flag, model::FlagStatus::Complete);
  show_list();
  click_button(row_of("h1"), Read);
  EXPECT_TRUE(stored("h1").is_read);
  show_list();
  click_button(row_of("h1"), Read);
  EXPECT_FALSE(stored("h1").is_read);
  click_button(row_of("h2"), RemindMe);
  ASSERT_TRUE(app_.remind.remind_popup);
  EXPECT_EQ(app_.remind.remind_popup->message_ids, std::vector<std::string>{"h2"});
  // The buttons are theirs alone: no click reached a row under them.
  EXPECT_EQ(app_.list.selection, std::vector<std::string>{"a4"});
  EXPECT_EQ(folder_of("a4"), "inbox-a");
}

}  // namespace
}  // namespace ui::mail
