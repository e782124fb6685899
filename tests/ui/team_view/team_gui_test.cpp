// The reading pane's team lines and the Team conversations window in the real
// window under Xvfb, signed in to Microsoft 365 against the team service's
// fake (reached through TAMSIVANE_TEST_CA and TAMSIVANE_TEST_CONNECT_TO;
// Microsoft's own hosts point at a loopback port nothing listens on). The
// window program (see ../dialogs/mailboxes_window.cpp) writes what each
// frame drew into the data folder. With TAMSIVANE_GUI_SHOTS set, the
// screenshots are kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/sign_in.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "team/client.hpp"
#include "team/fake.hpp"
#include "team/team.hpp"
#include "ui/calendar_view/window_items.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::Picture;
using ui::testing::wait_for;
using ui::testing::WindowItem;

constexpr const char* kTrack = "5f0c3a9d2b7e4c1a8f6d0e2b4a6c8e01";
// The success colour (#059669) of an opened message's line, blended into the
// window by the glyphs' edges: clearly green.
bool greenish(ui::testing::Rgb c) { return c.g > c.r + 50 && c.g > c.b + 15; }
// The card fill (#F2EFFA) behind a shared message.
bool card(ui::testing::Rgb c) { return ui::testing::near(c, ui::testing::hex(0xF2EFFA), 3); }

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class TeamWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    auto made = util::TempDir::create("tv-team-gui");
    ASSERT_TRUE(made.ok());
    dir_.emplace(std::move(*made));
    token_ = team_test::unsigned_jwt(now_seconds() + 1'000'000);
    fake_.expect_token(token_);
    fake_.set_me({{"email", "ada@contoso.test"}, {"team", "Contoso"}});
    http::set_test_trust(fake_.trust());
    const std::string ca = graph_test::certs() + "/ca.pem";
    ::setenv("TAMSIVANE_TEST_CA", ca.c_str(), 1);
    ::setenv("TAMSIVANE_TEST_CONNECT_TO",
             (fake_.connect_to() +
              ",login.microsoftonline.com:443=127.0.0.1:9,graph.microsoft.com:443=127.0.0.1:9")
                 .c_str(),
             1);

    settings::SignInConfig config;
    config.mode = "m365";
    ASSERT_TRUE(settings::save_config(config, dir_->path()).ok());
    settings::Tokens tokens{"AT-gui", "RT-gui", now_seconds() + 1'000'000, "", token_};
    ASSERT_TRUE(settings::save_tokens(tokens, dir_->path()).ok());

    // The service: the message's tracking id opened twice, its conversation
    // shared with one comment.
    team::TeamClient client(team_test::kTeamUrl);
    const team::IdTokenSource id = [this] { return util::Result<std::string>(token_); };
    ASSERT_TRUE(client.register_track(id, kTrack, "Budget review", {"bo@contoso.test"}).ok());
    fake_.open_track(kTrack, now_seconds() - 3 * 3600, "Outlook on Windows");
    fake_.open_track(kTrack, now_seconds() - 300, "iPhone Mail");
    auto share = util::json::parse(
        R"({"subject":"Budget review","note":"Numbers for Q3","messages":[{"from":"Ada <ada@contoso.test>","date":"Mon 3/9/2026 2:05 PM","html":"","text":"Here are the numbers.","to":"Bo"}]})");
    ASSERT_TRUE(share.ok());
    auto posted = client.request(id, http::Method::Post, "/api/shares", *share);
    ASSERT_TRUE(posted.ok()) << posted.error().full();
    auto comments = team::share_comments_path("sh-1");
    auto comment = util::json::parse(R"({"text":"Looks right to me."})");
    ASSERT_TRUE(client.request(id, http::Method::Post, *comments, *comment).ok());

    // The cache: one mailbox, one tracked message in its Inbox.
    auto db = store::open((dir_->path() / "cache-m365.db").string());
    ASSERT_TRUE(db.ok());
    auto mb = store::add_mailbox(*db, "ada@contoso.test", "Ada", store::MailboxKind::Primary, 12);
    ASSERT_TRUE(mb.ok());
    store::Folder inbox;
    inbox.id = "inbox-1";
    inbox.mailbox_id = *mb;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    ASSERT_TRUE(store::sync_folders(*db, *mb, {inbox}).ok());
    store::Message m;
    m.id = "m-1";
    m.mailbox_id = *mb;
    m.folder_id = "inbox-1";
    m.conversation_id = "conv-1";
    m.subject = "Budget review";
    m.from_name = "Ada";
    m.from_addr = "ada@contoso.test";
    m.to = {{"Bo", "bo@contoso.test"}};
    m.received = now_seconds() - 4 * 3600;
    m.preview = "Here are the numbers.";
    m.is_read = true;
    ASSERT_TRUE(store::upsert_messages(*db, {m}).ok());
    store::MessageBody body;
    body.message_id = "m-1";
    body.is_html = true;
    body.content =
        "<p>Here are the numbers.</p>" + team::tracking_pixel_html(team_test::kTeamUrl, kTrack);
    body.text = "Here are the numbers.";
    ASSERT_TRUE(store::put_body(*db, body).ok());
    ASSERT_TRUE(store::set_setting(*db, "team_url", team_test::kTeamUrl).ok());
    ASSERT_TRUE(store::set_setting(*db, "team_share:conv-1", "sh-1").ok());
    fake_.forget();
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& r : fake_.seen())
        std::fprintf(stderr, "seen %s %s\n", r.method.c_str(), r.target.c_str());
      if (app_)
        for (const auto& e : fs::directory_iterator(app_->data_dir()))
          std::fprintf(stderr, "file %s\n", e.path().c_str());
    }
    ::unsetenv("TAMSIVANE_TEST_CA");
    ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
  }

  std::vector<WindowItem> items() const {
    return ui::testing::read_window_items(app_->data_dir() / "items.txt");
  }
  std::optional<WindowItem> item_starting(const std::string& text) const {
    for (const auto& i : items())
      if (i.text.rfind(text, 0) == 0) return i;
    return std::nullopt;
  }
  void shot(const std::string& name) const {
    if (const char* shots = std::getenv("TAMSIVANE_GUI_SHOTS"))
      ui::testing::run({"import", "-window", app_->window(), std::string(shots) + "/" + name});
  }
  // Pixels in a box around an item for which `is` holds.
  template <class Pred>
  int pixels_near(const Picture& p, const WindowItem& i, Pred is, int grow) const {
    int n = 0;
    for (int y = i.y0 - grow; y < i.y1 + grow; ++y)
      for (int x = i.x0; x < i.x1 + grow; ++x)
        if (x >= 0 && y >= 0 && is(app_->pixel(p, x, y))) ++n;
    return n;
  }

  team_test::TeamFake fake_;
  std::optional<util::TempDir> dir_;
  std::string token_;
  std::unique_ptr<GuiApp> app_;
};

