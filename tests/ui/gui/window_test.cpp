#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "control/channel.hpp"
#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::hex;
using ui::testing::Rgb;

Rgb rgb_of(ui::theme::Color c) { return Rgb{c.r, c.g, c.b}; }

int distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The darkest pixel of a rectangle: where text is, its colour at full cover.
Rgb darkest(const GuiApp& app, const ui::testing::Picture& p, int x0, int y0, int x1, int y1) {
  Rgb best{255, 255, 255};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb c = app.pixel(p, x, y);
      if (c.r + c.g + c.b < best.r + best.g + best.b) best = c;
    }
  return best;
}

// The window opens undecorated at 1440 × 900 with its minimum size, names the
// demo mailbox and its unread count, and paints its bars in the palette's
// colours.
TEST(Window, OpensOnTheDemoAccount) {
  GuiApp app;
  ASSERT_TRUE(app.find_window()) << "no window";
  const std::string title =
      app.wait_title([](const std::string& t) { return t.find("(") != std::string::npos; },
                     std::chrono::seconds(120));  // the demo's first pass, on a busy machine
  EXPECT_TRUE(
      std::regex_match(title, std::regex(R"(All Inboxes - [^ ]+@[^ ]+ - Tamsivane \([0-9]+\))")))
      << title;
  const auto g = app.geometry();
  EXPECT_EQ(g.width, 1440);
  EXPECT_EQ(g.height, 900);
  EXPECT_NE(app.xprop("WM_NORMAL_HINTS").find("minimum size: 900 by 560"), std::string::npos)
      << app.xprop("WM_NORMAL_HINTS");
  EXPECT_NE(app.xprop("_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"), std::string::npos)
      << app.xprop("_MOTIF_WM_HINTS");

  const auto& light = ui::theme::light_palette();
  app.move_to(700, 400);
  auto pic = app.stable_picture();
  EXPECT_EQ(app.pixel(pic, 1050, 10), rgb_of(light.background))
      << ui::testing::to_string(app.pixel(pic, 1050, 10));
  // The status bar's counts are in the muted text colour: not the full text
  // colour, not the faint one.
  const Rgb items = darkest(app, pic, 8, 900 - 22, 70, 900 - 4);
  const int muted = distance(items, rgb_of(light.text_muted));
  EXPECT_LT(muted, distance(items, rgb_of(light.text))) << ui::testing::to_string(items);
  EXPECT_LT(muted, distance(items, rgb_of(light.text_faint))) << ui::testing::to_string(items);
  // The connection text on the right is in the full text colour.
  const Rgb connected = darkest(app, pic, 1440 - 170, 900 - 22, 1440 - 12, 900 - 4);
  EXPECT_LT(distance(connected, rgb_of(light.text)), distance(connected, rgb_of(light.text_muted)))
      << ui::testing::to_string(connected);

  // The hovered Close button turns red with a white cross.
  app.move_to(1440 - 23, 23);
  pic = app.stable_picture();
  EXPECT_EQ(app.pixel(pic, 1440 - 42, 4), hex(0xC42B1C))
      << ui::testing::to_string(app.pixel(pic, 1440 - 42, 4));
  const Rgb cross = app.pixel(pic, 1440 - 23, 23);
  EXPECT_GT(std::min({cross.r, cross.g, cross.b}), 200) << ui::testing::to_string(cross);
}

TEST(Window, SecondStartRaisesTheFirstAndEnds) {
  GuiApp first;
  ASSERT_TRUE(first.find_window());
  GuiApp second(first.data_dir());
  const auto status = second.wait_exit(2s);
  ASSERT_TRUE(status.has_value()) << "the second start didn't end";
  EXPECT_EQ(*status, 0);
  auto endpoint = mcp::endpoint_path(first.data_dir().string(), mcp::kAppEndpoint);
  ASSERT_TRUE(endpoint.ok());
  EXPECT_EQ(mcp::probe(*endpoint), std::optional<std::string>("app"));
}

