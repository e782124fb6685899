// A message sent from the real window on an IMAP account, on the private
// Dovecot and Postfix: the window ends (a logout's SIGTERM) inside the undo
// delay, and the program run again delivers it exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>

#include "imap/registry.hpp"
#include "imap/servers.hpp"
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

}  // namespace
