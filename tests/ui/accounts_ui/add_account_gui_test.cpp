// The add-account dialog in the real window under Xvfb: opened at start by
// TAMSIVANE_ADD_ACCOUNT, its checks, and an account on the private Dovecot
// and Postfix added from the demo data, which switches the window to the
// real cache. Fields and lines are found by what the window drew, so the
// test holds whatever the fonts make of the layout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "imap/commands.hpp"
#include "imap/registry.hpp"
#include "imap/servers.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "ui/accounts_ui/silent_server.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

const char* const kDialog = "Add an email account";
const Find kAddress{"##address", kDialog};
const Find kPassword{"##password", kDialog};
const Find kConnect{"Connect", kDialog};
const Find kServerSettings{"Server settings", kDialog};

struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  int height() const { return y1 > y0 ? y1 - y0 : 0; }
};

// What the dialog's controls cover, from the kind cards to the demo note
// under the buttons: its height follows the content.
Box dialog_box(const GuiApp& app) {
  Box b;
  for (const Control& c : app.controls())
    if (c.window == kDialog) {
      b.x0 = std::min(b.x0, c.x0);
      b.y0 = std::min(b.y0, c.y0);
      b.x1 = std::max(b.x1, c.x1);
      b.y1 = std::max(b.y1, c.y1);
    }
  return b;
}

// The dialog once it has taken its place and size.
Box settled_dialog(const GuiApp& app) {
  if (!app.find(kConnect, 60s)) return {};
  app.settle();
  return dialog_box(app);
}

// The error line under the form, where one is drawn.
std::optional<Control> error_line(const GuiApp& app) {
  for (const Control& c : app.controls())
    if (c.window == kDialog && c.label.ends_with("##account-error")) return c;
  return std::nullopt;
}

// Pixels of the error colour inside a box of the window.
int error_ink(const GuiApp& app, const Box& b) {
  const ui::testing::Picture p = app.stable_picture();
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (ui::testing::near(app.pixel(p, x, y), ui::testing::hex(0xE11D48), 40)) ++n;
  return n;
}

int count(const GuiApp& app, const Find& f) { return static_cast<int>(app.find_all(f).size()); }

// A key held across a frame, but not as long as the toolkit's key repeat
// delay: a press and release that arrive within one frame are missed by its
// key state.
void tap(const GuiApp& app, const std::string& key) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  app.settle();
  ui::testing::run({"xdotool", "keydown", "--window", app.window(), key});
  GuiApp::pause(120);
  ui::testing::run({"xdotool", "keyup", "--window", app.window(), key});
}

// Return in the field that has the keyboard, again while `done` didn't
// follow: a loaded machine's frame can outlast the press.
template <class Pred>
bool enter_until(const GuiApp& app, Pred done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    tap(app, "Return");
    if (wait_for(done, 10s)) return true;
  }
  return false;
}

// Text with the characters key names don't cover ("@", ".", "-"), into the
// field clicked; waits until the window has taken it in.
void type_into(const GuiApp& app, const Find& field, const std::string& text) {
  ASSERT_TRUE(app.click_on(field)) << "no field " << field.label;
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  app.settle();
  ui::testing::run({"xdotool", "type", "--delay", "60", text});
  app.settle();
}

// The files of the data folder that hold `text`, by name.
std::vector<std::string> files_holding(const std::filesystem::path& dir, const std::string& text) {
  std::vector<std::string> holding;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(text) != std::string::npos)
      holding.push_back(e.path().filename().string());
  }
  return holding;
}

