// The ribbon in the real window under Xvfb, on the demo account: its rows at
// two widths, icons only, the customisation window storing a group of the
// user's that is still there after a restart, and the ribbon menu.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

constexpr int kTitleBar = 46;

std::string ribbon_setting(const GuiApp& app) {
  return cache_text(app, "SELECT v FROM settings WHERE k = 'ribbon'");
}

// The band's bottom edge: the first row below the title bar whose colour is
// no longer the band's.
int band_bottom_once(const GuiApp& app) {
  const auto p = app.stable_picture(1s);
  // In the band's left margin, beside the first group.
  const auto band = app.pixel(p, 5, kTitleBar + 3);
  for (int y = kTitleBar + 4; y < 300; ++y)
    if (!ui::testing::near(app.pixel(p, 5, y), band, 6)) return y;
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
    EXPECT_GT(one_row, kTitleBar + 20);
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
    // The window opens over the centre; its footer's first button.
    bool stored = false;
    for (int tries = 0; tries < 3 && !stored; ++tries) {
      app.click(489, 707);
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

TEST(RibbonWindow, ARightClickOnTheEmptyBandOpensTheRibbonMenu) {
  ::setenv("TAMSIVANE_RIBBON_TAB", "3", 1);
  GuiApp app;
  ::unsetenv("TAMSIVANE_RIBBON_TAB");
  ready(app);
  const int bottom = band_bottom(app);
  // Past the Folder tab's groups, left of the customise button.
  const int x = 1000, y = (kTitleBar + bottom) / 2;
  // The menu opens below and right of the pointer.
  auto changed = [&](const ui::testing::Picture& a, const ui::testing::Picture& b) {
    int n = 0;
    for (int dy = 10; dy < 150; dy += 2)
      for (int dx = 0; dx < 150; dx += 2)
        n += !ui::testing::near(app.pixel(a, x + dx, y + dy), app.pixel(b, x + dx, y + dy), 3);
    return n;
  };
  const auto before = app.stable_picture(1s);
  ui::testing::right_click(app, x, y);
  EXPECT_TRUE(wait_for([&] { return changed(before, app.stable_picture(1s)) > 100; }, 20s))
      << "no menu under the pointer";
}

}  // namespace
