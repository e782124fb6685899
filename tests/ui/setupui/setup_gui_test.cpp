// The set-up window in the real window under Xvfb: opened by
// TAMSIVANE_SETUP for the Anthropic API key engine against the loopback
// vendor fake, checked to "Working", then "Use Anthropic API key" clicked.
// Screenshots go to SETUPUI_SHOTS.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/support.hpp"
#include "ai_engines/vendors.hpp"
#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"
#include "ui/theme/palette.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::wait_for;

void save_shot(const ui::testing::Picture& p, const std::string& name) {
  std::filesystem::create_directories(SETUPUI_SHOTS);
  std::ofstream out(std::string(SETUPUI_SHOTS) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

ui::testing::Rgb rgb_of(ui::theme::Color c) { return {c.r, c.g, c.b}; }

// The middle of the lowest run of accent-filled pixels in the window: once
// every step passes, the only accent button is the bottom bar's.
std::optional<std::pair<int, int>> lowest_accent_button(const GuiApp& app,
                                                        const ui::testing::Picture& p) {
  const auto geometry = app.geometry();
  const ui::testing::Rgb accents[] = {rgb_of(ui::theme::light_palette().accent),
                                      rgb_of(ui::theme::dark_palette().accent)};
  for (int y = geometry.height - 40; y > 40; --y) {
    int first = -1, last = -1;
    for (int x = 0; x < geometry.width; ++x) {
      const auto c = app.pixel(p, x, y);
      bool accent = false;
      for (const auto& a : accents) accent = accent || ui::testing::near(c, a, 4);
      if (!accent) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0 && last - first > 30) return std::pair{(first + last) / 2, y - 4};
  }
  return std::nullopt;
}

TEST(SetupWindow, AnApiKeyEngineCheckedToWorkingAndPutToUse) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  fake.script("GET", "/v1/models", {engines_test::anthropic_models()});
  fake.script("POST", "/v1/messages",
              {ai_test::sse(engines_test::anthropic_stream({"O", "K"}))});

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  seed.click(1440 - 23, 23);
  ASSERT_TRUE(seed.wait_exit(10s));

  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "claude-api");
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(wait_for([&] { return fake.count("/v1/messages") > 0; }, 30s))
      << "the set-up sent no test request";
  GuiApp::pause(1500);
  const auto working = app.stable_picture();
  save_shot(working, "setup-working");

  const auto button = lowest_accent_button(app, working);
  ASSERT_TRUE(button) << "no accent button in the window";
  app.click(button->first, button->second);
  GuiApp::pause(1500);
  save_shot(app.stable_picture(), "setup-closed");
  // Leave the window so the cache is written and closed.
  app.click(1440 - 23, 23);
  ASSERT_TRUE(app.wait_exit(10s));
  auto store = store::open((seed.data_dir() / "cache-demo.db").string());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store::get_setting(*store, "ai_engine"), "claude-api");
  EXPECT_EQ(store::get_setting(*store, "ai_enabled"), "1");
}

TEST(SetupWindow, TheGatewayWithoutYlvanAsksToGetIt) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "gateway");
  ai_test::ScopedEnv path("PATH", "/usr/bin:/bin");
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  GuiApp::pause(3000);
  const auto shot = app.stable_picture();
  save_shot(shot, "setup-gateway-to-do");
  // The step to do leads with an accent button ("Get Ylvan").
  EXPECT_TRUE(lowest_accent_button(app, shot));
}

}  // namespace
