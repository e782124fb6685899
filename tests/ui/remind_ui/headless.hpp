// A toolkit context without a window, with keys mapped so tests can press
// them, for drawing functions run frame by frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace ui::remind_ui::testing {

struct Headless {
  explicit Headless(float width = 800, float height = 600) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.IniFilename = nullptr;
    const ImGuiKey keys[] = {ImGuiKey_Escape, ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                             ImGuiKey_Enter,  ImGuiKey_Tab,     ImGuiKey_Backspace};
    int index = 1;
    for (ImGuiKey k : keys) io.KeyMap[k] = index++;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  }
  ~Headless() { ImGui::DestroyContext(); }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // One frame with the key held (pressed this frame), the text typed and
  // the pointer where given.
  template <class Draw>
  void frame(Draw&& draw, ImGuiKey key = ImGuiKey_COUNT, const std::string& typed = "",
             ImVec2 mouse = ImVec2(-1, -1), bool mouse_down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    for (bool& down : io.KeysDown) down = false;
    if (key != ImGuiKey_COUNT) io.KeysDown[io.KeyMap[key]] = true;
    io.AddInputCharactersUTF8(typed.c_str());
    io.MousePos = mouse;
    io.MouseDown[0] = mouse_down;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }
};

// A window's place and size after the last frame.
inline ImRect window_rect(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w ? ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)) : ImRect();
}

}  // namespace ui::remind_ui::testing
