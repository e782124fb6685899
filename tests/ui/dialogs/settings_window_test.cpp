// The Settings window's frame in a plain test window over a scratch cache.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "store/store.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using mod::SettingsTab;

// The expected heights are the screen height less 184, held at a floor of 100. A screen of 300
// gives 116; 280 would give 96 and is raised to 100, as are zero and a negative screen. The inputs
// are whole numbers a float holds exactly, so a plain equality check works.
TEST(SettingsPageHeight, LeavesRoomForTheFrameAndNeverDropsBelow100) {
  struct Case {
    float screen;
    float height;
  };
  const Case cases[] = {{900, 716}, {1080, 896}, {304, 120}, {300, 116},
                        {280, 100}, {200, 100},  {0, 100},   {-50, 100}};
  for (const auto& c : cases) EXPECT_EQ(settings_page_height(c.screen), c.height) << c.screen;
}

TEST(SettingsTabs, TenInTheirOrder) {
  // Indexed by the tab's numeric value, so the order here must match the enum. The loop is bounded
  // by kSettingsTabs rather than by this array, so a new tab needs its label added here too.
  const char* labels[] = {"Connection",  "Mailboxes & Cache",
                          "General",     "Background & AI agents",
                          "Signatures",  "Tags",
                          "Snippets",    "Assistant",
                          "Auto labels", "Productivity"};
  for (int i = 0; i < mod::kSettingsTabs; ++i)
    EXPECT_STREQ(settings_tab_label(static_cast<SettingsTab>(i)), labels[i]);
}

TEST(SettingToggle, ExactlyOneOnExactlyZeroOffElseTheDefault) {
  // Each row is the stored value, the default and the expected state. "true" appears under both
  // defaults to show that a value other than "1" or "0" is ignored and not read as on.
  const std::tuple<std::optional<std::string>, bool, bool> cases[] = {
      {"1", false, true},   {"0", true, false},         {"true", false, false},
      {"true", true, true}, {std::nullopt, true, true}, {"", false, false},
  };
  for (const auto& [stored, fallback, on] : cases)
    EXPECT_EQ(toggle_value(stored, fallback), on) << stored.value_or("(missing)");
}

TEST(EngineDescription, NamesWhereTheMailGoes) {
  EXPECT_STREQ(engine_description(ai_engines::EngineKind::Gateway),
               "your organization's Ylvan gateway");
  EXPECT_STREQ(engine_description(ai_engines::EngineKind::ClaudeSubscription),
               "Anthropic, through Claude Code on this computer");
  EXPECT_STREQ(engine_description(ai_engines::EngineKind::CodexApi), "OpenAI");
}

class SettingsWindow : public mod::testing::Actions {
 protected:
  // Draws through the dialogs' common entry point, so whether the window appears depends on the
  // App's state, as it does in the program.
  void draw() { show_dialogs(app_); }
  void frame() {
    window_.frame([this] { draw(); });
  }
  // The drawing callback goes along because an ImGui item reacts to the mouse only while it is
  // being drawn.
  bool click(const std::string& text) {
    return window_.click(text, [this] { draw(); });
  }
  // The scroll area drawn for a tab this frame, if any.
  static bool page_area_drawn(SettingsTab tab) {
    // ImGui builds a child window's name from its parent's name, its own id and a hash, hence the
    // search for a part of the name. The closing underscore ends the number, so 1 could not match
    // 10.
    const std::string id = "settings-tab" + std::to_string(static_cast<int>(tab)) + "_";
    // ImGui keeps windows from earlier frames in this list. Without the Active check, a tab
    // visited before would still count as drawn.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string(w->Name).find(id) != std::string::npos) return true;
    return false;
  }
  testing::TestWindow window_;
};

TEST_F(SettingsWindow, ShowsTheTabRowAndTheOpenersTab) {
  mod::open_settings(app_, SettingsTab::Mailboxes);
  frame();
  const auto texts = window_.texts();
  for (int i = 0; i < mod::kSettingsTabs; ++i)
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), settings_tab_label(static_cast<SettingsTab>(i))),
        texts.end());
  EXPECT_TRUE(page_area_drawn(SettingsTab::Mailboxes));
  EXPECT_FALSE(page_area_drawn(SettingsTab::Connection));
}

TEST_F(SettingsWindow, ClickingATabDrawsItsOwnScrollArea) {
  mod::open_settings(app_, SettingsTab::Connection);
  ASSERT_TRUE(click("Productivity"));
  EXPECT_EQ(app_.settings_tab, SettingsTab::Productivity);
  // Another frame, so that the areas checked belong to one that began with the new tab already
  // chosen.
  frame();
  EXPECT_TRUE(page_area_drawn(SettingsTab::Productivity));
  EXPECT_FALSE(page_area_drawn(SettingsTab::Connection));
}

