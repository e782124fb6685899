// "Create rule…" on a demo message, Save, and the Rules window's row
// buttons in the real window, checked in the rule list the window stores.
// Controls are found by what the window drew, so the test holds whatever
// the fonts and the demo's dates make of the layout.
#include <gtest/gtest.h>

#include <vector>

#include "rules/rules.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::wait_for;

// The editor's title: "New rule" for a rule made from a message, "Edit
// rule" for one in the list.
const Find kNewSave{"Save", "New rule"};
const Find kEditSave{"Save", "Edit rule"};

std::vector<settings::Rule> stored(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return rules::load_rules(*s);
}

// Ticks a radio button or check box of the editor and waits for it to be
// drawn ticked.
bool tick(const GuiApp& app, const std::string& label, const std::string& editor) {
  const Find f{label, editor};
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto c = app.find(f); c && c->checked) return true;
    if (!app.click_on(f)) return false;
    if (wait_for([&] { auto c = app.find(f, 0ms); return c && c->checked; }, 10s)) return true;
  }
  return false;
}

// Makes a rule from the open message that archives; tried again while the
// list didn't grow.
bool archive_rule_saved(const GuiApp& app, size_t before) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.find(kNewSave, 0ms) &&
        !ui::testing::run_command(app, "Create rule from", "Create rule from this message…"))
      continue;
    if (!app.find(kNewSave) || !tick(app, "Archive", "New rule")) continue;
    if (!app.click_on(kNewSave)) continue;
    if (wait_for([&] { return stored(app).size() > before; }, 20s)) return true;
  }
  return false;
}

// The Rules window's button with this hover text on the first rule row.
ui::testing::Control first_row_button(const GuiApp& app, const std::string& hover) {
  std::vector<ui::testing::Control> all;
  wait_for([&] { return !(all = app.find_all({hover, "Rules"})).empty(); }, 30s);
  return all.empty() ? ui::testing::Control{} : all.front();
}

TEST(RulesGui, CreateSaveMoveEditAndDeleteARule) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";

  ASSERT_TRUE(archive_rule_saved(app, 0)) << "no rule saved from the message";
  auto list = stored(app);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "r1");
  EXPECT_EQ(list[0].name.rfind("From ", 0), 0u) << list[0].name;
  // The sender's address, quoted.
  EXPECT_EQ(list[0].query.rfind("from:\"", 0), 0u) << list[0].query;
  EXPECT_TRUE(std::holds_alternative<settings::Dest::Archive>(list[0].actions.dest.v));

  // A second one; the Rules window stays open under the editor.
  ASSERT_TRUE(app.gone(kNewSave));
  ASSERT_TRUE(archive_rule_saved(app, 1)) << "no second rule";
  ASSERT_EQ(stored(app).size(), 2u);
  ASSERT_TRUE(app.gone(kNewSave));

  const auto down = first_row_button(app, "Move down");
  ASSERT_TRUE(down.enabled) << "no Move down on the first rule";
  app.click(down.x(), down.y());
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 2 && l[0].id == "r2" && l[1].id == "r1";
      },
      10s))
      << "Move down did nothing";

  const auto edit = first_row_button(app, "Edit");
  ASSERT_TRUE(edit.enabled) << "no Edit on the first rule";
  app.click(edit.x(), edit.y());
  ASSERT_TRUE(app.find(kEditSave)) << "the editor didn't open; drawn:\n" << app.describe_controls();
  ASSERT_TRUE(tick(app, "Mark as read", "Edit rule"));
  ASSERT_TRUE(app.click_on(kEditSave));
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 2 && l[0].id == "r2" && l[0].actions.mark_read;
      },
      10s))
      << "the edit wasn't saved";
  ASSERT_TRUE(app.gone(kEditSave));

  const auto remove = first_row_button(app, "Delete");
  ASSERT_TRUE(remove.enabled) << "no Delete on the first rule";
  app.click(remove.x(), remove.y());
  ASSERT_TRUE(wait_for(
      [&] {
        auto l = stored(app);
        return l.size() == 1 && l[0].id == "r1";
      },
      10s))
      << "Delete did nothing";
}

}  // namespace