// What the real cache holds while the window runs: each question opens its
// own connection, as the window's workers do.
struct RealCache {
  std::filesystem::path file;
  std::optional<store::Store> open() const {
    auto s = store::open(file.string());
    if (!s.ok()) return std::nullopt;
    return std::move(s).value();
  }
  std::vector<store::Mailbox> mailboxes() const {
    auto s = open();
    if (!s) return {};
    auto listed = store::list_mailboxes(*s);
    return listed.ok() ? std::move(listed).value() : std::vector<store::Mailbox>{};
  }
  std::optional<std::string> last_error() const {
    const auto all = mailboxes();
    return all.empty() ? std::nullopt : all.front().last_error;
  }
  std::vector<store::PendingOp> queued() const {
    auto s = open();
    if (!s) return {};
    auto q = store::list_pending_ops(*s);
    return q.ok() ? std::move(q).value() : std::vector<store::PendingOp>{};
  }
  std::set<std::string> message_ids() const {
    std::set<std::string> ids;
    auto s = open();
    if (!s) return ids;
    auto stmt = s->db().prepare("SELECT id FROM messages");
    if (!stmt.ok()) return ids;
    while (true) {
      auto row = stmt->step();
      if (!row.ok() || !*row) break;
      if (auto t = stmt->text(0); t.ok()) ids.insert(*t);
    }
    return ids;
  }
};

class AddAccountWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::testing::ensure_display()); }
  void TearDown() override {
    ::unsetenv("TAMSIVANE_ADD_ACCOUNT");
    ::unsetenv("TAMSIVANE_TEST_CA");
    ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
    ::unsetenv("TAMSIVANE_ACCOUNT_CHECK_TIMEOUT_MS");
  }
};

// The dialog of an "Other" account for alice@example.test whose incoming
// server imap.example.test:993 is `server`, with the check's bound in ms.
void open_hung_account(const ui::accounts_ui::testing::SilentServer& server, const char* bound_ms) {
  ASSERT_NE(server.port(), 0) << "the hung server couldn't listen";
  const std::string to = "imap.example.test:993=127.0.0.1:" + std::to_string(server.port());
  ::setenv("TAMSIVANE_TEST_CONNECT_TO", to.c_str(), 1);
  ::setenv("TAMSIVANE_ACCOUNT_CHECK_TIMEOUT_MS", bound_ms, 1);
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
}

void fill_hung_account(const GuiApp& app) {
  ASSERT_GT(settled_dialog(app).height(), 0) << "no dialog";
  ASSERT_NO_FATAL_FAILURE(type_into(app, kAddress, "alice@example.test"));
  ASSERT_NO_FATAL_FAILURE(type_into(app, kPassword, "Tv-pass-3316"));
}

// Nothing of the account was kept: still the demo data, no real cache, no
// password.
void expect_nothing_stored(const GuiApp& app) {
  EXPECT_NE(settings::load_config(app.data_dir()).mode, "m365");
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "cache-m365.db"));
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / imap::kSecretsFile));
}

const Find kCheckingIncoming{"Signing in to the incoming server imap.example.test\xe2\x80\xa6",
                             kDialog};

TEST_F(AddAccountWindow, OtherOpensWithServerSettingsAndChecksTheAddress) {
  // A kind without a card shows the same form with the section closed.
  int closed = 0;
  {
    ::setenv("TAMSIVANE_ADD_ACCOUNT", "fastmail", 1);
    GuiApp app;
    ASSERT_TRUE(app.find_window());
    closed = settled_dialog(app).height();
    ASSERT_GT(closed, 200) << "no dialog; drawn:\n" << app.describe_controls();
    EXPECT_TRUE(app.find(kServerSettings, 0ms));
    EXPECT_EQ(count(app, {"##host", kDialog}), 0) << "Server settings open";
  }
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const Box dialog = settled_dialog(app);
  ASSERT_GT(dialog.height(), 200) << "no dialog; drawn:\n" << app.describe_controls();
  EXPECT_GT(dialog.height(), closed + 60) << "Server settings closed";
  // Incoming and outgoing servers, and the user name.
  EXPECT_EQ(count(app, {"##host", kDialog}), 2) << app.describe_controls();
  EXPECT_EQ(count(app, {"##user", kDialog}), 1);

  // Enter in the password field with no address: the error line, no check.
  EXPECT_FALSE(error_line(app));
  EXPECT_EQ(error_ink(app, dialog), 0);
  ASSERT_TRUE(app.click_on(kPassword));
  EXPECT_TRUE(enter_until(app, [&] { return error_line(app).has_value(); })) << "no error line";
  if (const auto line = error_line(app)) {
    EXPECT_EQ(line->shown, "Enter your email address.");
    EXPECT_GT(error_ink(app, {line->x0, line->y0, line->x1, line->y1}), 20)
        << "not in the error colour";
  }
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "cache-m365.db"));
}

