// The pop-out host on a plain pop-out beside the main window: its own
// undecorated window with the program's icon and chrome, characters the
// start-up atlas lacks drawn after the atlas grows, the clipboard, and its
// Close button ending only the pop-out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::GuiApp;
using ui::testing::Picture;
using ui::testing::Rgb;

const std::string kTitle =
    "Plain pop-out \xe2\x80\x94 \xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c";

std::string popout_program() {
  const char* bin = std::getenv("TAMSIVANE_POPOUT_BIN");
  return bin ? bin : "ui_popout_program";
}

Rgb rgb_of(ui::theme::Color c) { return Rgb{c.r, c.g, c.b}; }

// The program's lines, top to bottom, once a frame has drawn all six.
std::vector<Control> lines_drawn(const GuiApp& app) {
  std::vector<Control> lines(6);
  ui::testing::wait_for(
      [&] {
        int found = 0;
        for (const auto& c : app.controls()) {
          const auto at = c.label.rfind("##line");
          if (at == std::string::npos) continue;
          const int i = std::atoi(c.label.c_str() + at + 6);
          if (i < 0 || i >= 6) continue;
          lines[static_cast<size_t>(i)] = c;
          ++found;
        }
        return found == 6;
      },
      30s);
  return lines;
}

// How many pixels of two of the program's lines differ, over the first's
// size from each line's top left.
int differing(const GuiApp& app, const Picture& p, const Control& a, const Control& b) {
  int n = 0;
  for (int y = 0; y < a.y1 - a.y0; ++y)
    for (int x = 0; x < 200; ++x)
      if (app.pixel(p, a.x0 + x, a.y0 + y) != app.pixel(p, b.x0 + x, b.y0 + y)) ++n;
  return n;
}

TEST(Popout, OwnWindowWithTheChromeTheIconAndTheNewCharacters) {
  GuiApp app(std::nullopt, {}, popout_program());
  ASSERT_TRUE(app.find_window()) << "no main window";
  const std::string main_id = app.window();
  const std::string popout = app.find_named("Plain pop-out");
  ASSERT_FALSE(popout.empty()) << "no pop-out window";
  app.use_window(popout);
  EXPECT_EQ(app.title(), kTitle);
  const auto g = app.geometry();
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 420);
  EXPECT_NE(app.xprop("_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"), std::string::npos)
      << app.xprop("_MOTIF_WM_HINTS");
  for (const auto& id : {main_id, popout}) {
    app.use_window(id);
    EXPECT_EQ(app.icon_size(), "256, 256") << "window " << id << " has no icon";
  }
  app.use_window(popout);

  // The Japanese text and the em dash are drawn once the atlas has them:
  // not as either fallback mark (lines 0 against 1 and 2, 3 against 4 and 5).
  const auto lines = lines_drawn(app);
  ASSERT_GT(lines[5].y1, 0) << app.describe_controls();
  auto diff = [&](const Picture& p, int a, int b) {
    return differing(app, p, lines[static_cast<size_t>(a)], lines[static_cast<size_t>(b)]);
  };
  auto drawn = [&](const Picture& p) {
    return diff(p, 0, 1) > 20 && diff(p, 0, 2) > 20 && diff(p, 3, 4) > 20 && diff(p, 3, 5) > 20;
  };
  Picture pic;
  ui::testing::wait_for([&] { return drawn(pic = app.stable_picture()); }, 20s);
  EXPECT_TRUE(drawn(pic)) << "differing pixels: " << diff(pic, 0, 1) << ", " << diff(pic, 0, 2)
                          << ", " << diff(pic, 3, 4) << ", " << diff(pic, 3, 5);

  // The title bar's left end, and the content's bottom-right corner.
  const auto& light = ui::theme::light_palette();
  EXPECT_EQ(app.pixel(pic, 8, 8), rgb_of(light.background));
  EXPECT_EQ(app.pixel(pic, g.width - 40, g.height - 40), rgb_of(light.window));
  const auto close = ui::testing::caption(app, "Close");
  ASSERT_TRUE(close) << app.describe_controls();
  app.move_to(close->x(), close->y());
  pic = app.stable_picture();
  EXPECT_EQ(app.pixel(pic, close->x1 - 8, close->y0 + 8), ui::testing::hex(0xC42B1C));

  // The button writes the clipboard, which another program reads.
  ASSERT_TRUE(app.click_on({"Copy", "popout-window"}));
  std::string copied;
  ui::testing::wait_for([&] { return !(copied = app.clipboard()).empty(); }, 10s);
  EXPECT_EQ(copied, "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c \xe2\x80\x94");

  // Close ends the pop-out and leaves the main window running.
  app.click(close->x(), close->y());
  const bool gone = ui::testing::wait_for(
      [&] {
        return ui::testing::run({"xdotool", "search", "--all", "--pid", std::to_string(app.pid()),
                                 "--name", "Plain pop-out"})
            .empty();
      },
      10s);
  EXPECT_TRUE(gone) << "the pop-out is still open";
  EXPECT_FALSE(app.wait_exit(500ms).has_value()) << "closing the pop-out ended the program";
  app.use_window(main_id);
  EXPECT_NE(app.title().find("Tamsivane"), std::string::npos);
}

}  // namespace