TEST_F(TeamWindow, TrackedSharedMessageAndItsConversation) {
  app_ = std::make_unique<GuiApp>(dir_->path());
  ASSERT_TRUE(app_->find_window());
  // The message's row in the list; a click a busy machine's first frames
  // miss is made again until the message opens.
  const std::string opened = "\xee\x82\xba Opened 2 times \xc2\xb7 last 5 min ago on iPhone Mail";
  ASSERT_TRUE(wait_for(
      [&] {
        if (item_starting(opened)) return true;
        for (const auto& row : ui::testing::message_rows(*app_))
          if (ui::testing::row_message(row) == "m-1") app_->click(row.x(), row.y());
        return wait_for([&] { return item_starting(opened).has_value(); }, 5s);
      },
      90s))
      << read_all(app_->data_dir() / "items.txt") << app_->describe_controls();
  // The service's owner is the signed-in mailbox: no "sent by", and the link.
  EXPECT_FALSE(item_starting(opened + " (sent by"));
  ASSERT_TRUE(wait_for([&] { return item_starting("Recent opens").has_value(); }));
  const std::string row = "\xee\x86\xa4 Shared with your team \xc2\xb7 1 comment";
  ASSERT_TRUE(wait_for([&] { return item_starting(row).has_value(); }, 30s));
  const Picture reading = app_->stable_picture(2s);
  shot("team-read-status.png");
  const WindowItem headline = *item_starting(opened);
  EXPECT_GT(pixels_near(reading, headline, greenish, 2), 20)
      << headline.x0 << " " << headline.y0 << " " << headline.x1 << " " << headline.y1;

  // The team row opens the conversation.
  const WindowItem r = *item_starting(row);
  app_->click(r.cx(), r.cy());
  ASSERT_TRUE(wait_for([&] { return item_starting("Looks right to me.").has_value(); }, 30s))
      << read_all(app_->data_dir() / "items.txt");
  EXPECT_TRUE(item_starting("Shared by Me"));
  EXPECT_TRUE(item_starting("Numbers for Q3"));
  EXPECT_TRUE(item_starting("Here are the numbers."));
  EXPECT_TRUE(item_starting("Stop sharing"));
  // The list comes by its own request.
  EXPECT_TRUE(wait_for([&] { return item_starting("Budget review|Me").has_value(); }, 30s))
      << read_all(app_->data_dir() / "items.txt");
  const Picture conversation = app_->stable_picture(2s);
  shot("team-conversations.png");
  EXPECT_GT(pixels_near(conversation, *item_starting("Here are the numbers."), card, 6), 50);

  // What went to the service, each with the bearer; the token itself shows
  // nowhere in the data folder.
  bool list = false, share = false, opens = false;
  for (const auto& s : fake_.seen()) {
    EXPECT_EQ(s.bearer, "Bearer " + token_);
    list |= s.method == "GET" && s.target == "/api/shares";
    share |= s.method == "GET" && s.target == "/api/shares/sh-1";
    opens |= s.method == "GET" && s.target == std::string("/api/opens?ids=") + kTrack;
  }
  EXPECT_TRUE(list && share && opens);
  for (const auto& entry : fs::recursive_directory_iterator(app_->data_dir())) {
    if (!entry.is_regular_file() || entry.path().filename() == "tokens.json") continue;
    EXPECT_EQ(read_all(entry.path()).find(token_), std::string::npos) << entry.path();
  }
}

}  // namespace
