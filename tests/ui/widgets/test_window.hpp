// A plain test window: a toolkit context without a display, in which a test
// draws one body per frame, reads what was drawn (texts, hover texts, greyed
// or not, places) and clicks an item through the toolkit's own mouse input.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/widgets.hpp"

namespace ui::testing {

class TestWindow {
 public:
  TestWindow() {
    ImGui::CreateContext();
    auto& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1400, 500);
    io.IniFilename = nullptr;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  }
  ~TestWindow() { ImGui::DestroyContext(); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // One frame with `body` drawn in a window; answers what was drawn.
  std::vector<widgets::DrawnItem> frame(const std::function<void()>& body) {
    widgets::DrawLog log;
    auto& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
    ImGui::Render();
    last_ = log.items;
    return last_;
  }

  // Points at the item drawn with `text`, presses and releases the primary
  // button over it, each step a frame of `body`. False when no such item.
  bool click(const std::string& text, const std::function<void()>& body) {
    frame(body);
    const widgets::DrawnItem* item = find(text);
    if (!item) return false;
    click_at(*item, body);
    return true;
  }

  // The same for an item found by other means (several share a text).
  void click_at(widgets::DrawnItem item, const std::function<void()>& body) {
    auto& io = ImGui::GetIO();
    io.MousePos = ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
    frame(body);
    io.MouseDown[0] = true;
    frame(body);
    io.MouseDown[0] = false;
    frame(body);
  }

  // Presses a key for one frame of `body`.
  void key(ImGuiKey key, const std::function<void()>& body) {
    auto& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    frame(body);
    io.KeysDown[key] = false;
    frame(body);
  }

  const widgets::DrawnItem* find(const std::string& text) const {
    for (const auto& i : last_)
      if (i.text == text) return &i;
    return nullptr;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& i : last_) out.push_back(i.text);
    return out;
  }

 private:
  std::vector<widgets::DrawnItem> last_;
};

}  // namespace ui::testing
