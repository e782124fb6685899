#include <gtest/gtest.h>

#include "store/smart_folders.hpp"
#include "ui/menus/smart_folder_menu.hpp"
#include "ui/rules_ui/editor.hpp"
#include "ui/rules_ui/rules_fixture.hpp"
#include "ui/rules_ui/windows.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::rules_ui {
namespace {

using testing::Rules;

class RulesWindow : public Rules {
 protected:
  // One frame of the window's logic without drawing: the start, what a test
  // records as the rows would, the end.
  RulesFrame frame() {
    RulesFrame f = begin_frame(app_);
    f.count = f.rule_list.size();
    return f;
  }
  void finish(RulesFrame& f) {
    apply_row_requests(f);
    end_of_frame(app_, f);
  }
};

TEST_F(RulesWindow, OpeningAsksForAListingOnceAndTakesTheAnswers) {
  app_.menus.rules_window = true;
  app_.rules.server_rules[me_] = std::string("stale");
  app_.rules.server_rule_status = "old failure";
  RulesFrame f = frame();
  EXPECT_TRUE(app_.rules.server_rules.empty());
  EXPECT_FALSE(app_.rules.server_rule_status);
  finish(f);
  f = frame();
  finish(f);
  EXPECT_EQ(sent(), std::vector<std::string>{"refresh"});

  list_server_rules(me_, {graph_rule("S1", "Orvane"), graph_rule("S2", "Broken", true)});
  mod::handle_engine_event(app_, engine::EngineEvent::ServerRules{bea_, {}, "Working offline"});
  const auto& listed =
      std::get<std::vector<server_rules::ServerRule>>(app_.rules.server_rules[me_]);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "Orvane");
  EXPECT_TRUE(listed[1].has_error);
  EXPECT_EQ(std::get<std::string>(app_.rules.server_rules[bea_]), "Working offline");
  mod::handle_engine_event(app_, engine::EngineEvent::ServerRuleFailed{"No such rule"});
  EXPECT_EQ(app_.rules.server_rule_status, "No such rule");
  EXPECT_EQ(toast_texts().back(), "No such rule");

  f = frame();
  EXPECT_EQ(f.server_rule_ids[me_], (std::vector<std::string>{"S1", "S2"}));
  EXPECT_FALSE(f.server_rule_ids.count(bea_));
  EXPECT_TRUE(f.broken_server_rules.count({me_, "S2"}));
}

TEST_F(RulesWindow, MovingTwoLinkedRulesPushesBoth) {
  store_rules({linked("r1", me_, "S1"), linked("r2", me_, "S2"), rule("r3")});
  RulesFrame f = frame();
  (void)sent();
  f.move = std::pair<size_t, size_t>{1, 0};
  finish(f);
  const auto list = stored_rules();
  EXPECT_EQ(list[0].id, "r2");
  EXPECT_EQ(list[1].id, "r1");
  EXPECT_EQ(sent(), std::vector<std::string>{"push r2,r1"});

  // Only the linked one of two moved rules is pushed.
  f = frame();
  f.move = std::pair<size_t, size_t>{2, 1};
  finish(f);
  EXPECT_EQ(sent(), std::vector<std::string>{"push r1"});
}

TEST_F(RulesWindow, AHitCountStoredMeanwhileSurvivesAMove) {
  store_rules({rule("r1"), linked("r2", me_, "")});
  RulesFrame f = frame();
  // The runner counts a hit and the fast worker stores a server id while
  // the frame is drawn.
  settings::Rule counted = rule("r1");
  counted.hits = 7;
  store_rules({counted, linked("r2", me_, "S2")});
  f.move = std::pair<size_t, size_t>{0, 1};
  finish(f);
  const auto list = stored_rules();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "r1");
  EXPECT_EQ(list[1].hits, 7u);
  EXPECT_EQ(list[0].server_id, "S2");
}