// Each page that is built shows in the window, reached by its tab.
TEST_F(SettingsWindow, BuiltPagesDrawTheirContents) {
  const std::pair<SettingsTab, const char*> pages[] = {
      {SettingsTab::Mailboxes, "Compact cache file"},
      {SettingsTab::Background, "Background service"},
      {SettingsTab::Productivity, "Split Inbox"},
  };
  // The window stays open between rounds, so this also covers open_settings switching the tab of a
  // window already shown.
  for (const auto& [tab, heading] : pages) {
    mod::open_settings(app_, tab);
    frame();
    const auto texts = window_.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.find(heading) != std::string::npos;
    })) << heading;
  }
}

TEST_F(SettingsWindow, ConnectionEditsLiveWhileOpenAndGoWithTheCloseButton) {
  app_.config.client_id = "saved";
  mod::open_settings(app_, SettingsTab::Connection);
  frame();
  // The first frame fills the form from the saved configuration, and later frames must leave the
  // user's edits in it alone.
  ASSERT_TRUE(app_.conn_form);
  EXPECT_EQ(app_.conn_form->client_id, "saved");
  app_.conn_form->client_id = "typed";
  ASSERT_TRUE(click("General"));
  frame();
  ASSERT_TRUE(app_.conn_form);
  EXPECT_EQ(app_.conn_form->client_id, "typed");

  // Closing drops the form as well as the flag. If the form stayed, the abandoned edits would be
  // back at the next opening.
  end_settings_frame(app_, false);  // the close button
  EXPECT_FALSE(app_.settings_open);
  EXPECT_FALSE(app_.conn_form);

  // Setting the flag directly, without open_settings, leaves settings_tab at General from the
  // click above. The form is then built afresh from app_.config, which "typed" never reached, so
  // it reads "saved" again.
  app_.settings_open = true;  // an opener that keeps the tab
  frame();
  EXPECT_EQ(app_.settings_tab, SettingsTab::General);
  ASSERT_TRUE(app_.conn_form);
  EXPECT_EQ(app_.conn_form->client_id, "saved");
}

TEST_F(SettingsWindow, APageThatClosesTheWindowKeepsTheEdits) {
  mod::open_settings(app_, SettingsTab::Productivity);
  frame();
  // The form exists although the Connection page was not drawn: the window makes it whichever tab
  // is shown. The frame above has to run first.
  app_.conn_form->tenant = "typed";
  // Clearing the flag from outside skips what the close button does to the form, so the edits
  // survive a detour through another window.
  app_.settings_open = false;  // as a page button leading to another window does
  frame();
  EXPECT_FALSE(page_area_drawn(SettingsTab::Productivity));
  ASSERT_TRUE(app_.conn_form);
  EXPECT_EQ(app_.conn_form->tenant, "typed");
  app_.settings_open = true;
  frame();
  EXPECT_EQ(app_.conn_form->tenant, "typed");
}

}  // namespace
}  // namespace ui::dialogs

namespace ui::dialogs {
namespace {

class SettingRow : public mod::testing::Actions {
 protected:
  // The default is on, so an unset "split_inbox" draws as ticked. on_ keeps what the latest
  // drawing returned.
  void draw() { on_ = setting_toggle(app_, "split_inbox", true, "Show the Inbox in splits"); }
  testing::TestWindow window_;
  bool on_ = false;
};

TEST_F(SettingRow, WritesOnlyWhenClicked) {
  window_.frame([this] { draw(); });
  EXPECT_TRUE(on_);
  // Drawing shows the default without storing it, so the setting is still missing after a frame.
  EXPECT_FALSE(store::get_setting(*app_.store, "split_inbox"));
  // "yes" is neither "1" nor "0", so the box shows the default, on. The click therefore turns it
  // off and replaces "yes" with "0"; the next one writes "1".
  ASSERT_TRUE(store::set_setting(*app_.store, "split_inbox", "yes").ok());
  ASSERT_TRUE(window_.click("Show the Inbox in splits", [this] { draw(); }));
  EXPECT_EQ(store::get_setting(*app_.store, "split_inbox"), "0");
  EXPECT_FALSE(on_);
  ASSERT_TRUE(window_.click("Show the Inbox in splits", [this] { draw(); }));
  EXPECT_EQ(store::get_setting(*app_.store, "split_inbox"), "1");
}

}  // namespace
}  // namespace ui::dialogs
