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

// The content starts 20 right of the left edge and 20 under the title bar;
// the program's lines are 30 apart.
constexpr int kContentX = 20, kContentY = 46 + 20;

// How many pixels of two of the program's lines differ.
int differing(const GuiApp& app, const Picture& p, int line_a, int line_b) {
  int n = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 200; ++x)
      if (app.pixel(p, kContentX + x, kContentY + 30 * line_a + y) !=
          app.pixel(p, kContentX + x, kContentY + 30 * line_b + y))
        ++n;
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
  auto drawn = [&](const Picture& p) {
    return differing(app, p, 0, 1) > 20 && differing(app, p, 0, 2) > 20 &&
           differing(app, p, 3, 4) > 20 && differing(app, p, 3, 5) > 20;
  };
  Picture pic;
  for (int i = 0; i < 20; ++i) {
    pic = app.stable_picture();
    if (drawn(pic)) break;
    GuiApp::pause(250);
  }
  EXPECT_TRUE(drawn(pic)) << "differing pixels: " << differing(app, pic, 0, 1) << ", "
                          << differing(app, pic, 0, 2) << ", " << differing(app, pic, 3, 4) << ", "
                          << differing(app, pic, 3, 5);

  const auto& light = ui::theme::light_palette();
  EXPECT_EQ(app.pixel(pic, 8, 8), rgb_of(light.background));
  EXPECT_EQ(app.pixel(pic, 600, 380), rgb_of(light.window));
  app.move_to(640 - 23, 23);
  pic = app.stable_picture();
  EXPECT_EQ(app.pixel(pic, 640 - 8, 8), ui::testing::hex(0xC42B1C));

  // The button writes the clipboard, which another program reads.
  app.click(kContentX + 60, kContentY + 200 + 16);
  std::string copied;
  for (int i = 0; i < 20 && copied.empty(); ++i) {
    GuiApp::pause(150);
    copied = app.clipboard();
  }
  EXPECT_EQ(copied, "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c \xe2\x80\x94");

  // Close ends the pop-out and leaves the main window running.
  app.click(640 - 23, 23);
  bool gone = false;
  for (int i = 0; i < 40 && !gone; ++i) {
    GuiApp::pause(100);
    gone = ui::testing::run({"xdotool", "search", "--all", "--pid", std::to_string(app.pid()),
                             "--name", "Plain pop-out"})
               .empty();
  }
  EXPECT_TRUE(gone) << "the pop-out is still open";
  EXPECT_FALSE(app.wait_exit(500ms).has_value()) << "closing the pop-out ended the program";
  app.use_window(main_id);
  EXPECT_NE(app.title().find("Tamsivane"), std::string::npos);
}

}  // namespace