TEST_F(RulesWindow, SwitchingALinkedRulePushesIt) {
  store_rules({rule("r1"), linked("r2", bea_, "S2")});
  RulesFrame f = frame();
  (void)sent();
  set_enabled(f, 0, false);
  set_enabled(f, 1, false);
  finish(f);
  EXPECT_FALSE(stored_rules()[0].enabled);
  EXPECT_FALSE(stored_rules()[1].enabled);
  EXPECT_EQ(sent(), std::vector<std::string>{"push r2"});
}

TEST_F(RulesWindow, ManageHereAppendsUnderTheSmallestFreeIdAndPushes) {
  store_rules({rule("r1"), rule("r3")});
  RulesFrame f = frame();
  list_server_rules(bea_, {graph_rule("S7", "Orvane")});
  (void)sent();
  const auto& listed =
      std::get<std::vector<server_rules::ServerRule>>(app_.rules.server_rules[bea_]);
  auto imported = server_rules::import_server_rule(listed[0], bea_, app_.folders[bea_], {});
  ASSERT_TRUE(imported.ok()) << imported.error().full();
  take_over(f, *imported, bea_);
  finish(f);
  const auto list = stored_rules();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].id, "r2");
  EXPECT_EQ(list[2].server_id, "S7");
  EXPECT_EQ(list[2].mailboxes, std::vector<int64_t>{bea_});
  EXPECT_EQ(sent(), std::vector<std::string>{"push r2"});
  // Linked from now on: the section no longer lists it.
  f = frame();
  EXPECT_TRUE(other_rules(f, listed, bea_).empty());
  EXPECT_EQ(other_rules(f, listed, me_).size(), 1u);
}

TEST_F(RulesWindow, DeletingALinkedRuleDeletesItsCopyInItsHomeMailbox) {
  settings::Rule unsent = linked("r3", me_, "");
  store_rules({linked("r1", bea_, "S1"), rule("r2"), unsent});
  RulesFrame f = frame();
  (void)sent();
  f.remove = 0;
  finish(f);
  EXPECT_EQ(sent(), std::vector<std::string>{"delete S1 @" + std::to_string(bea_)});
  // No server id: nothing on the server.
  f = frame();
  f.remove = 1;
  finish(f);
  EXPECT_TRUE(sent().empty());
  ASSERT_EQ(stored_rules().size(), 1u);
  EXPECT_EQ(stored_rules()[0].id, "r2");
}

TEST_F(RulesWindow, AnUnreadableListIsLeftByEveryAction) {
  store_raw_rules("[{\"id\":");
  app_.menus.rules_window = true;
  RulesFrame f = frame();
  (void)sent();
  ASSERT_TRUE(f.read_error);
  EXPECT_EQ(f.read_error->rfind("Couldn't read your rules: ", 0), 0u);
  f.change.enabled.push_back({"r1", false});
  f.change.remove = "r1";
  f.change.append.push_back(rule("r9"));
  end_of_frame(app_, f);
  EXPECT_EQ(raw_rules(), "[{\"id\":");
  EXPECT_EQ(store::get_setting(db(), "rules.unreadable"), std::nullopt);
  EXPECT_TRUE(sent().empty());
  // The store's own change refuses too.
  EXPECT_FALSE(rules::change_rules(db(), f.change).ok());
  EXPECT_FALSE(rules::replace_rule(db(), rule("r1"), rule("r1")).ok());
  EXPECT_EQ(raw_rules(), "[{\"id\":");
}

