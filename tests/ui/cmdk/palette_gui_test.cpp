// The command palette in the real window under Xvfb, on the demo account.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::press;
using ui::testing::type_text;
using ui::testing::wait_for;

// A point of the rail's plain ground, above its gear at the window's foot
// and below its buttons: the palette's backdrop darkens it.
std::optional<std::pair<int, int>> rail_ground(const GuiApp& app) {
  const auto gear = app.find({"Account Settings", "main"});
  if (!gear) return std::nullopt;
  return std::pair{gear->x(), gear->y0 - 24};
}

ui::testing::Rgb rail(const GuiApp& app) {
  const auto at = rail_ground(app);
  return at ? app.pixel(app.stable_picture(300ms), at->first, at->second) : ui::testing::Rgb{};
}

bool rail_dark(const GuiApp& app) {
  const auto c = rail(app);
  return c.r < 80 && c.g < 80 && c.b < 80;
}

std::string theme_setting(const GuiApp& app) {
  return cache_text(app, "SELECT v FROM settings WHERE k = 'theme'");
}

const ui::testing::Find kField{"##cmdk-query", "cmdk"};

// Opens the palette with Ctrl+K, again while it hasn't shown: a busy
// machine may drop the first press. Answers the rail's colour while the
// palette is closed, or nothing when it never opened.
std::optional<ui::testing::Rgb> open_palette(GuiApp& app) {
  if (!app.gone(kField, 10s)) return std::nullopt;
  const auto closed = rail(app);
  for (int i = 0; i < 3; ++i) {
    // A press that came late opened it meanwhile: another would close it.
    if (!app.find(kField, 0ms)) press(app, "ctrl+k");
    if (app.find(kField, 10s)) return closed;
  }
  return std::nullopt;
}

// The palette gone, and the rail back to the colour it had before it.
bool closed_again(const GuiApp& app, ui::testing::Rgb before) {
  return app.gone(kField, 20s) && wait_for([&] { return rail(app) == before; }, 20s);
}

class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.find_window());
    app_.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  }
  GuiApp app_;
};

TEST_F(Palette, ThemeDarkFromTheKeyboardIsStoredAndDrawnAndEscapeCloses) {
  ASSERT_TRUE(open_palette(app_)) << "no palette";
  type_text(app_, "theme");
  press(app_, "space");
  type_text(app_, "dark");
  press(app_, "Return");
  EXPECT_TRUE(wait_for([&] { return theme_setting(app_) == "dark"; }, 20s)) << theme_setting(app_);
  EXPECT_TRUE(wait_for([&] { return rail_dark(app_); }, 20s)) << "the next frame isn't dark";

  const auto closed = open_palette(app_);
  ASSERT_TRUE(closed);
  press(app_, "Escape");
  EXPECT_TRUE(closed_again(app_, *closed)) << "Escape left it open";
}

TEST_F(Palette, AFolderNameAndEnterRetitleTheWindowAndABackdropClickCloses) {
  // The palette offers the folders the window has loaded: the demo's first
  // pass must have brought them.
  ASSERT_TRUE(wait_for(
      [&] { return !cache_text(app_, "SELECT id FROM folders WHERE name = 'Receipts'").empty(); },
      ui::testing::kDemoReady));
  ASSERT_TRUE(open_palette(app_)) << "no palette";
  type_text(app_, "receipts");
  // Enter takes the first row once the folder is offered; a busy machine
  // can lose the key, so it is pressed again while the palette stays.
  ASSERT_TRUE(app_.find({"Receipts", "cmdk", true}, 20s)) << app_.describe_controls();
  for (int i = 0; i < 3 && app_.find(kField, 0ms); ++i) {
    press(app_, "Return");
    app_.gone(kField, 10s);
  }
  EXPECT_TRUE(has(app_.wait_title([](const std::string& t) { return has(t, "Receipts"); }, 20s),
                  "Receipts"));

  const auto closed = open_palette(app_);
  ASSERT_TRUE(closed);
  const auto far = rail_ground(app_);  // far from the panel
  ASSERT_TRUE(far) << app_.describe_controls();
  // Clicked again while the palette stays: a busy machine can lose a click.
  for (int i = 0; i < 3 && app_.find(kField, 0ms); ++i) {
    app_.click(far->first, far->second);
    app_.gone(kField, 10s);
  }
  EXPECT_TRUE(closed_again(app_, *closed)) << "the backdrop click left it open";
}

}  // namespace
