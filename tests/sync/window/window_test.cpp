// What the window does with a settings pass: a toast naming the replaced
// lists and a reload of them, and one wake when a saved view changes.
#include <gtest/gtest.h>

#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::mod {
namespace {

class SettingsSync : public testing::Actions {};

TEST_F(SettingsSync, ReplacedListsAreToastedAndReloaded) {
  ASSERT_TRUE(store::set_setting(db(), "tags", R"([{"name":"From afar","color":3,"id":""}])").ok());
  app_.folders_dirty = false;
  handle_engine_event(app_,
                      engine::EngineEvent::SettingsSynced{{"tags", "smart_folders", "views"}});
  EXPECT_EQ(toast_texts(),
            std::vector<std::string>{
                "Updated from your other computer: Tags, Smart folders, Saved views"});
  EXPECT_TRUE(app_.folders_dirty);
  ASSERT_EQ(app_.actions.tags.size(), 1u);
  EXPECT_EQ(app_.actions.tags[0].name, "From afar");
}

TEST_F(SettingsSync, SavingViewsWakesTheWorkerOnce) {
  auto [tx, rx] = util::make_channel<util::Wake>();
  app_.engine->settings_sync = tx;
  set_views(app_, {{"v1", "Wide", "[1]"}});
  EXPECT_TRUE(rx.try_recv().has_value());
  EXPECT_FALSE(rx.try_recv().has_value());
}

}  // namespace
}  // namespace ui::mod