TEST_F(RulesWindow, GrantPermissionAndClose) {
  app_.menus.rules_window = true;
  RulesFrame f = frame();
  finish(f);
  (void)sent();
  app_.rules.server_rules[me_] = std::string(kPermissionText);
  f = frame();
  f.grant_permission = true;
  finish(f);
  EXPECT_TRUE(app_.rules.server_rules.empty());
  EXPECT_TRUE(app_.rules.server_rules_requested);
  auto sign_in = sync_rx_.try_recv();
  ASSERT_TRUE(sign_in.has_value());
  const auto* s = std::get_if<engine::SyncCommand::SignIn>(&sign_in.value->value);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->consent);
  EXPECT_EQ(toast_texts().back(), "Approve the new permission in your browser, then reopen Rules");
  // Still waiting: no new listing is asked for.
  f = frame();
  finish(f);
  EXPECT_TRUE(sent().empty());

  f = frame();
  f.open = false;
  finish(f);
  EXPECT_FALSE(app_.menus.rules_window);
  EXPECT_FALSE(app_.rules.server_rules_requested);
}

TEST_F(RulesWindow, EditorAndRunNowAtTheEnd) {
  store_rules({rule("r1")});
  app_.rules.editor = new_rule_editor();
  app_.rules.editor->rule.name = "unsaved";
  RulesFrame f = frame();
  f.open_editor = editor_for_rule(f.rule_list[0]);
  f.run_now = true;
  finish(f);
  ASSERT_TRUE(app_.rules.editor);
  EXPECT_FALSE(app_.rules.editor->is_new);
  EXPECT_EQ(app_.rules.editor->rule.id, "r1");
  EXPECT_FALSE(toast_texts().empty());  // the run's summary
}

TEST(RulesLayout, LocalListHeight) {
  EXPECT_EQ(local_list_height(300), 80);
  EXPECT_EQ(local_list_height(400), 146);
  EXPECT_EQ(local_list_height(900), 300);
  EXPECT_EQ(hit_text(0), "");
  EXPECT_EQ(hit_text(1), "  \xc2\xb7  1 hit");
  EXPECT_EQ(hit_text(2), "  \xc2\xb7  2 hits");
}

TEST_F(RulesWindow, ServerLineStates) {
  settings::Rule local = rule("r1");
  settings::Rule unsent = linked("r2", me_, "");
  settings::Rule not_in = linked("r3", me_, "S3");
  settings::Rule listed = linked("r4", me_, "S4");
  settings::Rule gone = linked("r5", me_, "S5");
  settings::Rule broken = linked("r6", me_, "S6");
  RulesFrame f = frame();
  EXPECT_EQ(server_line(f, local), ServerLine::None);
  EXPECT_EQ(server_line(f, unsent), ServerLine::NotOnServer);
  EXPECT_EQ(server_line(f, not_in), ServerLine::Badge);  // the listing isn't in yet
  list_server_rules(me_, {graph_rule("S4", "a"), graph_rule("S6", "b", true)});
  f = frame();
  EXPECT_EQ(server_line(f, listed), ServerLine::Badge);
  EXPECT_EQ(server_line(f, gone), ServerLine::NotOnServer);
  EXPECT_EQ(server_line(f, broken), ServerLine::Broken);
  // No server mailbox left: the name alone.
  f.server_mailboxes.clear();
  EXPECT_EQ(server_line(f, listed), ServerLine::None);

  settings::Rule archived = rule("r7");
  archived.actions.mark_read = true;
  archived.stop = false;
  archived.hits = 1;
  EXPECT_EQ(action_line(app_, archived), "archive, mark read  \xc2\xb7  1 hit");
  settings::Rule nothing = rule("r8");
  nothing.actions.dest.v = settings::Dest::Stay{};
  nothing.stop = false;
  EXPECT_EQ(action_line(app_, nothing), "no actions");
}

