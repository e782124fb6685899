// The ribbon in the real window under Xvfb, on the demo account: its rows at
// two widths, icons only, the customisation window storing a group of the
// user's that is still there after a restart, and the ribbon menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::Control;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

std::string ribbon_setting(const GuiApp& app) {
  return cache_text(app, "SELECT v FROM settings WHERE k = 'ribbon'");
}

// The title bar's bottom edge: its Close button's.
int title_bar_bottom(const GuiApp& app) {
  const auto close = app.find({"Close##window", "main"});
  return close ? close->y1 : -1;
}

// The band's first control: the leftmost whose top is just under the
// title bar.
std::optional<Control> first_in_band(const GuiApp& app, int bar) {
  std::optional<Control> first;
  for (const auto& c : app.controls())
    if (c.window == "main" && c.y0 > bar && c.y0 < bar + 20 && (!first || c.x0 < first->x0))
      first = c;
  return first;
}

// The band's bottom edge: the first row below the title bar whose colour is
// no longer the band's.
int band_bottom_once(const GuiApp& app) {
  const int bar = title_bar_bottom(app);
  const auto first = first_in_band(app, bar);
  if (bar < 0 || !first) return -1;
  const auto p = app.stable_picture(1s);
  // In the band's left margin, beside the first group.
  const int x = first->x0 / 2;
  const auto band = app.pixel(p, x, bar + 3);
  for (int y = bar + 4; y < 300; ++y)
    if (!ui::testing::near(app.pixel(p, x, y), band, 6)) return y;
  return -1;
}

// A loaded machine may not have drawn the band yet.
int band_bottom(const GuiApp& app) {
  int y = -1;
  wait_for([&] { return (y = band_bottom_once(app)) > 0; }, 20s);
  return y;
}

// The server resizes the window before the window draws at the new size:
// the band measured before that frame is the old one.
void resize(const GuiApp& app, int width) {
  ui::testing::run(
      {"xdotool", "windowsize", "--sync", app.window(), std::to_string(width), "900"});
  wait_for([&] { return app.geometry().width == width; }, 20s);
  app.settle();
}

void ready(GuiApp& app) {
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
}

TEST(RibbonWindow, HomeStandsInOneRowWideAndTwoNarrowAndIconsOnlyNarrowsIt) {
  int one_row = 0, two_rows = 0;
  util::TempDir dir;
  {
    GuiApp app(dir.path());
    ready(app);
    one_row = band_bottom(app);
    resize(app, 900);
    two_rows = band_bottom(app);
    EXPECT_GT(one_row, title_bar_bottom(app) + 20);
    EXPECT_GT(two_rows, one_row + 15) << "the narrow window kept one row";
    EXPECT_LT(two_rows, one_row + 60) << "more than one extra row";
    resize(app, 1000);
    EXPECT_EQ(band_bottom(app), two_rows);
  }
  // Icons only, stored before the start, brings the Home tab 1000 points
  // wide back onto one row.
  {
    auto s = store::open((dir.path() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "ribbon", R"({"icons_only":true})").ok());
  }
  GuiApp app(dir.path());
  ready(app);
  resize(app, 1000);
  EXPECT_LE(band_bottom(app), one_row + 2);
}

TEST(RibbonWindow, NewGroupInTheCustomisationWindowIsStoredAndSurvivesARestart) {
  util::TempDir dir;
  ::setenv("TAMSIVANE_RIBBON_EDIT", "1", 1);
  {
    GuiApp app(dir.path());
    ready(app);
    app.stable_picture();
    // The window's footer: a click the window took before it drew at its
    // size is tried again.
    bool stored = false;
    for (int tries = 0; tries < 3 && !stored; ++tries) {
      ASSERT_TRUE(app.click_on({"New group", "Customize the ribbon"}));
      stored = wait_for([&] { return has(ribbon_setting(app), "custom.1"); }, 10s);
    }
    EXPECT_TRUE(stored) << ribbon_setting(app);
    EXPECT_TRUE(has(ribbon_setting(app), R"("name":"My buttons","tab":"mail")"));
  }
  ::unsetenv("TAMSIVANE_RIBBON_EDIT");
  GuiApp app(dir.path());
  ready(app);
  app.stable_picture();
  EXPECT_TRUE(has(ribbon_setting(app), "custom.1"));
}

