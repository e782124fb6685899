/*
 * Keeps the open pop-out windows in step with the list the app wants and draws them, once per call
 * of frame. Each window has its own GL and toolkit context, while the font atlas is shared with
 * the main window. The code therefore switches contexts constantly, and frame and close_window
 * both expect the main toolkit context to be current on entry and leave it so. The small methods
 * at the end sum up the windows' hosts for the program's loop.
 */
#include "ui/host/popouts.hpp"

#include <GL/gl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>

#include "ui/host/glfw_window.hpp"
#include "ui/host/x11.hpp"
#include "ui/host/x11_drag.hpp"
#include "ui/probe/probe.hpp"
#include "ui/theme/theme.hpp"

namespace ui::host {

namespace {

// Every context draws with the main window's font texture. A pop-out's
// renderer makes (and on shutdown deletes) a texture of its own and points
// the shared atlas at it; the atlas is pointed back each time.
class MainFontTexture {
 public:
  // Remembers the texture the atlas points at now, so it must be made before a pop-out's renderer
  // starts, draws or shuts down.
  explicit MainFontTexture(ImFontAtlas* atlas) : atlas_(atlas), id_(atlas->TexID) {}
  void restore() const { atlas_->SetTexID(id_); }

 private:
  ImFontAtlas* atlas_;
  ImTextureID id_;
};

// Centred over the main window, and kept within the work area of the screen
// the main window's middle is on: the title bar the window is moved by must
// stay reachable.
void place_over(GLFWwindow* w, GLFWwindow* main, int width, int height) {
  int mx = 0, my = 0, mw = 0, mh = 0;
  glfwGetWindowPos(main, &mx, &my);
  glfwGetWindowSize(main, &mw, &mh);
  // A main window at x 100, 1000 wide, puts a 400 wide pop-out at 100 + 300 = 400.
  int x = mx + (mw - width) / 2, y = my + (mh - height) / 2;
  const int cx = mx + mw / 2, cy = my + mh / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    glfwGetMonitorWorkarea(monitors[i], &ax, &ay, &aw, &ah);
    // When no work area holds the middle, the window simply stays centred.
    if (cx < ax || cx >= ax + aw || cy < ay || cy >= ay + ah) continue;
    // The left and top edges win when the window is larger than the area: 1000 wide in an area
    // from 0 to 800 gives min(x, -200), then max(0, -200) = 0.
    x = std::max(ax, std::min(x, ax + aw - width));
    y = std::max(ay, std::min(y, ay + ah - height));
    break;
  }
  glfwSetWindowPos(w, x, y);
}

}  // namespace

// close_window goes back to the main window's contexts, so both must still exist here.
Popouts::~Popouts() {
  for (auto& w : windows_) close_window(*w);
}

