#include "ui/host/glfw_window.hpp"

#include <backends/imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "ui/host/input_latch.hpp"
#include "ui/host/x11_drag.hpp"

extern "C" const unsigned char tamsivane_window_icon_png[];
extern "C" const unsigned char tamsivane_window_icon_png_end[];

namespace ui::host {

namespace {

std::atomic<bool> g_woken{false};
std::atomic<bool> g_quiet_woken{false};
bool g_input = false;                  // set by the callbacks, read by the loop (main thread only)
std::vector<GLFWwindow*> g_refreshed;  // windows whose contents were lost, main thread only
GLFWwindow* g_key_window = nullptr;
KeyPress g_key_press = nullptr;
KeyPress g_popout_key_press = nullptr;
FilesDropped g_popout_drop = nullptr;
KeyLatch g_latch;  // main thread only
DoubleClicks g_clicks;

// A press told to its window's hook as the toolkit is handed it, so a press
// that waits in the latch comes after the letters typed before it (Tab
// typed after an address must not move the keyboard before the address's
// last letters reach their field).
void note_press(GLFWwindow* win, int key, int mods) {
  const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0, shift = (mods & GLFW_MOD_SHIFT) != 0,
             alt = (mods & GLFW_MOD_ALT) != 0;
  if (win == g_key_window && g_key_press)
    g_key_press(key, ctrl, shift, alt);
  else if (win != g_key_window && g_popout_key_press)
    g_popout_key_press(key, ctrl, shift, alt);
}

// The toolkit's callbacks act on the current context: make it the one of
// the window the event is for, for the length of the call.
class ContextOf {
 public:
  explicit ContextOf(GLFWwindow* w) : previous_(ImGui::GetCurrentContext()) {
    g_input = true;
    if (auto* c = static_cast<ImGuiContext*>(glfwGetWindowUserPointer(w)))
      ImGui::SetCurrentContext(c);
  }
  ~ContextOf() { ImGui::SetCurrentContext(previous_); }
  ContextOf(const ContextOf&) = delete;
  ContextOf& operator=(const ContextOf&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

GLFWwindow* open_chrome_window(int width, int height, const char* title, GLFWwindow* share) {
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* w = glfwCreateWindow(width, height, title, nullptr, share);
  if (w) set_window_icon(w);
  // Files dragged over a window are told only by the messages GLFW takes.
  if (w) x11::watch_drags();
  return w;
}

bool set_window_icon(GLFWwindow* window) {
  int w = 0, h = 0, channels = 0;
  const auto size = static_cast<int>(tamsivane_window_icon_png_end - tamsivane_window_icon_png);
  unsigned char* pixels =
      stbi_load_from_memory(tamsivane_window_icon_png, size, &w, &h, &channels, 4);
  if (!pixels) return false;
  const GLFWimage image{w, h, pixels};
  glfwSetWindowIcon(window, 1, &image);
  stbi_image_free(pixels);
  return true;
}

void set_popout_key_press_hook(KeyPress hook) { g_popout_key_press = hook; }
void set_popout_drop_hook(FilesDropped hook) { g_popout_drop = hook; }

void set_key_press_hook(GLFWwindow* window, KeyPress hook) {
  g_key_window = window;
  g_key_press = hook;
}

void install_callbacks(GLFWwindow* w, ImGuiContext* context) {
  glfwSetWindowUserPointer(w, context);
  glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int scancode, int action, int mods) {
    ContextOf c(win);
    // Ctrl+Tab is the program's own shortcut; the toolkit would start its
    // window switcher on it.
    if (key == GLFW_KEY_TAB && (mods & GLFW_MOD_CONTROL)) {
      if (action == GLFW_PRESS) note_press(win, key, mods);
      return;
    }
    if ((action == GLFW_PRESS || action == GLFW_RELEASE) &&
        g_latch.hold({win, key, scancode, mods, action == GLFW_PRESS}))
      return;
    if (action == GLFW_PRESS) note_press(win, key, mods);
    ImGui_ImplGlfw_KeyCallback(win, key, scancode, action, mods);
  });
  glfwSetDropCallback(w, [](GLFWwindow* win, int count, const char** paths) {
    ContextOf c(win);
    if (win != g_key_window && g_popout_drop) g_popout_drop(count, paths);
  });
  glfwSetCharCallback(w, [](GLFWwindow* win, unsigned ch) {
    ContextOf c(win);
    if (g_latch.hold({win, 0, 0, 0, false, ch})) return;
    ImGui_ImplGlfw_CharCallback(win, ch);
  });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int mods) {
    ContextOf c(win);
    if (action == GLFW_PRESS) {
      double x = 0, y = 0;
      glfwGetCursorPos(win, &x, &y);
      const ImGuiIO& io = ImGui::GetIO();
      g_clicks.pressed(win, button, glfwGetTime(), static_cast<float>(x), static_cast<float>(y),
                       io.MouseDoubleClickTime, io.MouseDoubleClickMaxDist);
    }
    ImGui_ImplGlfw_MouseButtonCallback(win, button, action, mods);
  });
  glfwSetScrollCallback(w, [](GLFWwindow* win, double x, double y) {
    ContextOf c(win);
    ImGui_ImplGlfw_ScrollCallback(win, x, y);
  });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) {
    ContextOf c(win);
    ImGui_ImplGlfw_WindowFocusCallback(win, focused);
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
    ContextOf c(win);
    ImGui_ImplGlfw_CursorEnterCallback(win, entered);
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow*, double, double) { g_input = true; });
  glfwSetWindowSizeCallback(w, [](GLFWwindow*, int, int) { g_input = true; });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) {
    g_input = true;
    if (std::find(g_refreshed.begin(), g_refreshed.end(), win) == g_refreshed.end())
      g_refreshed.push_back(win);
  });
  glfwSetWindowMaximizeCallback(w, [](GLFWwindow*, int) { g_input = true; });
  glfwSetWindowCloseCallback(w, [](GLFWwindow*) { g_input = true; });
}

