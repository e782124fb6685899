// The Auto labels page in the real window under Xvfb, on the demo account:
// reached from the command palette, its first tick saves the configuration
// and wakes the worker, whose cycle (no engine is set up) stores its failure.
#include <gtest/gtest.h>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

const Find kTick{"Label new Inbox mail automatically", "Account Settings"};
const Find kWeekLink{"Label the last 7 days of Inbox mail too", "Account Settings"};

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
  // The page from the palette, then its tick; each tried again only while
  // what it leads to hasn't come.
  auto ticked = [&] { return has(setting(app, "auto_labels"), "\"enabled\":true"); };
  for (int attempt = 0; attempt < 3 && !ticked(); ++attempt) {
    if (!app.find(kTick, 0ms) && !ui::testing::run_command(app, "Auto labels", "Auto labels\u2026"))
      continue;
    // A tick drawn on already only waits for its save: another click
    // would take it off.
    const auto tick = app.find(kTick);
    if (!tick) continue;
    if (!tick->checked) app.click(tick->x(), tick->y());
    wait_for(ticked, 10s);
  }
  const std::string config = setting(app, "auto_labels");
  ASSERT_TRUE(has(config, "\"enabled\":true")) << config << "\n" << app.describe_controls();
  EXPECT_FALSE(has(config, "\"since\":0,")) << config;
  EXPECT_TRUE(has(config, "\"id\":\"marketing\"")) << config;
  EXPECT_TRUE(app.find(kTick, 10s).value_or(ui::testing::Control{}).checked)
      << app.describe_controls();

  // The week link, once ticked: the moment labelling starts from moves a
  // week back.
  const auto since = [&] {
    const std::string c = setting(app, "auto_labels");
    const auto at = c.find("\"since\":");
    return at == std::string::npos ? std::string() : c.substr(at, 18);
  };
  const std::string from_tick = since();
  for (int attempt = 0; attempt < 3 && since() == from_tick; ++attempt) {
    ASSERT_TRUE(app.click_on(kWeekLink, 20s)) << "no week link";
    wait_for([&] { return since() != from_tick; }, 10s);
  }
  ASSERT_NE(since(), from_tick) << "the week link moved nothing";
  // Woken at once rather than after its minute: the demo's last week of
  // Inbox mail is there and no engine is set up, so the cycle fails and
  // says so.
  EXPECT_TRUE(wait_for([&] { return !setting(app, "auto_labels_error").empty(); }, 40s));
}

}  // namespace
