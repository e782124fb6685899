// The Productivity settings page: its readings as tables, and the page over
// a scratch cache.
#include <gtest/gtest.h>

#include "store/store.hpp"
#include "ui/dialogs/productivity_page.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/support/policy_env.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

TEST(ProductivityReadings, SecondsAndStatusValues) {
  // The whole text has to be a number: "12a" reads as 0, not as its leading 12, and a space in
  // front spoils it too. A sign is accepted, so "+12" gives 12.
  const std::pair<std::string_view, int64_t> numbers[] = {
      {"+12", 12}, {"-3", -3}, {"12a", 0}, {"", 0}, {"abc", 0}, {"86400", 86400}, {" 5", 0}};
  for (const auto& [text, v] : numbers) EXPECT_EQ(read_seconds(text), v) << text;

  EXPECT_FALSE(read_status(std::nullopt));
  // The time and the text are split at the byte 0x1f. A space doesn't count as the separator, so
  // this value gives no status at all.
  EXPECT_FALSE(read_status("1700000000 ok"));
  const auto ok = read_status("1700000000\x1fok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at, 1700000000);
  EXPECT_EQ(ok->text, "ok");

  EXPECT_EQ(sync_form(read_status("5\x1fok")), SyncForm::InSync);
  // The literal is in two pieces because a hex escape takes every hex digit after it: written as
  // one, the 403 would become part of the escape.
  EXPECT_EQ(sync_form(read_status("5\x1f"
                                  "403 from the team service")),
            SyncForm::Failed);
  // Without a separator the value counts as no sync yet, not as a failed one.
  EXPECT_EQ(sync_form(read_status("5")), SyncForm::NotYet);
}

TEST(ProductivityReadings, FollowupChoices) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "Off"}, {86400, "1 day"}, {604800, "1 week"}, {3600, "Custom"}, {-1, "Custom"}};
  // A number of seconds that matches no fixed choice, negative ones included, is labelled
  // "Custom".
  for (const auto& [seconds, label] : cases) EXPECT_STREQ(followup_label(seconds), label);
  EXPECT_EQ(followup_choices().size(), 5u);
  // An unreadable setting reads as 0 seconds, which is the "Off" choice.
  EXPECT_STREQ(followup_label(read_seconds("abc")), "Off");
}

TEST(ProductivityReadings, DraftErrorForHalfAnHourWhileOn) {
  const int64_t now = 1'700'000'000;
  // The error is 1799 seconds old at now, so one second later its age is 1800 and it is no longer
  // shown: the half hour's end is exclusive.
  const auto error = read_status(std::to_string(now - 1799) + "\x1fquota");
  EXPECT_TRUE(draft_error_shown(error, true, now));
  EXPECT_FALSE(draft_error_shown(error, false, now));
  EXPECT_FALSE(draft_error_shown(error, true, now + 1));
  EXPECT_FALSE(draft_error_shown(read_status("quota"), true, now));
}

TEST(ProductivityReadings, AssistantUsable) {
  // With false as the first argument a missing setting counts as on and "0" turns the assistant
  // off. With true the stored value no longer matters.
  EXPECT_TRUE(assistant_usable(false, std::nullopt));
  EXPECT_TRUE(assistant_usable(false, "1"));
  EXPECT_FALSE(assistant_usable(false, "0"));
  EXPECT_FALSE(assistant_usable(true, "1"));
  EXPECT_FALSE(assistant_usable(true, std::nullopt));
}

class ProductivityPage : public mod::testing::Actions {
 protected:
  void draw() { show_productivity_tab(app_); }
  // Reads the store itself, so a test checks what a click saved and not just what the page shows.
  std::optional<std::string> stored(std::string_view key) {
    return store::get_setting(*app_.store, key);
  }
  testing::TestWindow window_;
};

