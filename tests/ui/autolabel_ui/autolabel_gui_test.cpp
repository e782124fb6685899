// The Auto labels page in the real window under Xvfb, on the demo account:
// reached from the command palette, its first tick saves the configuration
// and wakes the worker, whose cycle (no engine is set up) stores its failure.
#include <gtest/gtest.h>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

// "Label new Inbox mail automatically" in the Settings window centred on
// the 1440 x 900 window.
constexpr int kTickX = 336, kTickY = 297, kWeekLinkY = 357;

std::string setting(const GuiApp& app, const std::string& key) {
  return cache_text(app, "SELECT v FROM settings WHERE k = ?1", key);
}

TEST(AutoLabelsGui, TheFirstTickSavesAndWakesTheWorker) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return !cache_text(app, "SELECT id FROM messages").empty(); },
                       ui::testing::kDemoReady));
  app.stable_picture(500ms);
  // Opened again only while nothing is saved: a loaded machine can drop the
  // first keys typed into the palette.
  for (int attempt = 0; attempt < 3 && !has(setting(app, "auto_labels"), "\"enabled\":true");
       ++attempt) {
    if (attempt > 0) ui::testing::press(app, "Escape");
    ui::testing::press(app, "ctrl+k");
    GuiApp::pause(800);
    ui::testing::type_text(app, "Auto labels");
    GuiApp::pause(500);
    ui::testing::press(app, "Return");
    app.stable_picture(500ms);
    app.click(kTickX, kTickY);
    wait_for([&] { return has(setting(app, "auto_labels"), "\"enabled\":true"); }, 10s);
  }
  const std::string config = setting(app, "auto_labels");
  ASSERT_TRUE(has(config, "\"enabled\":true")) << config;
  EXPECT_FALSE(has(config, "\"since\":0,")) << config;
  EXPECT_TRUE(has(config, "\"id\":\"marketing\"")) << config;

  // The week link stands after the activity text, whose width follows the
  // font: tried along its row until the moment moves back.
  const auto since = [&] {
    const std::string c = setting(app, "auto_labels");
    const auto at = c.find("\"since\":");
    return at == std::string::npos ? std::string() : c.substr(at, 18);
  };
  const std::string ticked = since();
  for (int x = 560; x <= 720 && since() == ticked; x += 40) {
    app.click(x, kWeekLinkY);
    wait_for([&] { return since() != ticked; }, 3s);
  }
  ASSERT_NE(since(), ticked) << "the week link moved nothing";
  // Woken at once rather than after its minute: the demo's last week of
  // Inbox mail is there and no engine is set up, so the cycle fails and
  // says so.
  EXPECT_TRUE(wait_for([&] { return !setting(app, "auto_labels_error").empty(); }, 40s));
}

}  // namespace