// On success the new window's GL and toolkit contexts are left current, and frame switches back.
// Null leaves the wish unmet, to be tried again next frame if it is still wanted.
std::unique_ptr<Popouts::Window> Popouts::open_window(const mod::App& app,
                                                      const shell::PopoutWindow& want) {
  // Shown once it is in its place and its owner is known, so it never
  // flashes at the screen's corner.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* glfw = open_chrome_window(want.width, want.height, want.title.c_str(), main_);
  // Hints stay set in GLFW for later windows, so this one is put back even when opening failed.
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  if (!glfw) return nullptr;
  place_over(glfw, main_, want.width, want.height);
  x11::set_owner(glfw, main_);
  // The window manager's resizes and our own chrome's both keep to it.
  glfwSetWindowSizeLimits(glfw, want.min_width, want.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  auto w = std::make_unique<Window>();
  w->key = want.key;
  w->title = want.title;
  w->glfw = glfw;
  // Taken before the switch: after it, GetIO returns the new context's settings.
  ImGuiIO& main_io = ImGui::GetIO();
  // A context given an atlas doesn't own it, so destroying the pop-out's context leaves the fonts
  // alone.
  w->context = ImGui::CreateContext(main_io.Fonts);
  ImGui::SetCurrentContext(w->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // The backend leaves the cursor alone; frame sets it through the host's apply_cursor.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.FontGlobalScale = main_io.FontGlobalScale;
  theme::apply_theme(app.palette, app.dark);
  glfwMakeContextCurrent(glfw);
  glfwSwapInterval(0);  // the main window's swap paces the frames
  // False keeps the backend from installing its own callbacks, as install_callbacks sets them
  // next.
  ImGui_ImplGlfw_InitForOpenGL(glfw, false);
  install_callbacks(glfw, w->context);
  ImGui_ImplOpenGL3_Init("#version 130");
  w->host = std::make_unique<GlfwHost>(glfw, want.min_width, want.min_height);
  glfwShowWindow(glfw);
  return w;
}

// The backends shut down first, while the window's GL and toolkit contexts are both current and
// alive; the contexts go after them. The entry in windows_ is left for the caller to erase.
void Popouts::close_window(Window& w) {
  ImGuiContext* main_context = ImGui::GetCurrentContext();
  const MainFontTexture texture(ImGui::GetIO().Fonts);
  glfwMakeContextCurrent(w.glfw);
  ImGui::SetCurrentContext(w.context);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  probe::forget(w.context);
  ImGui::DestroyContext(w.context);
  ImGui::SetCurrentContext(main_context);
  texture.restore();
  forget_input(w.glfw);
  glfwDestroyWindow(w.glfw);
  glfwMakeContextCurrent(main_);
}

void Popouts::frame(mod::App& app, bool theme_changed, double busy_seconds) {
  std::vector<shell::PopoutWindow> wanted = shell::wanted_popouts(app);
  auto is_wanted = [&wanted](const std::string& key) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const auto& p) { return p.key == key; });
  };
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (is_wanted((*it)->key)) {
      ++it;
      continue;
    }
    close_window(**it);
    it = windows_.erase(it);
  }
  ImGuiContext* main_context = ImGui::GetCurrentContext();
  const MainFontTexture texture(ImGui::GetIO().Fonts);
  for (auto& want : wanted) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return w->key == want.key; });
    bool fresh = false;
    if (it == windows_.end()) {
      auto w = open_window(app, want);
      ImGui::SetCurrentContext(main_context);
      if (!w) continue;
      windows_.push_back(std::move(w));
      // push_back invalidates the old end iterator, so the new entry is looked up afresh.
      it = windows_.end() - 1;
      fresh = true;
    }
    Window& w = **it;
    glfwMakeContextCurrent(w.glfw);
    ImGui::SetCurrentContext(w.context);
    if (theme_changed && !fresh) theme::apply_theme(app.palette, app.dark);
    ImGui_ImplOpenGL3_NewFrame();
    // Must come before ImGui::NewFrame, whose draw lists take up the atlas's texture.
    texture.restore();
    ImGui_ImplGlfw_NewFrame();
    // The platform's NewFrame has just written the time step and ImGui::NewFrame will use it, so
    // it can only be corrected between them.
    leave_out_of_frame_time(busy_seconds);
    ImGui::NewFrame();
    probe::begin_frame();
    input_frame_begun(w.glfw);
    shell::WindowState st;
    st.fullscreen = glfwGetWindowMonitor(w.glfw) != nullptr;
    st.maximized = w.host->maximized();
    st.focused = w.host->focused();
    const bool close_requested = glfwWindowShouldClose(w.glfw) != 0;
    shell::set_popout_dragged_files(x11::dragged_files(w.glfw));
    // A close request is only passed on; the answer decides. A window that isn't kept still
    // finishes this frame, so its NewFrame gets its Render.
    const bool keep = shell::draw_popout(app, fonts_, *w.host, want, st, close_requested);
    if (keep && want.title != w.title) {
      glfwSetWindowTitle(w.glfw, want.title.c_str());
      w.title = want.title;
    }
    if (auto blink = caret_blink_due_in()) w.host->request_repaint_after(*blink);
    w.host->apply_cursor(ImGui::GetMouseCursor());
    ImGui::Render();
    probe::end_frame(x11::window_id(w.glfw));
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w.glfw, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(w.glfw);
    // Needed before close_window, which returns to the context it finds current: left on the
    // pop-out's, it would return to a destroyed one.
    ImGui::SetCurrentContext(main_context);
    if (!keep) {
      close_window(w);
      // The loop runs over `wanted`, so erasing here doesn't upset it.
      windows_.erase(it);
    }
  }
  glfwMakeContextCurrent(main_);
  ImGui::SetCurrentContext(main_context);
}

void Popouts::follow_grabs() {
  for (auto& w : windows_) w->host->follow_grab();
}

bool Popouts::grabbing() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const auto& w) { return w->host->grabbing(); });
}

// The shortest wait of the windows, so 0.5 and 0.2 give 0.2; empty when none of them has one.
std::optional<double> Popouts::wait_seconds() {
  std::optional<double> soonest;
  for (auto& w : windows_)
    if (auto s = w->host->wait_seconds(); s && (!soonest || *s < *soonest)) soonest = s;
  return soonest;
}

bool Popouts::take_due() {
  bool due = false;
  // The call stands before the `||` so every window is asked; the other way round, the first true
  // would skip the rest.
  for (auto& w : windows_) due = w->host->take_due() || due;
  return due;
}

}  // namespace ui::host
