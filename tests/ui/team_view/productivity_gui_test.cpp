// Settings ▸ Productivity in the real window under Xvfb, signed in to
// Microsoft 365: Microsoft's hosts go to the Graph fake, the team service
// to its own fake (TAMSIVANE_TEST_CA and TAMSIVANE_TEST_CONNECT_TO). Read
// statuses turned on there put the team's tracking picture in the next
// message sent; settings sync turned off there is what `sync-now` reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "graph/fake.hpp"
#include "settings/sign_in.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "team/fake.hpp"
#include "team/team.hpp"
#include "ui/compose_ui/compose_keys.hpp"
#include "util/process.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::wait_for;

constexpr const char* kSettings = "Account Settings";
const Find kFile{"File", "main"};
const Find kReadBox{"Read statuses: see when mail I send is opened", kSettings};
const Find kSyncBox{
    "Keep my rules, tags, smart folders, auto labels and saved views the same on all my "
    "computers",
    kSettings};
const Find kClose{"Close##title-bar", kSettings};
const std::string kCache = "cache-m365.db";
const std::string kSendMail = "POST graph.microsoft.com/v1.0/me/sendMail";

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string setting(const GuiApp& app, const std::string& key) {
  auto s = store::open((app.data_dir() / kCache).string());
  if (!s.ok()) return "(no cache)";
  return store::get_setting(*s, key).value_or("(unset)");
}

class ProductivityWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    auto made = util::TempDir::create("tv-productivity-gui");
    ASSERT_TRUE(made.ok());
    dir_.emplace(std::move(*made));
    token_ = team_test::unsigned_jwt(now_seconds() + 1'000'000);
    team_.expect_token(token_);
    // As the real service does: a send after the time it takes to type a
    // message goes out on the connection the window already has.
    graph_.keep_idle_connections(std::chrono::seconds(120));
    graph_.script(kSendMail, {{202, ""}});
    // A try whose connection broke is looked for in Sent Items before the
    // next one: it never arrived.
    graph_.script("GET graph.microsoft.com/v1.0/me/mailFolders/sentitems/messages",
                  {{200, R"({"value":[]})"}});
    const std::string graph_port = std::to_string(graph_.port());
    ::setenv("TAMSIVANE_TEST_CA", (graph_test::certs() + "/ca.pem").c_str(), 1);
    ::setenv("TAMSIVANE_TEST_CONNECT_TO",
             (team_.connect_to() + ",login.microsoftonline.com:443=127.0.0.1:" + graph_port +
              ",graph.microsoft.com:443=127.0.0.1:" + graph_port)
                 .c_str(),
             1);

    settings::SignInConfig config;
    config.mode = "m365";
    ASSERT_TRUE(settings::save_config(config, dir_->path()).ok());
    settings::Tokens tokens{"AT-gui", "RT-gui", now_seconds() + 1'000'000, "", token_};
    ASSERT_TRUE(settings::save_tokens(tokens, dir_->path()).ok());

    auto db = store::open((dir_->path() / kCache).string());
    ASSERT_TRUE(db.ok());
    auto mb = store::add_mailbox(*db, "ada@contoso.test", "Ada", store::MailboxKind::Primary, 12);
    ASSERT_TRUE(mb.ok());
    store::Folder inbox, sent;
    inbox.id = "inbox-1";
    inbox.mailbox_id = *mb;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    sent.id = "sent-1";
    sent.mailbox_id = *mb;
    sent.name = "Sent Items";
    sent.well_known = "sentitems";
    ASSERT_TRUE(store::sync_folders(*db, *mb, {inbox, sent}).ok());
    ASSERT_TRUE(store::set_setting(*db, "team_url", team_test::kTeamUrl).ok());
    // Sent at once, without the undo delay.
    ASSERT_TRUE(store::set_setting(*db, "undo_send_secs", "0").ok());
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& s : graph_.seen())
        std::fprintf(stderr, "graph saw %s %s%s\n", s.method.c_str(), s.host.c_str(),
                     s.target.c_str());
      for (const auto& s : team_.seen())
        std::fprintf(stderr, "team saw %s %s\n", s.method.c_str(), s.target.c_str());
      if (auto db = store::open((dir_->path() / kCache).string()); db.ok())
        if (auto ops = store::list_pending_ops(*db); ops.ok())
          for (const auto& op : *ops)
            std::fprintf(stderr, "pending after %d tries: %s\n", int(op.attempts),
                         op.last_error.value_or("").c_str());
    }
    ::unsetenv("TAMSIVANE_TEST_CA");
    ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
  }

  // The Settings window, opened by File on its Productivity page, scrolled
  // down to the team section, which lies below the page's first screen.
  bool open_productivity(const GuiApp& app) const {
    const Find page_top{"Show the Inbox in splits", kSettings};
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt)
      open = app.click_on(kFile) && app.find(page_top, 20s);
    if (!open) return false;
    return wait_for(
        [&] {
          if (app.find(kReadBox, 0ms)) return true;
          if (const auto heading = app.find({"Productivity", kSettings}, 0ms))
            app.click(heading->x(), heading->y() + 200, 4, 5);  // wheel steps down
          return app.find(kReadBox, 2s).has_value();
        },
        30s);
  }

  graph_test::Fake graph_;
  team_test::TeamFake team_;
  std::optional<util::TempDir> dir_;
  std::string token_;
};

