// Where a compose window opens and how it stacks: centred over the main
// window wherever that stands, and kept above it, so a click on the main
// window doesn't bury the message being typed. Xvfb has no window manager;
// the stacking test plays a small one that raises a window when it is
// clicked, as most do, and keeps a window's transients above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/compose_ui/compose_keys.hpp"
// Last: Xlib's macros clash with ordinary names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::new_message;
using ui::testing::wait_for;

unsigned long id_of(const std::string& window) { return std::strtoul(window.c_str(), nullptr, 0); }

// The id as xprop writes it.
std::string hex_id(const std::string& window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id_of(window));
  return text;
}

class RaisingWindowManager {
 public:
  RaisingWindowManager() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~RaisingWindowManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

 private:
  void run() {
    while (!stop_) {
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        handle(ev);
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  // The window on top, then each window that is transient for it.
  void raise(Window w) {
    XRaiseWindow(d_, w);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      Window owner = 0;
      if (XGetTransientForHint(d_, children[i], &owner) && owner == w)
        XRaiseWindow(d_, children[i]);
    }
    if (children) XFree(children);
  }

  void handle(XEvent& ev) {
    if (ev.type == MapRequest) {
      const Window w = ev.xmaprequest.window;
      XMapWindow(d_, w);
      // Click to raise: the press is held until the window is on top, then
      // handed on to it.
      XGrabButton(d_, AnyButton, AnyModifier, w, False, ButtonPressMask, GrabModeSync,
                  GrabModeAsync, None, None);
      raise(w);
    } else if (ev.type == ConfigureRequest) {
      const auto& r = ev.xconfigurerequest;
      XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
    } else if (ev.type == ButtonPress) {
      raise(ev.xbutton.window);
      XSetInputFocus(d_, ev.xbutton.window, RevertToParent, CurrentTime);
      XAllowEvents(d_, ReplayPointer, CurrentTime);
    }
    XFlush(d_);
  }

  Display* d_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Whether `upper` lies above `lower` among the screen's top windows.
bool stacked_above(unsigned long upper, unsigned long lower) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int up = -1, low = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {  // bottom first
      if (children[i] == upper) up = static_cast<int>(i);
      if (children[i] == lower) low = static_cast<int>(i);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return up >= 0 && low >= 0 && up > low;
}

TEST(PopoutPlace, AComposeWindowOpensCentredOverTheMainWindow) {
  ASSERT_TRUE(ui::testing::ensure_display());
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // Away from the screen's corner, so the middle of the main window is not
  // the middle of the screen or its top left.
  ui::testing::run({"xdotool", "windowmove", app.window(), "120", "60"});
  ASSERT_TRUE(wait_for([&] {
    const auto g = app.geometry();
    return g.x == 120 && g.y == 60;
  }));
  const auto main = app.geometry();
  ASSERT_FALSE(new_message(app).empty()) << "Ctrl+N opened no compose window";
  ui::testing::Geometry g;
  const bool centred = wait_for([&] {
    g = app.geometry();
    return std::abs(g.x - (main.x + (main.width - g.width) / 2)) <= 1 &&
           std::abs(g.y - (main.y + (main.height - g.height) / 2)) <= 1;
  });
  EXPECT_TRUE(centred) << "the compose window is at " << g.x << "," << g.y << " (" << g.width
                       << " by " << g.height << "), the main window at " << main.x << "," << main.y
                       << " (" << main.width << " by " << main.height << ")";
  EXPECT_EQ(g.width, 760);
}

TEST(PopoutPlace, AClickOnTheMainWindowLeavesTheComposeWindowBeingTypedInOnTop) {
  ASSERT_TRUE(ui::testing::ensure_display());
  RaisingWindowManager wm;
  ASSERT_TRUE(wm.ok());
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  const std::string compose = new_message(app);
  ASSERT_FALSE(compose.empty()) << "Ctrl+N opened no compose window";
  // The window manager is told whose window it is.
  EXPECT_NE(app.xprop("WM_TRANSIENT_FOR").find("# " + hex_id(main_id)), std::string::npos)
      << app.xprop("WM_TRANSIENT_FOR");
  ui::testing::type(app, "someone@example.com");
  ASSERT_TRUE(stacked_above(id_of(compose), id_of(main_id))) << "opened under the main window";

  // The status bar's item count, at the main window's left foot, which the
  // centred compose window leaves uncovered.
  app.use_window(main_id);
  std::optional<ui::testing::Control> count;
  ASSERT_TRUE(ui::testing::wait_for([&] {
    for (const auto& c : app.controls())
      if (c.window == "main" && c.label.rfind("Items:", 0) == 0 &&
          c.label.find("##status") != std::string::npos)
        count = c;
    return count.has_value();
  })) << app.describe_controls();
  app.click(count->x(), count->y());
  // The window manager has raised the main window for the click by the
  // time the window took it in.
  EXPECT_TRUE(stacked_above(id_of(compose), id_of(main_id)))
      << "a click on the main window put it over the compose window";
}

}  // namespace