// Opened from the ribbon's menu, the customisation window shows its whole
// list in the first frame that draws it, without waiting for a frame that
// something else may ask for: its footer stands whole inside it, below every
// row.
TEST(RibbonWindow, TheCustomisationWindowFirstOpensAtASizeThatShowsItsList) {
  GuiApp app;
  ready(app);
  // Past the first check for updates, and quiet: no frame comes by itself.
  ASSERT_TRUE(wait_for([&] { return !cache_text(app, "SELECT id FROM events LIMIT 1").empty(); },
                       ui::testing::kDemoReady));
  GuiApp::pause(21000);
  app.settle(20s);
  std::optional<Control> customize;
  for (const auto& c : app.controls())
    if (c.hover.rfind("Customize the ribbon:", 0) == 0) customize = c;
  ASSERT_TRUE(customize) << app.describe_controls();
  app.click(customize->x(), customize->y());
  ASSERT_TRUE(app.click_on({"Customize the ribbon\xe2\x80\xa6"}, 20s)) << app.describe_controls();
  const std::string kWindow = "Customize the ribbon";
  std::vector<Control> first;
  ASSERT_TRUE(wait_for(
      [&] {
        first.clear();
        for (const auto& c : app.controls())
          if (c.window.rfind(kWindow, 0) == 0) first.push_back(c);
        return !first.empty();
      },
      20s));
  const auto find = [&](const std::string& shown) -> std::optional<Control> {
    for (const auto& c : first)
      if (ui::testing::matches(c, {shown})) return c;
    return std::nullopt;
  };
  std::string drawn;
  for (const auto& c : first)
    drawn += c.label + " " + std::to_string(c.y0) + "-" + std::to_string(c.y1) + "\n";
  const auto footer = find("Icons only");
  ASSERT_TRUE(footer) << drawn;
  EXPECT_GE(footer->y1 - footer->y0, 15) << "the footer is cut off\n" << drawn;
  int rows = 0;
  for (const auto& c : first)
    if (ui::testing::matches(c, {"Move earlier"}) && c.y1 - c.y0 >= 20 && c.y1 < footer->y0) ++rows;
  EXPECT_GE(rows, 5) << drawn;
}

TEST(RibbonWindow, ARightClickOnTheEmptyBandOpensTheRibbonMenu) {
  ::setenv("TAMSIVANE_RIBBON_TAB", "3", 1);
  GuiApp app;
  ::unsetenv("TAMSIVANE_RIBBON_TAB");
  ready(app);
  // Past the Folder tab's groups, left of the customise button: the band's
  // empty stretch.
  auto customizes = [](const Control& c) { return c.hover.rfind("Customize the ribbon:", 0) == 0; };
  std::optional<Control> tail, last;
  ASSERT_TRUE(wait_for(
      [&] {
        const int bar = title_bar_bottom(app);
        tail = last = std::nullopt;
        for (const auto& c : app.controls()) {
          if (customizes(c)) tail = c;
          else if (c.window == "main" && c.y0 > bar && c.y0 < bar + 20 &&
                   (!last || c.x1 > last->x1))
            last = c;
        }
        // A frame drawn before the band took its tab may show other groups.
        return bar > 0 && tail && last && tail->x0 - last->x1 > 40;
      },
      30s))
      << "no empty stretch in the band\n"
      << app.describe_controls();
  const int x = (last->x1 + tail->x0) / 2, y = tail->y();
  ui::testing::right_click(app, x, y);
  // The menu opens below and right of the pointer.
  const auto item = app.find({"Customize the ribbon\xe2\x80\xa6"}, 20s);
  ASSERT_TRUE(item) << "no menu under the pointer\n" << app.describe_controls();
  EXPECT_GT(item->z, tail->z) << "the menu isn't over the window";
  EXPECT_GE(item->x0, x);
  EXPECT_LT(item->x0, x + 150);
  EXPECT_GE(item->y0, y);
  EXPECT_LT(item->y0, y + 150);
  EXPECT_TRUE(app.find({"Icons only"}, 0s)) << "the menu lacks its Icons only box";
}

}  // namespace
