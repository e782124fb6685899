// Maximise needs a window manager: Xvfb has none, so the test plays a tiny
// one that announces the maximised states, maps and configures windows as
// asked, and answers a maximise request by filling the screen.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <array>
#include <atomic>
#include <map>
#include <thread>

#include "ui/support/gui_harness.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::GuiApp;

// The test's own screen, which a maximised window fills.
constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

class FakeWindowManager {
 public:
  FakeWindowManager() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    const Window root = DefaultRootWindow(d_);
    // The check window names itself, as the window-manager convention asks.
    check_ = XCreateSimpleWindow(d_, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    XChangeProperty(d_, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check_), 1);
    XChangeProperty(d_, check_, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check_), 1);
    const Atom supported[] = {atom("_NET_WM_STATE"), atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                              atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
    XChangeProperty(d_, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    XSelectInput(d_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~FakeWindowManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!d_) return;
    // Later windows on this display see no window manager again.
    XDeleteProperty(d_, DefaultRootWindow(d_), atom("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(d_, DefaultRootWindow(d_), atom("_NET_SUPPORTED"));
    XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

 private:
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }

  void run() {
    while (!stop_) {
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        handle(ev);
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  void handle(XEvent& ev) {
    if (ev.type == MapRequest) {
      XMapWindow(d_, ev.xmaprequest.window);
    } else if (ev.type == ConfigureRequest) {
      const auto& r = ev.xconfigurerequest;
      XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("_NET_WM_STATE")) {
      const Window w = ev.xclient.window;
      const long action = ev.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      const bool now = action == 2 ? !maximized_[w] : action == 1;
      if (now && !maximized_[w]) {
        XWindowAttributes a;
        XGetWindowAttributes(d_, w, &a);
        saved_[w] = {a.x, a.y, a.width, a.height};
        XMoveResizeWindow(d_, w, 0, 0, kScreenWidth, kScreenHeight);
      } else if (!now && maximized_[w]) {
        const auto s = saved_[w];
        XMoveResizeWindow(d_, w, s[0], s[1], static_cast<unsigned>(s[2]),
                          static_cast<unsigned>(s[3]));
      }
      maximized_[w] = now;
      const Atom states[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                             atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
      XChangeProperty(d_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(states), now ? 2 : 0);
    }
    XFlush(d_);
  }

  Display* d_;
  Window check_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::map<Window, bool> maximized_;
  std::map<Window, std::array<int, 4>> saved_;
};

// A double-click on the title bar maximises and restores; the middle
// window button does the same, and shows Restore Down while maximised.
TEST(Maximize, TitleBarDoubleClickAndTheMiddleButton) {
  ASSERT_TRUE(ui::testing::ensure_display(kScreenWidth, kScreenHeight));
  FakeWindowManager wm;
  ASSERT_TRUE(wm.ok());
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  const auto g0 = app.geometry();
  ASSERT_EQ(g0.width, 1440);
  auto wait_width = [&](int w) {
    ui::testing::wait_for([&] { return app.geometry().width == w; }, 30s);
    return app.geometry();
  };
  // Beside the logo, left of the first menu tab, where the bar is only its
  // drag handle at every width: the search box spreads with the window.
  const auto file = app.find({"File", "main"});
  ASSERT_TRUE(file) << app.describe_controls();
  const int title_x = file->x0 / 2, title_y = file->y();
  // A loaded machine can take the two clicks more than the double-click
  // time apart; a second try tells that from a window that never changes.
  auto double_click_title = [&](int w) {
    app.click(title_x, title_y, 2);
    auto got = wait_width(w);
    if (got.width == w) return got;
    // A toggle retried too early would undo a slow first one: only once
    // the window has settled and still hasn't changed.
    app.stable_picture();
    if (app.geometry().width == w) return app.geometry();
    app.click(title_x, title_y, 2);
    return wait_width(w);
  };
  auto g = double_click_title(kScreenWidth);
  EXPECT_EQ(g.width, kScreenWidth);
  EXPECT_EQ(g.height, kScreenHeight);
  // Restore Down is the middle button now; it gives the old size back.
  const auto restore = ui::testing::caption(app, "Restore Down");
  ASSERT_TRUE(restore) << app.describe_controls();
  EXPECT_TRUE(app.find_all({"Maximize##window"}).empty()) << "Maximize still shows";
  const auto close = ui::testing::caption(app, "Close");
  ASSERT_TRUE(close);
  EXPECT_EQ(restore->x1, close->x0) << "Restore Down isn't the middle button";
  app.click(restore->x(), restore->y());
  g = wait_width(1440);
  EXPECT_EQ(g.width, 1440);
  EXPECT_EQ(g.height, 900);
  const auto maximize = ui::testing::caption(app, "Maximize");
  ASSERT_TRUE(maximize) << app.describe_controls();
  app.click(maximize->x(), maximize->y());
  EXPECT_EQ(wait_width(kScreenWidth).width, kScreenWidth);
  // Drawn maximised before the double-click that restores it.
  ASSERT_TRUE(ui::testing::caption(app, "Restore Down")) << app.describe_controls();
  EXPECT_EQ(double_click_title(1440).width, 1440);
}

}  // namespace