TEST_F(ProductivityWindow, ReadStatusesTurnedOnThereTrackTheNextMessageSent) {
  GuiApp app(dir_->path());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(open_productivity(app)) << "no Productivity page; drawn:\n"
                                      << app.describe_controls();
  ASSERT_FALSE(app.find(kReadBox, 0ms)->checked) << "read statuses start off";
  ASSERT_TRUE(app.click_on(kReadBox));
  ASSERT_TRUE(wait_for([&] { return setting(app, "read_statuses") == "1"; }, 20s))
      << setting(app, "read_statuses");
  EXPECT_TRUE(wait_for([&] {
    const auto box = app.find(kReadBox, 0ms);
    return box && box->checked;
  }));
  ASSERT_TRUE(app.click_on(kClose));
  ASSERT_TRUE(app.gone({"", kSettings, true}, 20s));

  const std::string subject = "Tracked from Productivity";
  const std::string main_window = app.window();
  ASSERT_FALSE(ui::testing::new_message(app).empty()) << "no compose window";
  ui::testing::type(app, "bo@contoso.test");
  ASSERT_TRUE(ui::testing::to_subject(app, subject));
  ASSERT_TRUE(ui::testing::click_send(app));
  ASSERT_TRUE(wait_for([&] { return !graph_.seen(kSendMail).empty(); }, 120s))
      << "the message never went out; the window drew:\n"
      << [&] {
           app.use_window(main_window);
           return app.describe_controls();
         }();

  // One id, registered with the service before the message left (again
  // by a try after a broken connection), and its picture in the sent HTML.
  const auto tracks = team_.tracks();
  ASSERT_FALSE(tracks.empty());
  const std::string id = tracks[0].value("id", "");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  for (const auto& t : tracks) {
    EXPECT_EQ(t.value("id", ""), id) << tracks.dump();
    EXPECT_EQ(t.value("subject", ""), subject);
  }
  const auto sent = nlohmann::json::parse(graph_.seen(kSendMail).front().body, nullptr, false);
  ASSERT_FALSE(sent.is_discarded());
  const std::string html = sent["message"]["body"].value("content", "");
  const std::string picture = team::tracking_pixel_html(team_test::kTeamUrl, id);
  ASSERT_NE(html.find(picture), std::string::npos) << html;
  EXPECT_EQ(html.find(picture), html.rfind(picture)) << "one picture only";
  EXPECT_EQ(sent["message"].value("subject", ""), subject);
}

TEST_F(ProductivityWindow, SyncNowRunsThereAndTurnedOffThereTheCommandSaysSo) {
  GuiApp app(dir_->path());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(open_productivity(app)) << "no Productivity page; drawn:\n"
                                      << app.describe_controls();
  const auto sync_box = app.find(kSyncBox, 5s);
  ASSERT_TRUE(sync_box) << app.describe_controls();
  ASSERT_TRUE(sync_box->checked) << "settings sync starts on";
  // "Sync now" wakes the worker at once; its pass shows on the status row.
  ASSERT_TRUE(app.click_on({"Sync now", kSettings}));
  EXPECT_TRUE(app.find({"In sync \xc2\xb7 checked", kSettings, true}, 60s))
      << "status " << setting(app, "sync_status") << "; drawn:\n"
      << app.describe_controls();

  ASSERT_TRUE(app.click_on(kSyncBox));
  ASSERT_TRUE(wait_for([&] { return setting(app, "settings_sync") == "0"; }, 20s))
      << setting(app, "settings_sync");
  EXPECT_TRUE(app.gone({"Sync now", kSettings}, 20s)) << "the status row stays while off";

  // Without the test trust, which the command would note on its output.
  auto ran = util::run_process(
      {"env", "-u", "TAMSIVANE_TEST_CA", "-u", "TAMSIVANE_TEST_CONNECT_TO",
       "TAMSIVANE_DATA_DIR=" + dir_->path().string(), ui::testing::program(), "sync-now"},
      30000);
  ASSERT_TRUE(ran.ok()) << ran.error().full();
  EXPECT_EQ(ran->exit_code, 0) << ran->output;
  EXPECT_EQ(ran->output, "settings sync is turned off (Settings \xe2\x96\xb8 Productivity)\n");
}

}  // namespace
