// What the window's logic asks of the window host: repaints, the clipboard,
// opening addresses and files, window commands, the system's theme and focus,
// and the clocks. The real host sits on GLFW; tests use a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ui::mod {

enum class ResizeEdge { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest };

class Host {
 public:
  virtual ~Host() = default;
  // Draw another frame as soon as possible, or no later than after delay.
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;
  virtual void set_clipboard(const std::string& text) = 0;
  virtual std::string clipboard() = 0;
  // http, https and mailto addresses only; false when refused or not started.
  virtual bool open_address(const std::string& address) = 0;
  virtual bool open_file(const std::filesystem::path& file) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void start_move() = 0;
  virtual void start_resize(ResizeEdge edge) = 0;
  virtual void set_maximized(bool on) = 0;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void cancel_close() = 0;
  virtual void raise() = 0;
  // The desktop's dark preference; nothing when unknown.
  virtual std::optional<bool> system_dark() = 0;
  virtual std::optional<bool> focused() = 0;
  virtual std::optional<bool> maximized() = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Unix seconds.
  virtual int64_t wall_now() = 0;
};

}  // namespace ui::mod
