/*
 * Drives the helpers behind the mail menus and compares what they leave in the store, the toasts
 * and the compose windows. The fixture cases pass message ids straight to a helper, with "a" ids
 * in the user's own mailbox and "h" ids in the shared one, then read the messages back. The last
 * two cases need no app state and check plain functions from input to result.
 */
#include "ui/menus/dropdowns.hpp"

#include <gtest/gtest.h>

#include "ui/mod/actions_fixture.hpp"

namespace ui::mail {
namespace {

using mod::testing::Ids;

class Dropdowns : public mod::testing::Actions {};

TEST_F(Dropdowns, MoveMenuShowsTheFirstTwelveUserFoldersIndented) {
  auto& folders = app_.folders[me_];
  for (int i = 0; i < 14; ++i) {
    store::Folder f;
    f.id = "f" + std::to_string(i);
    f.mailbox_id = me_;
    f.name = "F" + std::to_string(i);
    // Levels run 0, 1, 2, 0 and so on; each level shows as three leading blanks, so F1 gets three
    // and F2 six.
    f.nest_level = i % 3;
    folders.push_back(f);
  }
  // Selection from the shared mailbox first: its folders, all well-known.
  EXPECT_TRUE(move_menu_folders(app_, {"h1", "a1"}).empty());
  EXPECT_TRUE(move_menu_folders(app_, {}).empty());
  const auto shown = move_menu_folders(app_, {"a1", "h1"});
  // "Projects" and the 14 added folders make 15, cut to 12. Projects takes slot 0, so slot 11
  // holds f10.
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"Projects", "projects-a"}));
  EXPECT_EQ(shown[1].first, "F0");
  EXPECT_EQ(shown[2].first, "   F1");
  EXPECT_EQ(shown[3].first, "      F2");
  EXPECT_EQ(shown[11].second, "f10");
}

TEST_F(Dropdowns, DoneMarksReadAndCompleteBeforeArchiving) {
  // The shared mailbox has no Archive: read and complete all the same.
  run_quick_step(app_, {"h1", "a1"}, QuickStep::Done);
  EXPECT_TRUE(stored("h1").is_read);
  EXPECT_EQ(stored("h1").flag, model::FlagStatus::Complete);
  EXPECT_EQ(folder_of("h1"), "inbox-h");
  EXPECT_TRUE(stored("a1").is_read);
  EXPECT_EQ(stored("a1").flag, model::FlagStatus::Complete);
  EXPECT_EQ(folder_of("a1"), "archive-a");
}

TEST_F(Dropdowns, ReplyAndDeleteRepliesOnlyWithAFocusedMessage) {
  run_quick_step(app_, {"a1"}, QuickStep::ReplyAndDelete);
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  EXPECT_EQ(folder_of("a1"), "deleted-a");
  // The reply is made from the open message, not from the ids: without this, a1 above was deleted
  // with no compose window.
  list_.open_header = stored("a2");
  run_quick_step(app_, {"a2"}, QuickStep::ReplyAndDelete);
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  EXPECT_EQ(folder_of("a2"), "deleted-a");
  run_quick_step(app_, {"a2"}, QuickStep::ForwardTo);
  ASSERT_EQ(app_.actions.compose_windows.size(), 2u);
  EXPECT_EQ(app_.actions.compose_windows[1].reply->first, model::ReplyKind::Forward);
}

// What the rules queued goes to the servers, and every list and the folder
// counts show what they changed.
TEST_F(Dropdowns, RunningRulesNowReplaysAndReloads) {
  int stale = 0;
  app_.actions.mark_panes_stale = [&](mod::App&) { ++stale; };
  // Cleared first, so that a flag found true below was set by the run itself.
  app_.list_dirty = app_.folders_dirty = list_.list_dirty = false;
  run_rules_now(app_);
  EXPECT_EQ(replays(), 1u);
  EXPECT_TRUE(app_.list_dirty && app_.folders_dirty && list_.list_dirty);
  EXPECT_EQ(stale, 1);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text, "Rules ran: no Inbox messages matched");
}

TEST(Summarize, ShownOnlyWhileTheAssistantCanRun) {
  struct Case {
    bool available, policy;
    std::optional<std::string> setting;
    bool shown;
  };
  const Case cases[] = {
      {true, false, std::nullopt, true}, {true, false, "1", true},
      {true, false, "", true},           {true, false, "0", false},
      {true, true, std::nullopt, false}, {false, false, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summarize_shown(c.available, c.policy, c.setting), c.shown)
        << c.available << c.policy << c.setting.value_or("(none)");
}

TEST(SameSender, TheAddressCantWidenTheSearch) {
  EXPECT_EQ(same_sender_query("bob@example.com"), "from:\"bob@example.com\"");
  EXPECT_EQ(same_sender_query("a@b.c OR is:unread"), "from:\"a@b.c OR is:unread\"");
  // A quote inside the address is dropped, since it would end the quoted term early.
  EXPECT_EQ(same_sender_query("x\"@y"), "from:\"x@y\"");
}

}  // namespace
}  // namespace ui::mail
