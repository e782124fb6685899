/*
 * Checks which mailboxes rule_capable_mailboxes lets through, going by the mailbox rows and the
 * account registry stored as a setting. The test adds one mailbox for each case, writes the
 * registry, and compares the addresses that remain.
 */
#include "engine/rule_mailboxes.hpp"

#include "engine_fixture.hpp"
#include "settings/accounts.hpp"

namespace engine_test {
namespace {

class RuleMailboxes : public EngineFixture {
 protected:
  std::vector<std::string> capable() {
    auto boxes = store::list_mailboxes(*db);
    EXPECT_TRUE(boxes.ok());
    std::vector<std::string> out;
    for (const auto& m : engine::rule_capable_mailboxes(*db, *boxes)) out.push_back(m.address);
    // Sorted so that the expected lists don't depend on the order of the listing.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RuleMailboxes, PrimaryAndOwnVintrelayAccountsThatFileSentMail) {
  add_mailbox("me@x.test");
  add_mailbox("other@x.test", store::MailboxKind::Shared);
  // The first account meets all the conditions; each of the others misses just one, so a condition
  // that is dropped lets exactly one more address through.
  const struct {
    const char* address;
    const char* provider;
    const char* shared_of;
    bool saves_sent;
  } accounts[] = {
      {"own@vnr.test", "vintrelay", "", true},
      {"shared@vnr.test", "vintrelay", "own@vnr.test", true},  // a shared mailbox
      {"copies@vnr.test", "vintrelay", "", false},             // files no sent copies
      {"gmail@g.test", "gmail", "", true},
  };
  settings::AccountMap registry;
  for (const auto& a : accounts) {
    add_mailbox(a.address, store::MailboxKind::Imap);
    settings::Account account;
    account.provider = a.provider;
    account.shared_of = a.shared_of;
    account.smtp_saves_sent = a.saves_sent;
    registry[a.address] = account;
  }
  add_mailbox("unknown@vnr.test", store::MailboxKind::Imap);  // not in the registry
  ASSERT_TRUE(
      store::set_setting(*db, settings::kMailAccountsKey, settings::write_accounts(registry)).ok());
  // Two of the seven mailboxes are left. The Shared one and the IMAP one without a registry entry
  // are out too.
  EXPECT_EQ(capable(), (std::vector<std::string>{"me@x.test", "own@vnr.test"}));

  // An unreadable registry holds no account: only the primary mailbox is left.
  ASSERT_TRUE(store::set_setting(*db, settings::kMailAccountsKey, "{not json").ok());
  EXPECT_EQ(capable(), std::vector<std::string>{"me@x.test"});
}

}  // namespace
}  // namespace engine_test
