#include "ui/host/window.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

#include "control/channel.hpp"
#include "paths/paths.hpp"
#include "service/notify.hpp"
#include "ui/host/x11.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "util/open_address.hpp"
#include "util/process.hpp"

namespace ui::host {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1440, kHeight = 900, kMinWidth = 900, kMinHeight = 560;

// Requests that arrive before the App exists wait here.
struct ControlInbox {
  std::mutex mutex;
  std::deque<mcp::ControlMessage> queue;
};

// Moving or resizing by following the pointer, where no window manager
// takes the job.
struct PointerGrab {
  bool active = false;
  std::optional<mod::ResizeEdge> edge;  // none: moving
  double start_x = 0, start_y = 0;      // pointer on the screen
  int win_x = 0, win_y = 0, win_w = 0, win_h = 0;
};

class GlfwHost final : public mod::Host {
 public:
  explicit GlfwHost(GLFWwindow* w) : window_(w) {}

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
  bool open_file(const fs::path& file) override {
    return util::spawn_detached({"xdg-open", file.string()}).ok();
  }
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
      nw = std::max(kMinWidth, grab_.win_w - dx);
      nx = grab_.win_x + grab_.win_w - nw;
    }
    if (e == E::North || e == E::NorthEast || e == E::NorthWest) {
      nh = std::max(kMinHeight, grab_.win_h - dy);
      ny = grab_.win_y + grab_.win_h - nh;
    }
    nw = std::max(kMinWidth, nw);
    nh = std::max(kMinHeight, nh);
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
  bool repaint_now_ = true;
  std::optional<Clock::time_point> deadline_;
  PointerGrab grab_;
  ImGuiMouseCursor shown_cursor_ = -2;
  GLFWcursor* cursors_[6] = {};
  bool system_dark_asked_ = false;
  std::optional<bool> system_dark_;
};

std::atomic<bool> g_woken{false};

void wake() {
  g_woken.store(true);
  glfwPostEmptyEvent();
}

// Ctrl+Tab is the program's own shortcut; the toolkit would start its
// window switcher on it.
void key_callback(GLFWwindow* w, int key, int scancode, int action, int mods) {
  if (action == GLFW_PRESS)
    shell::note_key_press(key, (mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_SHIFT) != 0,
                          (mods & GLFW_MOD_ALT) != 0);
  if (key == GLFW_KEY_TAB && (mods & GLFW_MOD_CONTROL)) return;
  ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}

bool g_input = false;  // set by the callbacks, read by the loop (main thread only)

void install_callbacks(GLFWwindow* w) {
  glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int scancode, int action, int mods) {
    g_input = true;
    key_callback(win, key, scancode, action, mods);
  });
  glfwSetCharCallback(w, [](GLFWwindow* win, unsigned c) {
    g_input = true;
    ImGui_ImplGlfw_CharCallback(win, c);
  });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int mods) {
    g_input = true;
    ImGui_ImplGlfw_MouseButtonCallback(win, button, action, mods);
  });
  glfwSetScrollCallback(w, [](GLFWwindow* win, double x, double y) {
    g_input = true;
    ImGui_ImplGlfw_ScrollCallback(win, x, y);
  });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) {
    g_input = true;
    ImGui_ImplGlfw_WindowFocusCallback(win, focused);
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
    g_input = true;
    ImGui_ImplGlfw_CursorEnterCallback(win, entered);
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow*, double, double) { g_input = true; });
  glfwSetWindowSizeCallback(w, [](GLFWwindow*, int, int) { g_input = true; });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow*) { g_input = true; });
  glfwSetWindowMaximizeCallback(w, [](GLFWwindow*, int) { g_input = true; });
}

int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace

