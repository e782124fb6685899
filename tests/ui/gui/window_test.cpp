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
using ui::testing::Control;
using ui::testing::Find;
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

Rgb darkest(const GuiApp& app, const ui::testing::Picture& p, const Control& c) {
  return darkest(app, p, c.x0, c.y0, c.x1, c.y1);
}

bool click_caption(const GuiApp& app, const std::string& name) {
  const auto c = ui::testing::caption(app, name);
  if (!c) return false;
  app.click(c->x(), c->y());
  return true;
}

// A spot of the title bar that is only its drag handle: beside the logo,
// left of the first menu tab.
std::optional<std::pair<int, int>> title_spot(const GuiApp& app) {
  const auto file = app.find({"File", "main"});
  if (!file) return std::nullopt;
  return std::make_pair(file->x0 / 2, file->y());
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
  // The bar's plain margin right of the last menu tab, before the search
  // box's frame.
  const auto view = app.find({"View", "main"});
  const auto items_text = app.find({"Items:", "main", true});
  const auto connected_text = app.find({"Connected to:", "main", true});
  ASSERT_TRUE(view && items_text && connected_text) << app.describe_controls();
  app.move_to(g.width / 2, g.height / 2);
  auto pic = app.stable_picture();
  const int bar_x = view->x1 + 10, bar_y = view->y();
  EXPECT_EQ(app.pixel(pic, bar_x, bar_y), rgb_of(light.background))
      << ui::testing::to_string(app.pixel(pic, bar_x, bar_y));
  // The status bar's counts are in the muted text colour: not the full text
  // colour, not the faint one.
  const Rgb items = darkest(app, pic, *items_text);
  const int muted = distance(items, rgb_of(light.text_muted));
  EXPECT_LT(muted, distance(items, rgb_of(light.text))) << ui::testing::to_string(items);
  EXPECT_LT(muted, distance(items, rgb_of(light.text_faint))) << ui::testing::to_string(items);
  // The connection text on the right is in the full text colour.
  EXPECT_GT(connected_text->x0, g.width / 2) << "the connection text isn't on the right";
  const Rgb connected = darkest(app, pic, *connected_text);
  EXPECT_LT(distance(connected, rgb_of(light.text)), distance(connected, rgb_of(light.text_muted)))
      << ui::testing::to_string(connected);

  // The hovered Close button turns red with a white cross.
  const auto close = ui::testing::caption(app, "Close");
  ASSERT_TRUE(close) << app.describe_controls();
  EXPECT_EQ(close->x1, g.width) << "Close isn't at the right end";
  app.move_to(close->x(), close->y());
  pic = app.stable_picture();
  EXPECT_EQ(app.pixel(pic, close->x0 + 4, close->y0 + 4), hex(0xC42B1C))
      << ui::testing::to_string(app.pixel(pic, close->x0 + 4, close->y0 + 4));
  const Rgb cross = app.pixel(pic, close->x(), close->y());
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
  const auto spot = title_spot(app);
  ASSERT_TRUE(spot) << app.describe_controls();
  const auto [tx, ty] = *spot;
  app.drag(tx, ty, tx + 100, ty + 100);
  const auto g1 = settled([&](const auto& g) { return g.x - g0.x == 100 && g.y - g0.y == 100; });
  EXPECT_EQ(g1.x - g0.x, 100);
  EXPECT_EQ(g1.y - g0.y, 100);
  // The bottom-right corner's resize border, 2 inside the edges.
  app.drag(g1.width - 2, g1.height - 2, g1.width - 102, g1.height - 52);
  const auto g2 = settled(
      [&](const auto& g) { return g.width == g1.width - 100 && g.height == g1.height - 50; });
  EXPECT_EQ(g2.width, 1340);
  EXPECT_EQ(g2.height, 850);
  // Never below the minimum size.
  app.drag(g2.width - 2, g2.height - 2, 100, 100);
  const auto g3 = settled([](const auto& g) { return g.width == 900 && g.height == 560; });
  EXPECT_EQ(g3.width, 900);
  EXPECT_EQ(g3.height, 560);
  ASSERT_TRUE(click_caption(app, "Close")) << app.describe_controls();
  const auto status = app.wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "Close didn't end the program";
  EXPECT_EQ(*status, 0);
}

// The notices: cards at the bottom centre, in a toolkit window of their own.
const Find kNotice{"", "notices", true};

// Text pixels of a card: dark grey ones.
int ink(const GuiApp& app, const ui::testing::Picture& p, const Control& c) {
  int n = 0;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      const Rgb px = app.pixel(p, x, y);
      const int hi = std::max({px.r, px.g, px.b}), lo = std::min({px.r, px.g, px.b});
      if (px.r + px.g + px.b < 3 * 150 && hi - lo < 40) ++n;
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
  // Seeded first, so that only deliveries raise the count: the window comes
  // back with one Calendar tab.
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  seed.wait_title([](const std::string& t) { return unread_in(t) > 0; });
  // A seed left unfinished would raise the count again at the next start.
  ASSERT_TRUE(
      ui::testing::wait_for([&] { return ui::testing::demo_seeded(seed.data_dir()); }, 120s));
  ASSERT_TRUE(click_caption(seed, "Close")) << seed.describe_controls();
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
  // Once the window has drawn its chrome.
  ASSERT_TRUE(ui::testing::caption(app, "Close")) << app.describe_controls();
  EXPECT_TRUE(app.find_all(kNotice).empty()) << "a toast at start:\n" << app.describe_controls();
  using Clock = std::chrono::steady_clock;
  const auto toast = app.find(kNotice, 150s);
  ASSERT_TRUE(toast) << "no new-mail toast";
  const auto shown_at = Clock::now();
  EXPECT_NEAR(toast->y1, g.height - 42, 1) << "not at the bottom";
  EXPECT_NEAR(toast->x(), g.width / 2, 1) << "not centred";
  // The frame that listed the toast may reach the screen a moment later on
  // a busy machine.
  int text_ink = 0;
  ui::testing::wait_for([&] { return (text_ink = ink(app, app.stable_picture(0s), *toast)) > 20; },
                        2s);
  EXPECT_GT(text_ink, 20) << "a toast without its text";
  // The title counts the new mail once the folders' counts are read again,
  // which may come a frame or two after the toast.
  const std::string after =
      app.wait_title([&](const std::string& t) { return unread_in(t) > unread_in(first); }, 10s);
  EXPECT_GT(unread_in(after), unread_in(first)) << after << ", the toast: " << toast->shown;
  // An information toast lasts 4 s.
  EXPECT_TRUE(app.gone(kNotice, 10s)) << "the toast stayed";
  // Seen a frame or two after it came (a loaded machine takes a second for
  // one), so a little less than its 4 s may be left.
  EXPECT_GE(Clock::now() - shown_at, 2s);
}

}  // namespace
