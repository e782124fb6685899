// The main window's pointer shapes: the diagonal resize cursors GLFW lacks,
// at the corners of the outline; and its window icon.
// gtest first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <optional>
// clang-format off
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
// clang-format on

#include <vector>

#include "ui/support/gui_harness.hpp"

namespace {

using ui::testing::GuiApp;

// The shape under the pointer, as the server shows it.
struct Shape {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const Shape&) const = default;
};

Shape shown(Display* d) {
  Shape s;
  if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
    s = {img->width, img->height, img->xhot, img->yhot,
         std::vector<unsigned long>(img->pixels, img->pixels + img->width * img->height)};
    XFree(img);
  }
  return s;
}

// The shape of a font cursor, shown on a small window of our own away from
// the program's.
Shape font_cursor(Display* d, unsigned shape) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 1500, 920, 60, 60, 0, 0, 0);
  XDefineCursor(d, w, XCreateFontCursor(d, shape));
  XMapRaised(d, w);
  XSync(d, False);
  GuiApp::pause(200);
  XWarpPointer(d, None, w, 0, 0, 0, 0, 30, 30);
  XSync(d, False);
  GuiApp::pause(200);
  Shape s = shown(d);
  XDestroyWindow(d, w);
  XSync(d, False);
  return s;
}

TEST(Pointer, CornersShowTheDiagonalResizeCursors) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Shape nwse = font_cursor(d, XC_bottom_right_corner);
  const Shape nesw = font_cursor(d, XC_bottom_left_corner);
  ASSERT_NE(nwse, nesw);
  // A frame or two until the window has set it: waits for the shape
  // wanted, or, with none wanted, for both diagonal shapes to go. (The
  // previous corner's shape is diagonal too, so "any diagonal shape" would
  // answer before the window's next frame.)
  auto at = [&](int x, int y, std::optional<Shape> want) {
    app.move_to(x, y);
    Shape s;
    for (int i = 0; i < 100; ++i) {
      GuiApp::pause(100);
      s = shown(d);
      if (want ? s == *want : !(s == nwse || s == nesw)) break;
    }
    return s;
  };
  // The corners of the outline, 3 inside its edges: where the resize
  // borders are is what is tested.
  const auto g = app.geometry();
  EXPECT_EQ(at(3, 10, nwse), nwse) << "top-left corner";
  EXPECT_EQ(at(g.width - 3, g.height - 10, nwse), nwse) << "bottom-right corner";
  EXPECT_EQ(at(g.width - 3, 10, nesw), nesw) << "top-right corner";
  EXPECT_EQ(at(10, g.height - 3, nesw), nesw) << "bottom-left corner";
  const Shape inside = at(g.width / 2, g.height / 2, std::nullopt);
  EXPECT_NE(inside, nwse);
  EXPECT_NE(inside, nesw);
  XCloseDisplay(d);

  EXPECT_EQ(app.icon_size(), "256, 256");
}

}  // namespace