TEST_F(AddAccountWindow, ADovecotAccountSwitchesFromTheDemoData) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string password = "Tv-pass-9731";
  imap::testing::AccountServers servers(password);
  ASSERT_TRUE(servers.dovecot().running()) << servers.dovecot().log();
  ASSERT_TRUE(servers.postfix().running());
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_GT(settled_dialog(app).height(), 0) << "no dialog";
  ASSERT_NO_FATAL_FAILURE(type_into(app, kAddress, "alice@example.test"));
  ASSERT_NO_FATAL_FAILURE(type_into(app, kPassword, password));
  auto switched = [&] { return settings::load_config(app.data_dir()).mode == "m365"; };
  // The check under way draws a spinner where Connect was.
  EXPECT_TRUE(enter_until(app, [&] {
    return switched() || !app.find(kConnect, 0ms) || error_line(app).has_value();
  })) << "Return didn't start the check";

  const auto config = app.data_dir() / settings::kConfigFile;
  ASSERT_TRUE(wait_for(switched, 60s))
      << "never switched; " << (error_line(app) ? error_line(app)->shown : "no error line");
  EXPECT_EQ(settings::read_file(config), settings::config_text({"m365", "", ""}));
  // The add's toast and the switch's stand together (the first lasts four
  // seconds, so it is looked for before anything else). The switch names
  // what was connected: the IMAP account, not a Microsoft 365 nobody signed
  // in to.
  const Find added{"IMAP account added. Switching from demo data to your mail\xe2\x80\xa6",
                   "notices"};
  const Find connected{"Connected to IMAP", "notices"};
  auto both = [&] {
    const auto drawn = app.controls();
    auto shows = [&](const Find& f) {
      return std::count_if(drawn.begin(), drawn.end(),
                           [&](const Control& c) { return ui::testing::matches(c, f); }) == 1;
    };
    return shows(added) && shows(connected);
  };
  EXPECT_TRUE(wait_for(both, 10s))
      << "not both toasts; drawn:\n"
      << app.describe_controls();
  const std::string title =
      app.wait_title([](const std::string& t) { return has(t, "alice@example.test"); }, 30s);
  EXPECT_TRUE(has(title, "alice@example.test")) << title;
  {
    auto real = store::open((app.data_dir() / "cache-m365.db").string());
    ASSERT_TRUE(real.ok());
    auto listed = store::list_mailboxes(*real);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].address, "alice@example.test");
  }
  // The password is in the secrets file and nowhere else in the folder.
  EXPECT_EQ(files_holding(app.data_dir(), password),
            (std::vector<std::string>{"mail-secrets.json"}));
}

