// Another program can cause an X protocol error in the window's connection:
// a clipboard reader that goes away before the window writes its answer
// leaves a BadWindow, which Xlib's own handler answers by ending the
// process. The window notes it and goes on.
#include <gtest/gtest.h>

#include <string>

#include "ui/compose_ui/compose_keys.hpp"
#include "ui/support/gui_harness.hpp"
// Last: Xlib's macros (Status, None, Bool) would take names used above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;

TEST(ClipboardReader, AReaderThatQuitsBeforeItsAnswerLeavesTheWindowRunning) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::new_message(app).empty());
  const std::string text = "someone@example.com";
  ui::testing::type(app, text);
  // The window holds the clipboard once a copy has reached it.
  std::string copied;
  ASSERT_TRUE(ui::testing::wait_for([&] {
    ui::testing::press(app, "ctrl+a");
    ui::testing::press(app, "ctrl+c");
    return (copied = app.clipboard()) == text;
  })) << copied;

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom into = XInternAtom(d, "TV_READER", False);
  // Each reader asks, then is gone before the window can read the request.
  for (int i = 0; i < 20; ++i) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, into, w, CurrentTime);
    XDestroyWindow(d, w);
  }
  XSync(d, False);
  XCloseDisplay(d);

  // Still there, and still answering the next reader.
  EXPECT_TRUE(ui::testing::wait_for([&] { return app.clipboard() == text; }, 10s));
  EXPECT_FALSE(app.wait_exit(1s).has_value()) << "the window ended";
}

}  // namespace
