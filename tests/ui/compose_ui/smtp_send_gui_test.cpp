// Messages sent from the real window on an IMAP account, on the private
// Dovecot and Postfix: the window ends (a logout's SIGTERM) inside the undo
// delay, and the program run again delivers it exactly once; a message
// written without Markdown reaches Dovecot as plain text, as typed; a reply
// keeps the emoji of its subject and of a pasted body.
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

// The first message in the user's Inbox on Dovecot, read over IMAP as its
// recipient reads it, whose raw bytes `match`; none until one is there
// (within a bound).
template <class Match>
std::optional<std::string> first_in_inbox(const imap::testing::Dovecot& dovecot,
                                          const std::string& user, Match match) {
  const auto by = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < by) {
    auto session = imap::connect({"127.0.0.2", dovecot.imaps_port(), "tls", user, "imap"}, "secret",
                                 dovecot.options());
    if (session.ok() && session->client.command("SELECT INBOX").ok()) {
      auto fetched = session->client.command("UID FETCH 1:* (UID BODY.PEEK[])");
      if (fetched.ok())
        for (auto& record : imap::fetch_records(std::move(*fetched)))
          if (std::string* raw = record.section_text("BODY[]"); raw && match(*raw)) return *raw;
    }
    GuiApp::pause(500);
  }
  return std::nullopt;
}

// The message whose Subject header, as written, is `subject`.
std::optional<std::string> from_dovecot(const imap::testing::Dovecot& dovecot,
                                        const std::string& user, const std::string& subject) {
  return first_in_inbox(dovecot, user, [&](const std::string& raw) {
    return imap::testing::header_of(raw, "Subject") == subject;
  });
}

// The message whose decoded subject is `subject`, parsed.
std::optional<imap::ParsedMessage> decoded_from_dovecot(const imap::testing::Dovecot& dovecot,
                                                        const std::string& user,
                                                        const std::string& subject) {
  auto raw = first_in_inbox(dovecot, user, [&](const std::string& bytes) {
    auto parsed = imap::ParsedMessage::parse(bytes);
    return parsed && parsed->subject() == subject;
  });
  if (!raw) return std::nullopt;
  return imap::ParsedMessage::parse(*raw);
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

// A message whose subject and sender hold emoji past U+FFFF (a waving hand,
// a party popper, a flag of two regional indicators) is answered from the
// window: the subject is edited by hand and a line with an emoji is pasted
// into the body. What Bob gets decodes to exactly that text, byte for byte;
// the window's text fields used to hand back U+FFFD for each such emoji.
TEST(SmtpSend, AReplyKeepsTheEmojiOfItsSubjectAndOfAPastedBody) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string password = "Tv-pass-6203";
  imap::testing::AccountServers servers(password, /*into_dovecot=*/true);
  ASSERT_TRUE(servers.dovecot().running()) << servers.dovecot().log();
  ASSERT_TRUE(servers.postfix().running());

  const std::string wave = "\xf0\x9f\x91\x8b", party = "\xf0\x9f\x8e\x89",
                    flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
  const std::string subject = wave + " Party at Ana's " + party + " " + flag;
  {
    imap::ServerParams as_alice = servers.dovecot().tls_params();
    as_alice.username = kAddress;
    auto session = imap::connect(as_alice, password, servers.dovecot().options());
    ASSERT_TRUE(session.ok()) << session.error().full();
    // Subject and name as mail programs write them: RFC 2047 words in UTF-8.
    const std::string message =
        "From: =?UTF-8?B?QW5hIPCfjLs=?= <bob@example.test>\r\n"
        "To: Alice <alice@example.test>\r\n"
        "Subject: =?UTF-8?B?8J+RiyBQYXJ0eSBhdCBBbmEncyDwn46JIPCfh6nwn4eq?=\r\n"
        "Message-ID: <party-1@example.test>\r\n"
        "Date: Mon, 28 Dec 2026 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "Come along!\r\n";
    auto appended = session->client.command_with_literals({"APPEND INBOX ", ""}, {message});
    ASSERT_TRUE(appended.ok()) << appended.error().full();
  }

  imap::testing::TempDir data;
  add_account(data.path(), password);
  GuiApp app(std::filesystem::path(data.path()));
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::set_cache_setting(app, "undo_send_secs", "0", kRealCache));
  // The synced message's row, clicked until the reading pane has it.
  const std::string main_id = app.window();
  auto row = [&]() -> std::optional<ui::testing::Control> {
    for (const auto& c : app.controls())
      if (c.label.find("##msg:") != std::string::npos && c.shown.find("Party") != std::string::npos)
        return c;
    return std::nullopt;
  };
  ASSERT_TRUE(ui::testing::wait_for([&] { return row().has_value(); }, 120s))
      << "the message never showed; drawn:\n"
      << app.describe_controls();
  EXPECT_NE(row()->shown.find(subject), std::string::npos) << row()->shown;

  // Ctrl+R answers the selected message; the row is clicked again while
  // no reply window has opened, as a busy machine can lose a click or key.
  const std::string title = "RE: " + subject + " - Message";
  std::string reply;
  for (int attempt = 0; attempt < 3 && reply.empty(); ++attempt) {
    if (auto r = row()) app.click(r->x(), r->y());
    ui::testing::press(app, "ctrl+r");
    reply = app.find_named(title, 10s);
  }
  ASSERT_FALSE(reply.empty()) << "no reply window titled " << title;
  app.use_window(reply);
  app.settle();

  // The subject, touched: the caret to its end and a word typed.
  const auto subject_field = app.find({"##subject"});
  ASSERT_TRUE(subject_field) << app.describe_controls();
  app.click(subject_field->x(), subject_field->y());
  ui::testing::press(app, "End");
  ui::testing::type(app, " ok");
  const std::string typed_subject = "RE: " + subject + " ok";
  ASSERT_EQ(app.wait_title([&](const std::string& t) { return t == typed_subject + " - Message"; }),
            typed_subject + " - Message");

  // A line pasted at the body's start, above the quote.
  const std::string pasted = "Happy New Year " + party;
  ui::testing::run({"sh", "-c", "printf '%s' \"$0\" | xclip -selection clipboard >/dev/null 2>&1",
                    pasted});
  std::optional<ui::testing::Control> editor;
  for (const auto& c : app.controls())
    if (c.label.rfind("##body", 0) == 0) editor = c;
  ASSERT_TRUE(editor) << app.describe_controls();
  app.click(editor->x(), editor->y0 + 10);
  ui::testing::press(app, "ctrl+Home");
  ui::testing::press(app, "ctrl+v");
  ASSERT_TRUE(ui::testing::click_send(app));
  ASSERT_TRUE(ui::testing::window_gone(app, typed_subject + " - Message"));
  app.use_window(main_id);

  const auto got = decoded_from_dovecot(servers.dovecot(), "bob", typed_subject);
  ASSERT_TRUE(got) << "no message to Bob with the subject as typed";
  const auto text = got->text_body();
  ASSERT_TRUE(text);
  const std::string body = got->part_text(*text);
  EXPECT_EQ(body.substr(0, pasted.size()), pasted) << body;
}

}  // namespace