void leave_out_of_frame_time(double seconds) {
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit wants a step above zero.
  if (seconds > 0) io.DeltaTime = std::max(io.DeltaTime - static_cast<float>(seconds), 1e-4f);
  // A tenth of a second: several frames still reach the repeat delay.
  constexpr float kHeldKeyStep = 0.1f;
  if (any_key_down()) io.DeltaTime = std::min(io.DeltaTime, kHeldKeyStep);
}

bool any_key_down() {
  const ImGuiIO& io = ImGui::GetIO();
  return std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown),
                     [](bool down) { return down; });
}

void input_frame_begun(GLFWwindow* window) {
  g_latch.frame_seen(window);
  ImGuiIO& io = ImGui::GetIO();
  const auto doubled = g_clicks.take(window);
  for (size_t b = 0; b < doubled.size(); ++b)
    if (doubled[b] && io.MouseClickedCount[b] < 2) {
      io.MouseClicked[b] = true;
      io.MouseDoubleClicked[b] = true;
      io.MouseClickedCount[b] = 2;
      io.MouseClickedLastCount[b] = 2;
    }
}

std::optional<std::chrono::milliseconds> caret_blink_due_in() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->IO.ConfigInputTextCursorBlink || g->ActiveId == 0 ||
      g->ActiveId != g->InputTextState.ID)
    return std::nullopt;
  // The toolkit's blink: shown while the timer is below zero (just typed)
  // and for the first 0.8 s of every 1.2 s after.
  constexpr float kPeriod = 1.20f, kShown = 0.80f;
  const float t = g->InputTextState.CursorAnim;
  float left = 0;
  if (t <= 0) {
    left = kShown - t;
  } else {
    const float phase = std::fmod(t, kPeriod);
    left = phase <= kShown ? kShown - phase : kPeriod - phase;
  }
  // A little past the edge, so the frame lands on the far side of it.
  return std::chrono::milliseconds(static_cast<int>(left * 1000.0f) + 15);
}

bool release_held_keys() {
  const auto due = g_latch.take_due();
  for (const auto& r : due) {
    auto* win = static_cast<GLFWwindow*>(const_cast<void*>(r.window));
    ContextOf c(win);
    if (r.character) {
      ImGui_ImplGlfw_CharCallback(win, r.character);
      continue;
    }
    if (r.down) note_press(win, r.key, r.mods);
    ImGui_ImplGlfw_KeyCallback(win, r.key, r.scancode, r.down ? GLFW_PRESS : GLFW_RELEASE, r.mods);
  }
  return !due.empty();
}

void forget_input(GLFWwindow* window) {
  g_latch.forget(window);
  g_clicks.forget(window);
  std::erase(g_refreshed, window);
}

bool take_input() {
  // A drag's entry, count and leaving come without a callback.
  const bool seen = x11::take_drag_news() || g_input;
  g_input = false;
  return seen;
}

bool take_refreshed(GLFWwindow* window) { return std::erase(g_refreshed, window) > 0; }

void wake() {
  g_woken.store(true);
  glfwPostEmptyEvent();
}

bool take_woken() { return g_woken.exchange(false); }

void quiet_wake() {
  g_quiet_woken.store(true);
  glfwPostEmptyEvent();
}

bool take_quiet_wake() { return g_quiet_woken.exchange(false); }

}  // namespace ui::host

// The picture, built into the program so the window never depends on a file
// installed beside it.
__asm__(
    ".section .rodata\n"
    ".global tamsivane_window_icon_png\n"
    ".hidden tamsivane_window_icon_png\n"
    ".balign 16\n"
    "tamsivane_window_icon_png:\n"
    ".incbin \"" TAMSIVANE_WINDOW_ICON
    "\"\n"
    ".global tamsivane_window_icon_png_end\n"
    ".hidden tamsivane_window_icon_png_end\n"
    "tamsivane_window_icon_png_end:\n"
    ".byte 0\n"
    ".previous\n");
