// Settings ▸ Productivity for a Microsoft 365 user, drawn headless over the
// team fixture: the sync section's switch, status row and "Sync now", and
// the team section's connection row, which asks the fake service who the
// user is through the window's own team jobs.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"
#include "ui/dialogs/productivity_page.hpp"
#include "ui/team_view/team_view.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::team_ui {
namespace {

using testing::fake;

constexpr const char* kSyncBox =
    "Keep my rules, tags, smart folders, auto labels and saved views the same on all my "
    "computers";
constexpr const char* kReadBox = "Read statuses: see when mail I send is opened";
constexpr const char* kCheck = "\xee\x81\xac";

class ProductivityM365 : public testing::TeamApp {
 protected:
  void SetUp() override {
    TeamApp::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1400, 1600);
    auto [tx, rx] = util::make_channel<util::Wake>();
    app_.engine->settings_sync = tx;
    sync_wakes_ = std::move(rx);
    // What the window's team views connect each frame.
    attach_team_seams(app_);
    app_.settings_open = true;
  }
  std::function<void()> body() {
    return [this] { dialogs::show_productivity_tab(app_); };
  }
  bool shows(const std::string& text) {
    window_.frame(body());
    return window_.find(text) != nullptr;
  }
  std::optional<std::string> stored(std::string_view key) { return store::get_setting(db(), key); }
  size_t sync_wakes() {
    size_t n = 0;
    while (sync_wakes_.try_recv().value) ++n;
    return n;
  }

  util::Receiver<util::Wake> sync_wakes_;
  ui::testing::TestWindow window_;
};

TEST_F(ProductivityM365, BothSectionsShowTheirControlsAndWriteNothingUntilClicked) {
  window_.frame(body());
  const auto texts = window_.texts();
  auto drawn = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  for (const char* t : {
           "Sync between computers",
           kSyncBox,
           "Stored for your account on the Tamsivane team service (https://team.example.test). "
           "Rule conditions can include addresses and subjects you typed. Mail itself is never "
           "stored there.",
           "Not synced yet.",
           "Sync now",
           "Team",
           "Your team is everyone at example.com who uses Tamsivane, picked automatically from "
           "your Microsoft 365 sign-in. The team service runs at https://team.example.test.",
           "Check the connection",
           kReadBox,
           "Adds an invisible picture to each message you send; an open is that picture "
           "loading. It can't tell which recipient opened it, mail apps that block pictures "
           "never report, and some (Apple Mail, Gmail) load them on their own. Teammates copied "
           "on the message can see its status too.",
           "Recent opens",
           "Team conversations",
           "Share a conversation with \xe2\x8b\xaf \xe2\x96\xb8 Share with team in the reading "
           "pane; teammates can read it and comment.",
       })
    EXPECT_TRUE(drawn(t)) << t;
  for (const auto& t : texts) EXPECT_EQ(t.find("need a Microsoft 365"), std::string::npos) << t;
  for (const auto& t : texts) EXPECT_EQ(t.find("Needs a Microsoft 365"), std::string::npos) << t;
  EXPECT_FALSE(stored("settings_sync"));
  EXPECT_FALSE(stored("read_statuses"));
  EXPECT_EQ(sync_wakes(), 0u);
  EXPECT_TRUE(fake().seen().empty()) << "the page asks the service nothing by itself";

  // Read statuses start off, settings sync on: the first click writes the
  // other state.
  ASSERT_TRUE(window_.click(kReadBox, body()));
  EXPECT_EQ(stored("read_statuses"), "1");
  ASSERT_TRUE(window_.click(kSyncBox, body()));
  EXPECT_EQ(stored("settings_sync"), "0");
  EXPECT_EQ(sync_wakes(), 0u) << "turning sync off asks for no pass";
}

TEST_F(ProductivityM365, TheStatusRowReadsTheWorkersValue) {
  const int64_t at = now_ - 300;  // 10:05 on the fixture's day
  const std::pair<std::string, std::string> cases[] = {
      {std::to_string(at) + "\x1fok",
       std::string(kCheck) + " In sync \xc2\xb7 checked Today 10:05 AM"},
      {std::to_string(at) + "\x1f" + "403 from the team service",
       "Couldn't sync: 403 from the team service. It retries on its own."},
      {"ok", "Not synced yet."},
  };
  for (const auto& [value, line] : cases) {
    ASSERT_TRUE(store::set_setting(db(), "sync_status", value).ok());
    EXPECT_TRUE(shows(line)) << value;
    EXPECT_TRUE(window_.find("Sync now"));
  }
  // Sync turned off hides the row and its button.
  ASSERT_TRUE(store::set_setting(db(), "settings_sync", "0").ok());
  window_.frame(body());
  EXPECT_FALSE(window_.find("Sync now"));
  EXPECT_FALSE(window_.find("Not synced yet."));
}

