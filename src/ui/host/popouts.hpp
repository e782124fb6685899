// The pop-out windows. The toolkit has no windows of its own outside the
// main one, so each pop-out is a GLFW window (sharing the main window's
// OpenGL objects) with its own toolkit context (sharing the main font
// atlas), all driven from the main thread after the main window's frame.
#pragma once

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/host/glfw_host.hpp"
#include "ui/mod/app.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::host {

class Popouts {
 public:
  Popouts(GLFWwindow* main, theme::FontAtlas& fonts) : main_(main), fonts_(fonts) {}
  ~Popouts();
  Popouts(const Popouts&) = delete;
  Popouts& operator=(const Popouts&) = delete;

  // Opens the pop-outs the App now wants, draws one frame of each, and
  // closes those it no longer wants or that are done. Call with the main
  // window's context current; it is current again afterwards. The loop's own
  // work since the last frame (see leave_out_of_frame_time) is left out of
  // the frames' time.
  void frame(mod::App& app, bool theme_changed, double busy_seconds);
  size_t open() const { return windows_.size(); }
  // Moves and resizes of the pop-outs follow the pointer while its button
  // is held.
  void follow_grabs();
  bool grabbing() const;
  std::optional<double> wait_seconds();
  bool take_due();

 private:
  struct Window {
    std::string key, title;
    GLFWwindow* glfw = nullptr;
    ImGuiContext* context = nullptr;
    std::unique_ptr<GlfwHost> host;
  };
  std::unique_ptr<Window> open_window(const mod::App& app, const shell::PopoutWindow& want);
  void close_window(Window& w);

  GLFWwindow* main_;
  theme::FontAtlas& fonts_;
  std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace ui::host