// The server's password changes under an account that syncs: the mailbox
// needs attention, and a change made meanwhile waits. The add-account
// window, opened from the mailbox's row, takes the new password and updates
// the account in place: the same mailbox syncs again, with the mail it had
// and the queued change, which reaches the server.
TEST_F(AddAccountWindow, AnAccountWhosePasswordChangedIsMendedInPlace) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string alice = "alice@example.test";
  const std::string old_password = "Tv-old-4417", new_password = "Tv-new-8052";
  imap::testing::AccountServers servers(old_password);
  const imap::testing::Dovecot& dovecot = servers.dovecot();
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  auto signed_in = [&](const std::string& password) {
    imap::ServerParams params = dovecot.tls_params();
    params.username = alice;
    return imap::connect(params, password, dovecot.options());
  };
  {
    auto s = signed_in(old_password);
    ASSERT_TRUE(s.ok()) << s.error().full();
    imap::testing::append_message(*s, "INBOX", "first@mend.test", "First note");
    imap::testing::append_message(*s, "INBOX", "second@mend.test", "Second note");
  }

  // The account as it was added some time ago: the real cache, its server
  // settings and its password.
  const auto dir = ui::testing::scratch_dir("mend");
  ASSERT_TRUE(settings::save_config({"m365", "", ""}, dir).ok());
  const RealCache cache{dir / "cache-m365.db"};
  {
    auto s = cache.open();
    ASSERT_TRUE(s);
    ASSERT_TRUE(store::add_mailbox(*s, alice, "Alice", store::MailboxKind::Imap, 12).ok());
    ASSERT_TRUE(
        imap::save_account(*s, alice, imap::preset_account("imap", alice, "", false)).ok());
  }
  ASSERT_TRUE(imap::set_account_password(dir.string(), alice, old_password).ok());

  GuiApp app(dir);
  ASSERT_TRUE(app.find_window());
  const char* const kSettings = "Account Settings";
  // The rail's gear opens the Settings on Mailboxes & Cache.
  auto open_mailboxes_page = [&] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (app.find({"Mailboxes & Cache", kSettings}, 0ms) ||
          app.click_on({"Account Settings", "main"}, 20s))
        if (app.click_on({"Mailboxes & Cache", kSettings}, 20s) &&
            app.find({"Total cache", kSettings, true}, 20s))
          return true;
    }
    return false;
  };
  // The row's Sync button, by its whole label: the column header is "Sync"
  // too. A pass runs at start and then each minute; the button asks for one
  // again while the state waited for hasn't come.
  const Find sync_row{"\xee\x85\x85 Sync", kSettings};
  auto sync_until = [&](auto done, std::chrono::seconds within) {
    return wait_for(
        [&] {
          if (done()) return true;
          (void)app.click_on(sync_row, 10s);
          return wait_for(done, 20s);
        },
        within);
  };
  ASSERT_TRUE(open_mailboxes_page()) << "no Mailboxes & Cache page; drawn:\n"
                                     << app.describe_controls();
  ASSERT_TRUE(sync_until([&] { return cache.message_ids().size() == 2; }, 150s))
      << "the mail never came; " << cache.last_error().value_or("no error") << "\n"
      << dovecot.log();
  const std::set<std::string> cached = cache.message_ids();
  const int64_t mailbox_id = cache.mailboxes().front().id;

  // The password changes on the server; the next pass is refused.
  ASSERT_TRUE(dovecot.change_password(alice, new_password));
  EXPECT_TRUE(sync_until([&] { return cache.last_error().has_value(); }, 120s))
      << "the mailbox never failed";
  EXPECT_TRUE(app.find({"mailbox needs attention", "main", true}, 30s)) << app.describe_controls();

  // A change made meanwhile can't reach the server and waits in the queue
  // (opening the message queues its read mark too).
  ASSERT_TRUE(app.click_on({"Close##title-bar", kSettings}));
  ASSERT_TRUE(app.gone({"", kSettings, true}, 20s));
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";
  // Insert flags the selected message; pressed again only while nothing is
  // queued, so a slow frame can't flag and unflag it.
  bool queued = false;
  for (int attempt = 0; attempt < 3 && !queued; ++attempt) {
    ui::testing::press(app, "Insert");
    queued = wait_for([&] { return !cache.queued().empty(); }, 10s);
  }
  ASSERT_TRUE(queued) << "Insert queued no flag";

  // Mended from the mailbox's row: the add-account window on its account.
  ASSERT_TRUE(open_mailboxes_page());
  ASSERT_TRUE(app.click_on({"Sign in again\xe2\x80\xa6", kSettings}, 20s))
      << app.describe_controls();
  ASSERT_TRUE(app.find({alice + " is already added.", kDialog, true}, 20s))
      << app.describe_controls();
  ASSERT_NO_FATAL_FAILURE(type_into(app, kPassword, new_password));
  const Find updated{"IMAP account updated. Syncing your mail again\xe2\x80\xa6", "notices"};
  EXPECT_TRUE(enter_until(app, [&] {
    return app.find(updated, 0ms).has_value() || error_line(app).has_value();
  })) << "Return didn't start the check";
  ASSERT_TRUE(app.gone({"", kDialog, true}, 60s))
      << (error_line(app) ? error_line(app)->shown : "no error line");

  // The same mailbox syncs again, with its mail and the change it kept.
  EXPECT_TRUE(wait_for([&] { return !cache.last_error() && cache.queued().empty(); }, 120s))
      << cache.last_error().value_or("") << "; queued " << cache.queued().size();
  ASSERT_EQ(cache.mailboxes().size(), 1u);
  EXPECT_EQ(cache.mailboxes().front().id, mailbox_id);
  EXPECT_EQ(cache.message_ids(), cached);
  EXPECT_TRUE(app.gone({"mailbox needs attention", "main", true}, 60s)) << app.describe_controls();
  {
    auto s = signed_in(new_password);
    ASSERT_TRUE(s.ok()) << s.error().full();
    ASSERT_TRUE(imap::select_folder(*s, "INBOX").ok());
    auto r = s->client.command("UID FETCH 1:* (UID FLAGS)");
    ASSERT_TRUE(r.ok());
    size_t flagged = 0;
    for (const auto& rec : imap::fetch_records(*r)) {
      const auto flags = rec.flags();
      flagged += std::count(flags.begin(), flags.end(), "\\Flagged");
    }
    EXPECT_EQ(flagged, 1u) << "the queued flag never reached the server";
  }
  // The new password went where passwords go, and nowhere else.
  EXPECT_EQ(files_holding(dir, new_password), (std::vector<std::string>{"mail-secrets.json"}));
}

