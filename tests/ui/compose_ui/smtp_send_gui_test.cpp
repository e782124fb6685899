// Messages sent from the real window on an IMAP account, on the private
// Dovecot and Postfix: the window ends (a logout's SIGTERM) inside the undo
// delay, and the program run again delivers it exactly once; a message
// written without Markdown reaches Dovecot as plain text, as typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "imap/headers.hpp"
#include "imap/mime.hpp"
#include "imap/registry.hpp"
#include "imap/servers.hpp"
#include "imap/session.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/compose_ui/compose_keys.hpp"
#include "util/files.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_count;
using ui::testing::GuiApp;

const std::string kRealCache = "cache-m365.db";
const std::string kAddress = "alice@example.test";

// The data folder of an account added earlier: alice on the "Other" preset,
// whose Sent copy the program files itself after the server's 250.
void add_account(const std::string& data_dir, const std::string& password) {
  auto s = store::open(data_dir + "/" + kRealCache);
  ASSERT_TRUE(s.ok()) << s.error().full();
  ASSERT_TRUE(imap::set_account_password(data_dir, kAddress, password).ok());
  const imap::Account account = imap::preset_account("imap", kAddress, "", false);
  ASSERT_FALSE(account.smtp_saves_sent);
  ASSERT_TRUE(imap::save_account(*s, kAddress, account).ok());
  ASSERT_TRUE(store::add_mailbox(*s, kAddress, "Alice", store::MailboxKind::Imap, 12).ok());
  ASSERT_TRUE(util::write_file_atomic(std::filesystem::path(data_dir) / settings::kConfigFile,
                                      settings::config_text({"m365", "", ""}))
                  .ok());
}

TEST(SmtpSend, AMessageHeldAtLogoutIsDeliveredOnceAfterARestart) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string password = "Tv-pass-4418";
  imap::testing::AccountServers servers(password);
  ASSERT_TRUE(servers.dovecot().running()) << servers.dovecot().log();
  const imap::testing::Postfix& postfix = servers.postfix();
  ASSERT_TRUE(postfix.running());

  imap::testing::TempDir data;
  add_account(data.path(), password);
  const std::string subject = "Held at logout on IMAP";
  {
    GuiApp first(std::filesystem::path(data.path()));
    ASSERT_TRUE(first.find_window());
    ASSERT_TRUE(ui::testing::set_cache_setting(first, "undo_send_secs", "10", kRealCache));
    ASSERT_FALSE(ui::testing::new_message(first).empty());
    ui::testing::type(first, "bob@example.test");
    ASSERT_TRUE(ui::testing::to_subject(first, subject));
    ASSERT_TRUE(ui::testing::click_send(first));
    ASSERT_TRUE(ui::testing::window_gone(first, subject + " - Message"));
    // It ends while the message is held, written down for a later run.
    ASSERT_TRUE(ui::testing::wait_for([&] {
      return cache_count(first, "SELECT count(*) FROM scheduled_sends", kRealCache) == 1;
    }));
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const auto status = first.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the window didn't end";
    EXPECT_EQ(*status, 0) << "SIGTERM didn't close the window";
  }
  EXPECT_TRUE(postfix.delivered("bob", 1).empty()) << "sent before the undo delay ran out";

  GuiApp again(std::filesystem::path(data.path()));
  ASSERT_TRUE(again.find_window());
  auto settled = [&] {
    return cache_count(again, "SELECT count(*) FROM scheduled_sends", kRealCache) == 0 &&
           cache_count(again, "SELECT count(*) FROM pending_ops", kRealCache) == 0 &&
           postfix.with_subject("bob", subject).has_value();
  };
  const auto by = std::chrono::steady_clock::now() + 120s;
  while (!settled() && std::chrono::steady_clock::now() < by) GuiApp::pause(250);
  ASSERT_TRUE(settled()) << "never delivered";
  // Nothing left to send it again: a second copy would show within passes.
  // Nothing marks a pass that sent nothing, so this watches for a while.
  GuiApp::pause(5000);
  EXPECT_EQ(postfix.delivered("bob", 2).size(), 1u);
}