TEST_F(ProductivityPage, DefaultsShowWithoutWritingAndAClickWrites) {
  const char* keys[] = {"split_inbox",   "instant_replies",  "settings_sync",
                        "read_statuses", "followup_default", "auto_drafts"};
  window_.frame([this] { draw(); });
  // Drawing alone must leave the keys unset, or a default would look like a choice the user made.
  for (const char* key : keys) EXPECT_FALSE(stored(key)) << key;
  const auto texts = window_.texts();
  auto shown = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(shown("Split Inbox"));
  EXPECT_TRUE(shown("Remind me if nobody replies"));

  ASSERT_TRUE(window_.click("Show the Inbox in splits", [this] { draw(); }));
  // The first click stores "0" here but "1" for the replies below: with nothing stored, the splits
  // are on and the replies off.
  EXPECT_EQ(stored("split_inbox"), "0");
  EXPECT_TRUE(app_.list_dirty);
  ASSERT_TRUE(
      window_.click("Suggest three short replies when I open a message", [this] { draw(); }));
  EXPECT_EQ(stored("instant_replies"), "1");
}

TEST_F(ProductivityPage, AutoDraftsKeepsTheFirstSince) {
  const std::string box = "Draft replies for new Inbox mail that needs one";
  host_.wall = 1'700'000'000;
  auto [wake_tx, wakes] = util::make_channel<util::Wake>();
  // The test keeps the receiving end, so a wake sent by the click can be read back here.
  app_.engine->autolabel = wake_tx;
  ASSERT_TRUE(window_.click(box, [this] { draw(); }));
  EXPECT_TRUE(wakes.try_recv().value) << "the drafts pass runs on the worker's cycle";
  const auto first = stored("auto_drafts");
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("1700000000"), std::string::npos) << *first;
  host_.wall += 500;
  // Off and on again 500 seconds later: the stored value must still hold 1700000000, not
  // 1700000500.
  ASSERT_TRUE(window_.click(box, [this] { draw(); }));
  ASSERT_TRUE(window_.click(box, [this] { draw(); }));
  EXPECT_EQ(stored("auto_drafts"), first);
}

TEST_F(ProductivityPage, NoAssistantNoAiSections) {
  ASSERT_TRUE(store::set_setting(*app_.store, "ai_enabled", "0").ok());
  window_.frame([this] { draw(); });
  EXPECT_FALSE(window_.find("Draft replies for new Inbox mail that needs one"));
  EXPECT_FALSE(window_.find("Open"));
  EXPECT_TRUE(window_.find("Needs the assistant (Settings \xe2\x96\xb8 Assistant)."));
}

TEST_F(ProductivityPage, AssistantHintsNameTheEngineThePolicyLeavesInUse) {
  ui::testing::PolicyEnv policy(std::filesystem::path(path()).parent_path());
  // ImGui takes the display size when a frame begins, so it is set before the first one.
  ImGui::GetIO().DisplaySize = ImVec2(1400, 1600);
  ASSERT_TRUE(store::set_setting(*app_.store, "ai_engine", "codex-subscription").ok());
  window_.frame([this] { draw(); });
  EXPECT_TRUE(window_.find(
      "Sends the open thread to OpenAI, through Codex on this computer. Pick a suggestion to "
      "start a reply with it."));
  // The stored choice stays; the organisation allows only its gateway.
  policy.use(R"({"AIGatewayOnly": true})");
  // Nothing but the policy changed between the two frames, so the page has to work out the engine
  // in use anew when it draws.
  window_.frame([this] { draw(); });
  EXPECT_TRUE(window_.find(
      "Sends the open thread to your organization's Ylvan gateway. Pick a suggestion to start a "
      "reply with it."));
  const auto texts = window_.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    // Only the start and the later part are matched, which leaves the wording between them free.
    return t.rfind("Sends each new message's thread", 0) == 0 &&
           t.find("to your organization's Ylvan gateway. Drafts wait") != std::string::npos;
  }));
  EXPECT_EQ(stored("ai_engine"), "codex-subscription");
}

}  // namespace
}  // namespace ui::dialogs