TEST_F(RulesWindow, DrawnRowsMoveUpAndDownAtTheEnds) {
  store_rules({rule("r1"), rule("r2"), rule("r3")});
  ui::testing::TestWindow window;
  app_.menus.rules_window = true;
  std::vector<widgets::DrawnItem> drawn;
  RulesFrame f;
  auto body = [&] {
    f = begin_frame(app_);
    rules_pane(app_, f);
  };
  drawn = window.frame(body);
  std::vector<bool> up, down;
  for (const auto& d : drawn) {
    if (d.hover == "Move up") up.push_back(d.disabled);
    if (d.hover == "Move down") down.push_back(d.disabled);
  }
  EXPECT_EQ(up, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(down, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(window.find("Rule r2"));
  EXPECT_TRUE(window.find(std::string(theme::icon::kZap) + " archive, stop"));
}

TEST_F(RulesWindow, DrawnServerRowsAskTheServer) {
  app_.menus.rules_window = true;
  ui::testing::TestWindow window;
  auto body = [&] {
    RulesFrame f = begin_frame(app_);
    rules_pane(app_, f);
    end_of_frame(app_, f);
  };
  window.frame(body);
  (void)sent();
  list_server_rules(me_, {graph_rule("S1", "Orvane")});
  app_.rules.server_rules[bea_] = std::string(kPermissionText);
  app_.rules.server_rules[vin_] = std::string(kPermissionText);
  window.frame(body);
  // The permission button only for the Microsoft 365 mailbox.
  size_t grants = 0;
  for (const auto& t : window.texts())
    if (t.find("Grant permission") != std::string::npos) ++grants;
  EXPECT_EQ(grants, 1u);
  EXPECT_TRUE(window.find("None. Rules made in Outlook or Outlook on the web show up here.") ==
              nullptr);  // Ada's section lists Orvane

  const widgets::DrawnItem* box = window.find("Enabled");
  ASSERT_TRUE(box);
  window.click_at(*box, body);
  const std::string me = std::to_string(me_);
  EXPECT_EQ(sent(), std::vector<std::string>{"save S1 {\"isEnabled\":false} @" + me});
  // The box keeps showing the listed state.
  EXPECT_TRUE(
      std::get<std::vector<server_rules::ServerRule>>(app_.rules.server_rules[me_])[0].enabled);

  std::optional<widgets::DrawnItem> trash;
  for (const auto& d : window.frame(body))
    if (d.hover == "Delete from Exchange") trash = d;
  ASSERT_TRUE(trash);
  window.click_at(*trash, body);
  EXPECT_EQ(sent(), std::vector<std::string>{"delete S1 @" + me});
}

TEST_F(Rules, SmartFolderMenuSlots) {
  const store::SmartFolder sf{"sf2", "Attachments", "has:attachment"};
  (void)store::load_smart_folders(db());  // the defaults stored
  mail::SmartFolderSlots slots;
  slots.edit = sf;
  slots.open = sf;
  slots.rule = sf.query;
  mail::carry_out_smart_folder_slots(app_, slots);
  EXPECT_EQ(app_.mail_views.smart_folder_editor->id, "sf2");
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  const auto& pane = std::get<mod::pane_event::OpenInNewPane>(app_.panes.pane_events[0]);
  EXPECT_EQ(pane.source, (model::ListSource{model::ListSource::Query{"has:attachment"}}));
  EXPECT_EQ(pane.title, "Attachments");
  ASSERT_TRUE(app_.menus.rule_editor);
  EXPECT_EQ(app_.menus.rule_editor->query, "has:attachment");

  slots.remove = "sf2";
  mail::carry_out_smart_folder_slots(app_, slots);
  std::vector<std::string> ids;
  for (const auto& s : store::load_smart_folders(db())) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"sf1", "sf3"}));
  EXPECT_EQ(toast_texts().back(), "Smart folder deleted");

  // Over a list that can't be read: nothing changes.
  ASSERT_TRUE(store::set_setting(db(), "smart_folders", "[{\"id\":").ok());
  slots.remove = "sf1";
  mail::carry_out_smart_folder_slots(app_, slots);
  EXPECT_EQ(store::get_setting(db(), "smart_folders"), "[{\"id\":");
  EXPECT_NE(toast_texts().back(), "Smart folder deleted");
}

}  // namespace
}  // namespace ui::rules_ui