int run_window(const std::vector<std::string>&, int64_t started_ns) {
  const Clock::time_point started{std::chrono::nanoseconds(started_ns)};
  auto dir = paths::data_dir();
  if (!dir.ok()) return fail("Couldn't find the data folder: " + dir.error().full());
  const fs::path data_dir = *dir;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  ::chmod(data_dir.c_str(), 0700);

  // One window per data folder: a second start raises the first and ends.
  auto endpoint = mcp::endpoint_path(data_dir.string(), mcp::kAppEndpoint);
  if (!endpoint.ok())
    return fail("Couldn't open the window's control channel: " + endpoint.error().full());
  if (mcp::probe(*endpoint) == std::optional<std::string>("app")) {
    (void)mcp::deliver(*endpoint, mcp::control::Raise{});
    return 0;
  }
  if (!glfwInit()) return fail("Couldn't open the window: no display could be reached.");
  auto inbox = std::make_shared<ControlInbox>();
  auto listener = mcp::Listener::start(*endpoint, "app", [inbox](mcp::ControlMessage m) {
    {
      std::lock_guard lock(inbox->mutex);
      inbox->queue.push_back(std::move(m));
    }
    wake();
  });
  if (!listener.ok()) {
    if (mcp::probe(*endpoint)) {
      (void)mcp::deliver(*endpoint, mcp::control::Raise{});
      glfwTerminate();
      return 0;
    }
    glfwTerminate();
    return fail("Couldn't open the window's control channel: " + listener.error().full());
  }

  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "Tamsivane", nullptr, nullptr);
  if (window == nullptr) {
    glfwTerminate();
    return fail("Couldn't open the window: OpenGL 3 is not available.");
  }
  glfwSetWindowSizeLimits(window, kMinWidth, kMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  install_callbacks(window);
  ImGui_ImplOpenGL3_Init("#version 130");

  GlfwHost host(window);
  mod::StartOptions options;
  options.data_dir = data_dir;
  options.started = started;
  options.repaint = wake;
  auto created = mod::create_app(options, host);
  if (!created.ok()) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return fail("Couldn't start: " + created.error().full());
  }
  std::unique_ptr<mod::App> app = std::move(created).value();
  io.FontGlobalScale = app->prefs.zoom;

  // TAMSIVANE_TRACE_START names a file that gets the times of start-up
  // steps, for the window benchmark.
  const char* trace_path = std::getenv("TAMSIVANE_TRACE_START");
  FILE* trace = trace_path ? std::fopen(trace_path, "a") : nullptr;
  auto since_start = [&started] {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  };
  theme::FontAtlas fonts(theme::find_system_fonts());
  const auto atlas_start = Clock::now();
  if (!fonts.build(io.Fonts)) return fail("Couldn't build the window's fonts.");
  if (trace)
    std::fprintf(trace, "atlas %.2f ms\nstatus %s\n",
                 std::chrono::duration<double, std::milli>(Clock::now() - atlas_start).count(),
                 app->status.c_str());
  bool first_frame = true;

  int extra_frames = 3;
  while (!glfwWindowShouldClose(window)) {
    // Frames on demand: sleep until input, a wake from a worker or the
    // earliest repaint asked for.
    if (extra_frames <= 0 && !host.grabbing()) {
      if (auto s = host.wait_seconds())
        glfwWaitEventsTimeout(*s);
      else
        glfwWaitEvents();
    } else {
      glfwPollEvents();
    }
    const bool woken = g_woken.exchange(false);
    const bool due = host.take_due();
    if (g_input) extra_frames = 3;
    g_input = false;
    if (woken || due) extra_frames = std::max(extra_frames, 1);
    if (extra_frames <= 0 && !host.grabbing()) continue;
    {
      std::lock_guard lock(inbox->mutex);
      std::lock_guard lock2(app->control_mutex);
      for (auto& m : inbox->queue) app->control_rx.push_back(std::move(m));
      inbox->queue.clear();
    }
    if (fonts.rebuild_due(Clock::now())) {
      if (fonts.rebuild(io.Fonts, Clock::now())) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
    }
    host.follow_grab();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (mod::frame_logic(*app)) theme::apply_theme(app->palette, app->dark);
    shell::WindowState st;
    st.fullscreen = glfwGetWindowMonitor(window) != nullptr;
    st.maximized = host.maximized();
    st.focused = host.focused();
    shell::draw_main_window(*app, fonts, st);
    host.apply_cursor(ImGui::GetMouseCursor());
    ImGui::Render();
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    if (first_frame && trace) {
      glFinish();
      std::fprintf(trace, "first-frame %.2f ms\n", since_start());
      std::fclose(trace);
      trace = nullptr;
    }
    first_frame = false;
    if (fonts.pending() > 0) host.request_repaint_after(std::chrono::milliseconds(300));
    // A rebuild (a new sign-in mode) replaces the whole state between frames.
    if (mod::take_rebuild_request(*app)) mod::restart_app_state(app, options);
    // Input gets a few more frames so hover and pop-ups settle.
    --extra_frames;
    if (ImGui::IsAnyMouseDown() || io.WantTextInput) extra_frames = std::max(extra_frames, 1);
  }

  mod::close_app(*app);
  listener->reset();
  app.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace ui::host
