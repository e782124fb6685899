// What "Connected to:" and the service's log name: the accounts the cache's
// mailboxes are served by, never a backend that serves none of them.
#include "startup/accounts.hpp"

#include <gtest/gtest.h>

#include "settings/accounts.hpp"
#include "store/store_fixture.hpp"

namespace {

using store::MailboxKind;

class AccountsInUse : public store::testing::StoreTest {
 protected:
  void imap(const std::string& address, const std::string& provider) {
    add_mailbox(address, MailboxKind::Imap);
    settings::Account a;
    a.provider = provider;
    accounts_[address] = a;
    ASSERT_TRUE(
        store::set_setting(db(), settings::kMailAccountsKey, settings::write_accounts(accounts_))
            .ok());
  }
  std::string text(bool m365) {
    return ui::mod::accounts_in_use_text(db(), m365, m365 ? "Microsoft 365" : "Demo (offline)");
  }
  settings::AccountMap accounts_;
};

TEST_F(AccountsInUse, AnEmptyCacheHasNone) {
  EXPECT_EQ(text(false), "no accounts");
  EXPECT_EQ(text(true), "no accounts");
}

TEST_F(AccountsInUse, OnlyImapAccountsNameTheirProvidersAlone) {
  imap("a@gmail.com", "gmail");
  imap("b@gmail.com", "gmail");
  imap("c@zoho.example", "zoho");
  EXPECT_EQ(text(false), "Gmail, Zoho Mail");
  EXPECT_EQ(text(true), "Gmail, Zoho Mail");
  // A mailbox whose account entry is gone is still served by IMAP.
  add_mailbox("d@mail.example", MailboxKind::Imap);
  EXPECT_EQ(text(false), "Gmail, Zoho Mail, IMAP");
}

TEST_F(AccountsInUse, TheMainBackendCountsWhileItServesAMailbox) {
  add_mailbox("me@demo.example", MailboxKind::Primary);
  EXPECT_EQ(text(false), "Demo (offline)");
  imap("a@gmail.com", "gmail");
  EXPECT_EQ(text(false), "Demo (offline), Gmail");
  EXPECT_EQ(text(true), "Microsoft 365, Gmail");
}

}  // namespace