// An incoming server that takes the connection and never answers: the
// status names it, and Cancel ends the check at once, its connection closed,
// nothing stored and the form as it was.
TEST_F(AddAccountWindow, CancelEndsTheCheckOfAServerThatNeverAnswers) {
  ui::accounts_ui::testing::SilentServer server;
  ASSERT_NO_FATAL_FAILURE(open_hung_account(server, "600000"));
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_NO_FATAL_FAILURE(fill_hung_account(app));
  ASSERT_TRUE(enter_until(app, [&] { return app.find(kCheckingIncoming, 0ms).has_value(); }))
      << "no status naming the incoming server; drawn:\n"
      << app.describe_controls();
  ASSERT_TRUE(wait_for([&] { return server.accepted() == 1; }, 30s));
  EXPECT_FALSE(app.find(kConnect, 0ms)) << "Connect while checking";

  ASSERT_TRUE(app.click_on({"Cancel", kDialog}, 10s)) << "no Cancel while checking";
  EXPECT_TRUE(app.gone(kCheckingIncoming, 10s)) << app.describe_controls();
  EXPECT_TRUE(app.find(kConnect, 10s)) << app.describe_controls();
  EXPECT_TRUE(wait_for([&] { return server.ended() == 1; }, 10s))
      << "the check's connection stayed open";
  EXPECT_FALSE(error_line(app));
  expect_nothing_stored(app);

  // The form kept what was typed: Connect checks the same server again.
  ASSERT_TRUE(app.click_on(kConnect));
  EXPECT_TRUE(app.find(kCheckingIncoming, 20s)) << app.describe_controls();
  EXPECT_TRUE(wait_for([&] { return server.accepted() == 2; }, 30s));
}

// With a short bound the check gives up by itself and says why.
TEST_F(AddAccountWindow, TheCheckOfAServerThatNeverAnswersGivesUpInTime) {
  ui::accounts_ui::testing::SilentServer server;
  ASSERT_NO_FATAL_FAILURE(open_hung_account(server, "2000"));
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_NO_FATAL_FAILURE(fill_hung_account(app));
  const std::string sentence =
      "The incoming (IMAP) server imap.example.test:993 didn't answer in time. Check the server "
      "name and port, or try again later.";
  auto gave_up = [&] {
    const auto line = error_line(app);
    return line && line->shown == sentence;
  };
  ASSERT_TRUE(enter_until(app, [&] { return gave_up() || server.accepted() > 0; }))
      << "Return didn't start the check";
  EXPECT_TRUE(wait_for(gave_up, 60s))
      << (error_line(app) ? error_line(app)->shown : "no error line") << "; drawn:\n"
      << app.describe_controls();
  EXPECT_TRUE(app.find(kConnect, 10s)) << "still checking";
  EXPECT_TRUE(app.gone(kCheckingIncoming, 0ms));
  expect_nothing_stored(app);
}

}  // namespace
