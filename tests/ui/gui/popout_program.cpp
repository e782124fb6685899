// The window with one plain pop-out beside it, for the window tests. The
// pop-out's title and lines hold characters the start-up atlas lacks, and
// its button writes the clipboard.
#include <imgui.h>

#include <chrono>
#include <string>

#include "ui/host/window.hpp"
#include "ui/probe/probe.hpp"
#include "ui/shell/shell.hpp"

// Drawn at 30-point steps from the top of the content: each text the test
// looks for, then what the fallback marks would draw in its place.
const char* const kLines[] = {
    "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c",  // 会議の議題
    "?????",
    "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",  // U+FFFD
    "\xe2\x80\x94",                                                  // —
    "?",
    "\xef\xbf\xbd",
};

int main() {
  static bool closed = false;
  ui::shell::popout_sources.push_back([](ui::mod::App&, std::vector<ui::shell::PopoutWindow>& out) {
    if (closed) return;
    ui::shell::PopoutWindow w;
    w.key = "popout-test";
    w.title =
        "Plain pop-out \xe2\x80\x94 \xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c";
    w.width = 640;
    w.height = 420;
    w.contents = [](ui::mod::Host& host, ui::theme::FontAtlas& fonts, bool close_requested) {
      for (int i = 0; i < 6; ++i) {
        ImGui::SetCursorPos(ImVec2(0, 30.0f * static_cast<float>(i)));
        (void)fonts;
        ImGui::TextUnformatted(kLines[i]);
        // Plain text doesn't report itself; the test compares the lines' pixels.
        ui::probe::note_last_item(std::string(kLines[i]) + "##line" + std::to_string(i));
      }
      ImGui::SetCursorPos(ImVec2(0, 200));
      if (ImGui::Button("Copy", ImVec2(120, 32)))
        host.set_clipboard(std::string(kLines[0]) + " " + kLines[3]);
      if (close_requested) closed = true;
      return !close_requested;
    };
    out.push_back(std::move(w));
  });
  const auto started = std::chrono::steady_clock::now().time_since_epoch();
  return ui::host::run_window(
      {}, std::chrono::duration_cast<std::chrono::nanoseconds>(started).count());
}
