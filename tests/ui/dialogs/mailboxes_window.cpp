// The real window for the Mailboxes & Cache gui tests, telling them what it
// drew: after each whole frame the data folder holds "items.txt" (every
// item drawn through the widgets, "x0 y0 x1 y1 text", line breaks as "|"),
// "windows.txt" (the titles of the windows shown) and "toasts.txt" (every
// toast shown so far, in order, so that a short one on a slow machine is
// still seen).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/trust.hpp"
#include "ui/host/window.hpp"
#include "ui/shell/shell.hpp"
#include "ui/support/window_report.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

namespace fs = std::filesystem;

using ui::testing::write_if_changed;

void report(const ui::mod::App& app, const ui::widgets::DrawLog& log) {
  static std::string last_items, last_windows, last_toasts, toasts;
  static std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> toasts_seen;
  write_if_changed(app.data_dir / "items.txt",
                   ui::testing::item_lines(log, [](const auto&) { return true; }), last_items);
  std::string windows;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && !(w->Flags & ImGuiWindowFlags_ChildWindow))
      windows += w->Name + std::string("\n");
  write_if_changed(app.data_dir / "windows.txt", windows, last_windows);
  for (const auto& t : app.toasts)
    if (std::find(toasts_seen.begin(), toasts_seen.end(), std::pair(t.created, t.text)) ==
        toasts_seen.end()) {
      toasts_seen.emplace_back(t.created, t.text);
      toasts += t.text + "\n";
    }
  write_if_changed(app.data_dir / "toasts.txt", toasts, last_toasts);
}

}  // namespace

int main() {
  // As the program's own start does: tests may point services at their fakes.
  if (auto trust = http::start_up(nullptr); !trust.ok()) return 1;
  // Runs after each frame of the main window: the log made here holds
  // everything the next frame draws.
  ui::shell::popout_sources.push_back([](ui::mod::App& app, std::vector<ui::shell::PopoutWindow>&) {
    static std::unique_ptr<ui::widgets::DrawLog> log;
    if (log) report(app, *log);
    log.reset();  // before the next one, which would note into it
    log = std::make_unique<ui::widgets::DrawLog>();
  });
  const auto started = std::chrono::steady_clock::now().time_since_epoch();
  return ui::host::run_window(
      {}, std::chrono::duration_cast<std::chrono::nanoseconds>(started).count());
}
