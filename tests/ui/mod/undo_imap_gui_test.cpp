// Undo in the real window on an IMAP account, on the private Dovecot: once
// an archive has reached the server, the message goes by a new UID there,
// and Ctrl+Z must still bring it back to the Inbox, in the cache and on the
// server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "imap/commands.hpp"
#include "imap/registry.hpp"
#include "imap/servers.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/files.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::wait_for;

const std::string kAddress = "alice@example.test";
const std::string kCache = "cache-m365.db";
const std::string kMessageId = "undo-after-replay@example.test";

// The first column of the first row the window's cache answers; empty when
// there is none or the cache can't be read.
std::string cached(const GuiApp& app, const std::string& sql) {
  auto s = store::open((app.data_dir() / kCache).string());
  if (!s.ok()) return {};
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok()) return {};
  auto row = stmt->step();
  if (!row.ok() || !*row) return {};
  auto text = stmt->text(0);
  return text.ok() ? *text : std::string{};
}

int64_t cached_count(const GuiApp& app, const std::string& sql) {
  auto s = store::open((app.data_dir() / kCache).string());
  if (!s.ok()) return -1;
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok()) return -1;
  auto row = stmt->step();
  if (!row.ok() || !*row) return -1;
  auto n = stmt->int64(0);
  return n.ok() ? *n : -1;
}

// The test message's folder and id in the cache: "folder|id".
std::string cached_message(const GuiApp& app) {
  return cached(app, "SELECT folder_id || '|' || id FROM messages WHERE subject = 'Undo me'");
}

// Alice's mail as a second client sees it.
class ServerView {
 public:
  ServerView(const imap::testing::Dovecot& dovecot, const std::string& password) {
    imap::ServerParams as_alice = dovecot.tls_params();
    as_alice.username = kAddress;
    auto s = imap::connect(as_alice, password, dovecot.options());
    if (s.ok())
      session_.emplace(std::move(s).value());
    else
      error_ = s.error().full();
  }
  bool ok() const { return session_.has_value(); }
  const std::string& error() const { return error_; }

  bool run(const std::string& line) { return session_ && session_->client.command(line).ok(); }
  imap::ImapSession& session() { return *session_; }
  // Whether the folder holds the test message now.
  bool holds(const std::string& folder) {
    if (!session_) return false;
    if (!imap::named_command(*session_, "EXAMINE", folder).ok()) return false;
    auto found = session_->client.command("UID SEARCH HEADER Message-ID \"<" + kMessageId + ">\"");
    return found.ok() && !imap::search_uids(*found).empty();
  }
  bool only_in(const std::string& folder, const std::string& other) {
    return holds(folder) && !holds(other);
  }

 private:
  std::optional<imap::ImapSession> session_;
  std::string error_;
};

TEST(UndoOnImap, CtrlZAfterTheArchiveReachedTheServerBringsTheMessageBack) {
  if (!imap::testing::Dovecot::can_run()) SKIP_WITHOUT_SERVER("needs root and dovecot-imapd");
  const std::string password = "Tv-pass-7301";
  ::setenv("DOVECOT_EXTRA_USERS", (kAddress + ":{PLAIN}" + password + "::::::").c_str(), 1);
  imap::testing::Dovecot dovecot;
  ::unsetenv("DOVECOT_EXTRA_USERS");
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  ServerView server(dovecot, password);
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(server.run("CREATE \"Archive\""));
  imap::testing::append_message(server.session(), "INBOX", kMessageId, "Undo me");

  imap::testing::TempDir data;
  ::setenv("TAMSIVANE_TEST_CA", dovecot.ca().ca().c_str(), 1);
  ::setenv("TAMSIVANE_TEST_CONNECT_TO",
           ("imap.example.test:993=127.0.0.2:" + std::to_string(dovecot.imaps_port())).c_str(), 1);
  {
    auto s = store::open(data.path() + "/" + kCache);
    ASSERT_TRUE(s.ok()) << s.error().full();
    ASSERT_TRUE(imap::set_account_password(data.path(), kAddress, password).ok());
    ASSERT_TRUE(
        imap::save_account(*s, kAddress, imap::preset_account("imap", kAddress, "", false)).ok());
    ASSERT_TRUE(store::add_mailbox(*s, kAddress, "Alice", store::MailboxKind::Imap, 12).ok());
    ASSERT_TRUE(util::write_file_atomic(std::filesystem::path(data.path()) / settings::kConfigFile,
                                        settings::config_text({"m365", "", ""}))
                    .ok());
  }

  GuiApp app(std::filesystem::path(data.path()));
  ASSERT_TRUE(app.find_window());
  std::string inbox, archive;
  ASSERT_TRUE(wait_for(
      [&] {
        inbox = cached(app, "SELECT id FROM folders WHERE well_known = 'inbox'");
        archive = cached(app, "SELECT id FROM folders WHERE well_known = 'archive'");
        return !inbox.empty() && !archive.empty() && cached_message(app).rfind(inbox + "|", 0) == 0;
      },
      120s))
      << "the message and its folders never came: " << cached_message(app);

  // The message is the list's only one: clicked, then archived, again only
  // while the cache hasn't taken the archive (a loaded machine can take a
  // click or a key a few frames late).
  const std::string inbox_entry = cached_message(app);
  const std::string inbox_id = inbox_entry.substr(inbox_entry.find('|') + 1);
  auto in_folder = [&](const std::string& folder) {
    return cached_message(app).rfind(folder + "|", 0) == 0;
  };
  for (int attempt = 0; attempt < 3 && !in_folder(archive); ++attempt) {
    std::vector<ui::testing::Control> rows;
    if (!wait_for([&] { return !(rows = ui::testing::message_rows(app)).empty(); }, 60s)) continue;
    app.click(rows.front().x(), rows.front().y());
    ui::testing::press(app, "BackSpace");
    wait_for([&] { return in_folder(archive); }, 20s);
  }
  ASSERT_TRUE(in_folder(archive)) << app.describe_controls();

  // The archive reaches the server, which gives the message a new UID; the
  // cache takes the new id.
  auto replayed = [&] {
    return cached_count(app, "SELECT count(*) FROM pending_ops") == 0 && in_folder(archive) &&
           cached_message(app) != archive + "|" + inbox_id;
  };
  ASSERT_TRUE(wait_for(replayed, 60s)) << cached_message(app);
  ASSERT_TRUE(server.only_in("Archive", "INBOX"));

  for (int attempt = 0; attempt < 3 && !in_folder(inbox); ++attempt) {
    ui::testing::press(app, "ctrl+z");
    wait_for([&] { return in_folder(inbox); }, 20s);
  }
  EXPECT_TRUE(in_folder(inbox)) << cached_message(app);
  EXPECT_TRUE(wait_for(
      [&] {
        return cached_count(app, "SELECT count(*) FROM pending_ops") == 0 &&
               server.only_in("INBOX", "Archive");
      },
      60s))
      << "the server still has it in Archive";
  EXPECT_TRUE(in_folder(inbox)) << "the next sync took the undo back: " << cached_message(app);
}

}  // namespace
