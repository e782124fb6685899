// The window-system side of one window: what the App's logic asks of it
// (repaints, clipboard, window commands, clocks), and the move or resize by
// following the pointer where no window manager does it.
#pragma once

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "service/notify.hpp"
#include "ui/host/x11.hpp"
#include "ui/mod/host.hpp"
#include "util/open_address.hpp"
#include "util/process.hpp"

namespace ui::host {

inline constexpr int kMinWidth = 900, kMinHeight = 560;

// Moving or resizing by following the pointer, where no window manager
// takes the job.
struct PointerGrab {
  bool active = false;
  std::optional<mod::ResizeEdge> edge;  // none: moving
  double start_x = 0, start_y = 0;      // pointer on the screen
  int win_x = 0, win_y = 0, win_w = 0, win_h = 0;
};

class GlfwHost final : public mod::Host {
  using Clock = std::chrono::steady_clock;

 public:
  explicit GlfwHost(GLFWwindow* w, int min_width = kMinWidth, int min_height = kMinHeight)
      : window_(w), min_width_(min_width), min_height_(min_height) {}

  void request_repaint() override { repaint_now_ = true; }
  void request_repaint_after(std::chrono::nanoseconds d) override {
    const auto at = Clock::now() + d;
    if (!deadline_ || at < *deadline_) deadline_ = at;
  }
  void set_clipboard(const std::string& text) override {
    glfwSetClipboardString(window_, text.c_str());
  }
  std::string clipboard() override {
    const char* s = glfwGetClipboardString(window_);
    return s ? s : "";
  }
  bool open_address(const std::string& address) override { return util::open_address(address); }
  bool open_file(const std::filesystem::path& file) override { return util::open_file(file); }
  void set_title(const std::string& title) override { glfwSetWindowTitle(window_, title.c_str()); }
  void start_move() override { start_grab(std::nullopt); }
  void start_resize(mod::ResizeEdge edge) override { start_grab(edge); }
  void set_maximized(bool on) override {
    if (on)
      glfwMaximizeWindow(window_);
    else
      glfwRestoreWindow(window_);
  }
  void minimize() override { glfwIconifyWindow(window_); }
  void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
  void cancel_close() override { glfwSetWindowShouldClose(window_, GLFW_FALSE); }
  void raise() override {
    glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    // A window manager may refuse to hand over the focus; then ask for
    // attention instead.
    if (!glfwGetWindowAttrib(window_, GLFW_FOCUSED)) glfwRequestWindowAttention(window_);
  }
  // Asked once: a D-Bus round trip per frame would cost more than a frame.
  std::optional<bool> system_dark() override {
    if (!system_dark_asked_) {
      system_dark_ = service::desktop_prefers_dark();
      system_dark_asked_ = true;
    }
    return system_dark_;
  }
  std::optional<bool> focused() override { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0; }
  std::optional<bool> maximized() override {
    return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0;
  }
  Clock::time_point now() override { return Clock::now(); }
  int64_t wall_now() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // How long the loop may sleep; nothing: until the next event.
  std::optional<double> wait_seconds() {
    if (repaint_now_) return 0.0;
    if (!deadline_) return std::nullopt;
    const double s = std::chrono::duration<double>(*deadline_ - Clock::now()).count();
    return s > 0 ? s : 0.0;
  }
  // Takes the pending repaint requests that are due.
  bool take_due() {
    bool due = repaint_now_;
    repaint_now_ = false;
    if (deadline_ && *deadline_ <= Clock::now()) {
      deadline_.reset();
      due = true;
    }
    return due;
  }

  // Follows the pointer while a move or resize the host does itself runs.
  bool follow_grab() {
    if (!grab_.active) return false;
    if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) {
      grab_.active = false;
      return false;
    }
    double x = 0, y = 0;
    pointer_on_screen(x, y);
    const int dx = static_cast<int>(x - grab_.start_x), dy = static_cast<int>(y - grab_.start_y);
    if (!grab_.edge) {
      glfwSetWindowPos(window_, grab_.win_x + dx, grab_.win_y + dy);
      return true;
    }
    int nx = grab_.win_x, ny = grab_.win_y, nw = grab_.win_w, nh = grab_.win_h;
    using E = mod::ResizeEdge;
    const E e = *grab_.edge;
    if (e == E::East || e == E::NorthEast || e == E::SouthEast) nw = grab_.win_w + dx;
    if (e == E::South || e == E::SouthEast || e == E::SouthWest) nh = grab_.win_h + dy;
    if (e == E::West || e == E::NorthWest || e == E::SouthWest) {
      nw = std::max(min_width_, grab_.win_w - dx);
      nx = grab_.win_x + grab_.win_w - nw;
    }
    if (e == E::North || e == E::NorthEast || e == E::NorthWest) {
      nh = std::max(min_height_, grab_.win_h - dy);
      ny = grab_.win_y + grab_.win_h - nh;
    }
    nw = std::max(min_width_, nw);
    nh = std::max(min_height_, nh);
    if (nx != grab_.win_x || ny != grab_.win_y) glfwSetWindowPos(window_, nx, ny);
    glfwSetWindowSize(window_, nw, nh);
    return true;
  }