TEST(Window, DragMovesAndTheCornerResizesAndCloseEnds) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  const auto g0 = app.geometry();
  // A loaded machine applies a drag a few frames late, and the next drag
  // must start from the corner the window has once it has drawn at its size.
  auto settled = [&](auto done) {
    auto g = app.geometry();
    for (int i = 0; i < 50 && !done(g); ++i) {
      GuiApp::pause(100);
      g = app.geometry();
    }
    app.stable_picture();
    return g;
  };
  // From beside the logo: the search box spreads over the bar's middle.
  app.drag(60, 20, 160, 120);
  const auto g1 = settled([&](const auto& g) { return g.x - g0.x == 100 && g.y - g0.y == 100; });
  EXPECT_EQ(g1.x - g0.x, 100);
  EXPECT_EQ(g1.y - g0.y, 100);
  app.drag(1440 - 2, 900 - 2, 1440 - 102, 900 - 52);
  const auto g2 = settled([](const auto& g) { return g.width == 1340 && g.height == 850; });
  EXPECT_EQ(g2.width, 1340);
  EXPECT_EQ(g2.height, 850);
  // Never below the minimum size.
  app.drag(1340 - 2, 850 - 2, 100, 100);
  const auto g3 = settled([](const auto& g) { return g.width == 900 && g.height == 560; });
  EXPECT_EQ(g3.width, 900);
  EXPECT_EQ(g3.height, 560);
  app.stable_picture();
  app.click(900 - 23, 23);
  const auto status = app.wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "Close didn't end the program";
  EXPECT_EQ(*status, 0);
}

// Text pixels in the toasts' place, centred 42 above the bottom edge. Only
// grey ones count: the Calendar tab's red current-time line and its coloured
// event blocks cross the band at some hours of the day.
int toast_ink(const GuiApp& app, const ui::testing::Picture& p, int width, int height) {
  int n = 0;
  for (int y = height - 42 - 44; y < height - 42; ++y)
    for (int x = width / 2 - 260; x < width / 2 + 260; ++x) {
      const Rgb c = app.pixel(p, x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (c.r + c.g + c.b < 3 * 150 && hi - lo < 40) ++n;
    }
  return n;
}

int unread_in(const std::string& title) {
  const auto open = title.rfind('(');
  return open == std::string::npos ? -1 : std::atoi(title.c_str() + open + 1);
}

// The demo delivers a message about every 91 s: the new-mail toast shows
// at the bottom, the title's unread count grows, and the toast is gone 4 s
// later. (The first pass seeds the mailboxes one by one, which raises the
// count without a toast.)
TEST(Window, DemoDeliveryShowsTheNewMailToastUntilItExpires) {
  // The toasts are told from the rest by their dark text on the empty band
  // above the status bar: the window comes back with one Calendar tab, so no
  // list or reading pane shares the band.
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  seed.wait_title([](const std::string& t) { return unread_in(t) > 0; });
  seed.click(1440 - 23, 23);
  ASSERT_TRUE(seed.wait_exit(10s));
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "workspace",
                                   R"([{"root":{"Leaf":{"id":1,"tabs":[2],"active":2}},)"
                                   R"("surfaces":[{"id":2,"kind":"Calendar","title":""}],)"
                                   R"("focused":1,"next":3,"zoomed":null},{},true])")
                    .ok());
  }
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  const std::string first = app.wait_title([](const std::string& t) { return unread_in(t) > 0; });
  const auto g = app.geometry();
  EXPECT_EQ(toast_ink(app, app.stable_picture(), g.width, g.height), 0) << "a toast at start";
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + 150s;
  int ink = 0;
  while (ink == 0 && Clock::now() < give_up) {
    GuiApp::pause(300);
    ink = toast_ink(app, app.stable_picture(0s), g.width, g.height);
  }
  ASSERT_GT(ink, 20) << "no new-mail toast";
  const auto shown_at = Clock::now();
  EXPECT_GT(unread_in(app.title()), unread_in(first)) << app.title();
  // An information toast lasts 4 s.
  while (ink > 0 && Clock::now() - shown_at < 10s) {
    GuiApp::pause(250);
    ink = toast_ink(app, app.stable_picture(0s), g.width, g.height);
  }
  EXPECT_EQ(ink, 0) << "the toast stayed";
  // Seen a screenshot or two after it came (a loaded machine takes a second
  // for one), so a little less than its 4 s may be left.
  EXPECT_GE(Clock::now() - shown_at, 2s);
}

}  // namespace
