// "Create rule…" on a demo message, Save, and the Rules window's row
// buttons in the real window, checked in the rule list the window stores.
#include <gtest/gtest.h>

#include <vector>

#include "rules/rules.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::wait_for;

// The window is 1440 x 900. The editor (720 wide) opens centred; on a
// primary Inbox message its form holds the server row and five sample rows
// (every demo sender has mail enough), so its controls sit here:
constexpr int kArchiveX = 612, kArchiveY = 535;
constexpr int kMarkReadX = 431, kMarkReadY = 563;
constexpr int kSaveX = 403, kSaveY = 793;
// The Rules window (720 x 520, centred): the first rule row's buttons, the
// second row 81 points below.
constexpr int kRowY = 328, kMoveDownX = 956, kEditX = 998, kDeleteX = 1039;

std::vector<settings::Rule> stored(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return rules::load_rules(*s);
}

// The palette's "Create rule from this message…" on the open message.
void create_rule_from_message(const GuiApp& app) {
  ui::testing::press(app, "ctrl+k");
  GuiApp::pause(800);
  ui::testing::type_text(app, "Create rule from");
  GuiApp::pause(500);
  ui::testing::press(app, "Return");
  GuiApp::pause(1500);
  app.stable_picture();
}

// Makes a rule from the open message that archives; tried again while the
// list didn't grow, as a loaded machine may draw the editor late.
bool archive_rule_saved(const GuiApp& app, size_t before) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    create_rule_from_message(app);
    app.click(kArchiveX, kArchiveY);
    GuiApp::pause(400);
    app.click(kSaveX, kSaveY);
    if (wait_for([&] { return stored(app).size() > before; }, 10s)) return true;
  }
  return false;
}

TEST(RulesGui, CreateSaveMoveEditAndDeleteARule) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  app.click(ui::testing::kListX, ui::testing::kSecondRowY);
  GuiApp::pause(1000);

  ASSERT_TRUE(archive_rule_saved(app, 0)) << "no rule saved from the message";
  auto list = stored(app);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "r1");
  EXPECT_EQ(list[0].name.rfind("From ", 0), 0u) << list[0].name;
  // The sender's address, quoted.
  EXPECT_EQ(list[0].query.rfind("from:\"", 0), 0u) << list[0].query;
  EXPECT_TRUE(std::holds_alternative<settings::Dest::Archive>(list[0].actions.dest.v));

  // A second one; the Rules window stays open under the editor.
  ASSERT_TRUE(archive_rule_saved(app, 1)) << "no second rule";
  ASSERT_EQ(stored(app).size(), 2u);

  app.click(kMoveDownX, kRowY);
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 2 && l[0].id == "r2" && l[1].id == "r1";
      },
      10s))
      << "Move down did nothing";

  app.click(kEditX, kRowY);
  GuiApp::pause(1500);
  app.stable_picture();
  app.click(kMarkReadX, kMarkReadY);
  GuiApp::pause(400);
  app.click(kSaveX, kSaveY);
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 2 && l[0].id == "r2" && l[0].actions.mark_read;
      },
      10s))
      << "the edit wasn't saved";

  app.click(kDeleteX, kRowY);
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 1 && l[0].id == "r1";
      },
      10s))
      << "Delete did nothing";
}

}  // namespace