  // The toolkit's wanted pointer shape, with the diagonal ones GLFW 3.3
  // lacks made through X.
  void apply_cursor(ImGuiMouseCursor c) {
    if (grab_.active && grab_.edge) c = cursor_for(*grab_.edge);
    if (c == shown_cursor_) return;
    shown_cursor_ = c;
    if (c == ImGuiMouseCursor_ResizeNWSE || c == ImGuiMouseCursor_ResizeNESW) {
      glfwSetCursor(window_, nullptr);
      x11::show_diagonal_cursor(window_, c == ImGuiMouseCursor_ResizeNWSE);
      return;
    }
    int shape = GLFW_ARROW_CURSOR;
    if (c == ImGuiMouseCursor_TextInput) shape = GLFW_IBEAM_CURSOR;
    if (c == ImGuiMouseCursor_Hand) shape = GLFW_HAND_CURSOR;
    if (c == ImGuiMouseCursor_ResizeEW) shape = GLFW_HRESIZE_CURSOR;
    if (c == ImGuiMouseCursor_ResizeNS) shape = GLFW_VRESIZE_CURSOR;
    if (!cursors_[shape - GLFW_ARROW_CURSOR])
      cursors_[shape - GLFW_ARROW_CURSOR] = glfwCreateStandardCursor(shape);
    glfwSetCursor(window_, cursors_[shape - GLFW_ARROW_CURSOR]);
  }

  bool grabbing() const { return grab_.active; }

 private:
  static ImGuiMouseCursor cursor_for(mod::ResizeEdge e) {
    using E = mod::ResizeEdge;
    switch (e) {
      case E::North:
      case E::South:
        return ImGuiMouseCursor_ResizeNS;
      case E::East:
      case E::West:
        return ImGuiMouseCursor_ResizeEW;
      case E::NorthWest:
      case E::SouthEast:
        return ImGuiMouseCursor_ResizeNWSE;
      default:
        return ImGuiMouseCursor_ResizeNESW;
    }
  }

  void pointer_on_screen(double& x, double& y) {
    double cx = 0, cy = 0;
    int wx = 0, wy = 0;
    glfwGetCursorPos(window_, &cx, &cy);
    glfwGetWindowPos(window_, &wx, &wy);
    x = cx + wx;
    y = cy + wy;
  }

  void start_grab(std::optional<mod::ResizeEdge> edge) {
    double x = 0, y = 0;
    pointer_on_screen(x, y);
    if (x11::supports_moveresize(window_)) {
      // The window manager follows the pointer itself.
      static const long kDirection[] = {1, 5, 3, 7, 2, 4, 0, 6};  // N S E W NE SE NW SW
      x11::send_moveresize(window_, static_cast<int>(x), static_cast<int>(y),
                           edge ? kDirection[static_cast<int>(*edge)] : 8);
      return;
    }
    // Measured from where the button went down, so the pointer keeps its
    // place on the window however far it moved before the drag was seen.
    const ImVec2 moved = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
    grab_.active = true;
    grab_.edge = edge;
    grab_.start_x = x - moved.x;
    grab_.start_y = y - moved.y;
    glfwGetWindowPos(window_, &grab_.win_x, &grab_.win_y);
    glfwGetWindowSize(window_, &grab_.win_w, &grab_.win_h);
  }

  GLFWwindow* window_;
  int min_width_, min_height_;
  bool repaint_now_ = true;
  std::optional<Clock::time_point> deadline_;
  PointerGrab grab_;
  ImGuiMouseCursor shown_cursor_ = -2;
  GLFWcursor* cursors_[6] = {};
  bool system_dark_asked_ = false;
  std::optional<bool> system_dark_;
};

}  // namespace ui::host