// The message with this subject in the user's Inbox on Dovecot, read over
// IMAP as its recipient reads it; none until it is there (within a bound).
std::optional<std::string> from_dovecot(const imap::testing::Dovecot& dovecot,
                                        const std::string& user, const std::string& subject) {
  const auto by = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < by) {
    auto session = imap::connect({"127.0.0.2", dovecot.imaps_port(), "tls", user, "imap"}, "secret",
                                 dovecot.options());
    if (session.ok() && session->client.command("SELECT INBOX").ok()) {
      auto fetched = session->client.command("UID FETCH 1:* (UID BODY.PEEK[])");
      if (fetched.ok())
        for (auto& record : imap::fetch_records(std::move(*fetched)))
          if (std::string* raw = record.section_text("BODY[]");
              raw && imap::testing::header_of(*raw, "Subject") == subject)
            return *raw;
    }
    GuiApp::pause(500);
  }
  return std::nullopt;
}

// Markdown switched off in the formatting help: what was typed, blanks,
// stars, angle brackets and line breaks, goes out as one text/plain part
// and is what Dovecot hands the recipient.
TEST(SmtpSend, AMessageWrittenWithoutMarkdownArrivesAsPlainTextAsTyped) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string password = "Tv-pass-5127";
  imap::testing::AccountServers servers(password, /*into_dovecot=*/true);
  ASSERT_TRUE(servers.dovecot().running()) << servers.dovecot().log();
  ASSERT_TRUE(servers.postfix().running());

  imap::testing::TempDir data;
  add_account(data.path(), password);
  const std::string subject = "Plain as typed";
  const std::string typed =
      "Dear Bob,\n\n  two  blanks, *stars* and <b>tags</b> stay\n"
      "1. not a list\n# not a heading\nend";
  GuiApp app(std::filesystem::path(data.path()));
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::set_cache_setting(app, "undo_send_secs", "0", kRealCache));
  ASSERT_FALSE(ui::testing::new_message(app).empty()) << app.describe_controls();
  ui::testing::type(app, "bob@example.test");
  ASSERT_TRUE(ui::testing::to_subject(app, subject));
  // The help button shows its glyph alone: found by its hover text.
  ASSERT_TRUE(app.click_on({"Formatting help"}));
  ASSERT_TRUE(app.click_on({"Format messages with Markdown"}));
  ASSERT_TRUE(ui::testing::wait_for([&] {
    const auto box = app.find({"Format messages with Markdown"}, 1s);
    return box && !box->checked;
  })) << app.describe_controls();
  // A click in the body closes the help and puts the caret there.
  std::optional<ui::testing::Control> editor;
  for (const auto& c : app.controls())
    if (c.label.rfind("##body", 0) == 0) editor = c;
  ASSERT_TRUE(editor) << app.describe_controls();
  app.click(editor->x(), editor->y0 + 20);
  ASSERT_TRUE(app.gone({"Format messages with Markdown"})) << "the help stayed open";
  app.click(editor->x(), editor->y0 + 20);
  // A line at a time, each ended with Return as a hand types it.
  for (size_t start = 0; start <= typed.size();) {
    const size_t end = std::min(typed.find('\n', start), typed.size());
    if (end > start) ui::testing::type(app, typed.substr(start, end - start));
    if (end < typed.size()) ui::testing::press(app, "Return");
    start = end + 1;
  }
  ASSERT_TRUE(ui::testing::click_send(app));
  ASSERT_TRUE(ui::testing::window_gone(app, subject + " - Message"));

  const auto raw = from_dovecot(servers.dovecot(), "bob", subject);
  ASSERT_TRUE(raw) << "never reached Dovecot";
  auto parsed = imap::ParsedMessage::parse(*raw);
  ASSERT_TRUE(parsed && parsed->text_body()) << *raw;
  // One part, and it is the text: no multipart, no HTML beside it.
  ASSERT_EQ(parsed->part_count(), 1u) << *raw;
  const auto part = parsed->part_headers(0);
  EXPECT_EQ(part.type + "/" + part.subtype, "text/plain") << *raw;
  // Mail ends with a line end (SMTP's closing dot must start a line), so
  // the last line arrives with one; everything before it is as typed.
  std::string crlf;
  for (char c : typed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parsed->part_text(*parsed->text_body()), crlf + "\r\n");
}

}  // namespace
