// The compose form drawn frame by frame in a toolkit context without a
// window, over the action tests' scratch cache.
#pragma once

#include <imgui.h>

#include <string>

#include "ui/compose_ui/windows.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::mod::testing {

// The form drawn frame by frame in a toolkit context without a window, its
// keys noted as the pop-out host notes them.
class ComposeFrame : public Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(760, 640);
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Enter] = kEnterKey;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  }
  void TearDown() override {
    // The test's windows are gone with it, and so is what the form kept of
    // them by window id, as when the window's last one closes.
    app_.actions.compose_windows.clear();
    compose::drop_closed_compose(app_);
    ImGui::DestroyContext();
    Actions::TearDown();
  }
  void frame(compose::ComposeState& s, const std::string& typed = "", int key = -1,
             bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.AddInputCharactersUTF8(typed.c_str());
    ImGui::NewFrame();
    if (key >= 0) shell::note_popout_key_press(key, ctrl, shift, false);
    ImGui::Begin("form");
    compose::show_compose_frame(app_, atlas_, s);
    ImGui::End();
    ImGui::Render();
    // As the pop-out host does: a press the form didn't take is gone after
    // its frame (a later context may get this one's address).
    if (key >= 0) (void)shell::take_popout_key(key, ctrl, shift);
  }
  // Enter as the toolkit sees it: down for one frame.
  void press_enter(compose::ComposeState& s) {
    ImGui::GetIO().KeysDown[kEnterKey] = true;
    frame(s);
    ImGui::GetIO().KeysDown[kEnterKey] = false;
    frame(s);
  }
  static constexpr int kEnterKey = 257;
  theme::FontAtlas atlas_{theme::FontSet{}};
};

}  // namespace ui::mod::testing
