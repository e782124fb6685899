// A toolkit context without a display, as the window's frame has it: the
// benchmarks of pages and pop-ups draw their frames into it.
#pragma once

#include <imgui.h>

namespace bench {

struct HeadlessToolkit {
  HeadlessToolkit(float width = 1440, float height = 900) {
    ImGui::CreateContext();
    auto& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  }
  ~HeadlessToolkit() { ImGui::DestroyContext(); }
  HeadlessToolkit(const HeadlessToolkit&) = delete;
  HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;
};

}  // namespace bench
