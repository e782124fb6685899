// A window host for logic tests: a clock the test moves, and a record of
// every request the logic made.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/mod/host.hpp"

namespace ui::testing {

// Requests are recorded and otherwise have no effect on the host's state, apart from the
// clipboard. After set_maximized(true), for example, maximized() still returns is_maximized as the
// test left it.
class FakeHost : public mod::Host {
 public:
  // Starts well above zero, so times shortly before the start are still positive. advance() moves
  // this clock but not wall, which a test sets by itself.
  std::chrono::steady_clock::time_point clock{std::chrono::hours(1000)};
  int64_t wall = 1'700'000'000;
  // The initialisers belong to the last two, so dark starts without a value and system_dark()
  // reports none.
  std::optional<bool> dark, is_focused = true, is_maximized = false;

  int repaints = 0;
  // The delays are noted but nothing fires when the clock passes them.
  std::vector<std::chrono::nanoseconds> delayed_repaints;
  // opened takes both addresses and file paths, in the order they were requested.
  std::vector<std::string> titles, opened, clipboard_writes;
  std::vector<std::string> commands;  // "move", "resize N", "maximize 1", "minimize", "close", ...
  std::string clipboard_text;

  void advance(std::chrono::nanoseconds d) { clock += d; }

  void request_repaint() override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds d) override { delayed_repaints.push_back(d); }
  // A test can also assign clipboard_text itself: clipboard() then returns it with no write
  // recorded.
  void set_clipboard(const std::string& t) override {
    clipboard_text = t;
    clipboard_writes.push_back(t);
  }
  std::string clipboard() override { return clipboard_text; }
  bool open_address(const std::string& a) override {
    opened.push_back(a);
    return true;
  }
  bool open_file(const std::filesystem::path& f) override {
    opened.push_back(f.string());
    return true;
  }
  void set_title(const std::string& t) override { titles.push_back(t); }
  void start_move() override { commands.push_back("move"); }
  void start_resize(mod::ResizeEdge e) override {
    commands.push_back("resize " + std::to_string(static_cast<int>(e)));
  }
  void set_maximized(bool on) override { commands.push_back(on ? "maximize 1" : "maximize 0"); }
  void minimize() override { commands.push_back("minimize"); }
  void close() override { commands.push_back("close"); }
  void cancel_close() override { commands.push_back("cancel close"); }
  void raise() override { commands.push_back("raise"); }
  std::optional<bool> system_dark() override { return dark; }
  std::optional<bool> focused() override { return is_focused; }
  std::optional<bool> maximized() override { return is_maximized; }
  std::chrono::steady_clock::time_point now() override { return clock; }
  int64_t wall_now() override { return wall; }
};

}  // namespace ui::testing