TEST_F(ProductivityM365, TurningSyncOnAndSyncNowEachAskForAPass) {
  ASSERT_TRUE(store::set_setting(db(), "settings_sync", "0").ok());
  ASSERT_TRUE(window_.click(kSyncBox, body()));
  EXPECT_EQ(stored("settings_sync"), "1");
  EXPECT_EQ(sync_wakes(), 1u);
  ASSERT_TRUE(window_.click("Sync now", body()));
  EXPECT_EQ(sync_wakes(), 1u);
  // A value other than "0" is already on: a click turns it off.
  ASSERT_TRUE(store::set_setting(db(), "settings_sync", "yes").ok());
  ASSERT_TRUE(window_.click(kSyncBox, body()));
  EXPECT_EQ(stored("settings_sync"), "0");
  EXPECT_EQ(sync_wakes(), 0u);
}

TEST_F(ProductivityM365, TheConnectionRowChecksFailsAndTriesAgain) {
  fake().set_me({{"email", "ada@example.com"}, {"team", "Example"}});
  fake().fault("GET /api/me", {503, R"({"error":"The team service is down"})"});
  ASSERT_TRUE(window_.click("Check the connection", body()));
  ASSERT_TRUE(settle([&] { return app_.team.me.kind == TeamSlot::Kind::Failed; }));
  EXPECT_TRUE(shows("The team service is down"));
  EXPECT_FALSE(window_.find("Check the connection"));

  fake().clear_faults();
  ASSERT_TRUE(window_.click("Try again", body()));
  ASSERT_TRUE(settle([&] { return app_.team.me.is_loaded(); }));
  EXPECT_TRUE(shows(std::string(kCheck) + " Connected as ada@example.com (team Example)"));
  EXPECT_FALSE(window_.find("Try again"));
  size_t asked = 0;
  for (const auto& s : fake().seen()) asked += s.method == "GET" && s.target == "/api/me";
  EXPECT_EQ(asked, 2u);
  EXPECT_TRUE(app_.settings_open) << "the check keeps Settings open";

  // An answer without its fields shows them empty.
  fake().set_me({{"email", 7}});
  app_.team.me = TeamSlot::loading();
  ASSERT_TRUE(window_.click("Check the connection", body()));
  ASSERT_TRUE(settle([&] { return app_.team.me.is_loaded(); }));
  EXPECT_TRUE(shows(std::string(kCheck) + " Connected as  (team )"));
}

TEST_F(ProductivityM365, RecentOpensAndTeamConversationsCloseSettingsAndOpenTheirWindows) {
  ASSERT_TRUE(window_.click("Recent opens", body()));
  EXPECT_FALSE(app_.settings_open);
  EXPECT_TRUE(app_.team.recent_opens_open);
  ASSERT_TRUE(settle([&] { return app_.team.recent_opens.is_loaded(); }));

  app_.settings_open = true;
  ASSERT_TRUE(window_.click("Team conversations", body()));
  EXPECT_FALSE(app_.settings_open);
  EXPECT_TRUE(app_.team.conversations_open);
}

TEST_F(ProductivityM365, TheDemoAccountKeepsBothNoAccountHints) {
  demo();
  window_.frame(body());
  EXPECT_TRUE(window_.find(
      "Needs a Microsoft 365 work account (Settings \xe2\x96\xb8 Connection): that sign-in is "
      "how your computers are matched."));
  EXPECT_TRUE(window_.find(
      "Read statuses and shared conversations need a Microsoft 365 work account (Settings "
      "\xe2\x96\xb8 Connection)."));
  for (const char* control : {kSyncBox, "Sync now", "Check the connection", kReadBox,
                              "Recent opens", "Team conversations"})
    EXPECT_FALSE(window_.find(control)) << control;
}

}  // namespace
}  // namespace ui::team_ui
