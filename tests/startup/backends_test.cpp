/*
 * Builds a store with a primary mailbox, a hosted IMAP one and one shared from it, then asks an
 * engine running on the start-up services which mailboxes can hold server rules.
 */
#include "startup/backends.hpp"

#include "engine/engine_fixture.hpp"
#include "engine/fast.hpp"
#include "settings/accounts.hpp"

namespace engine_test {
namespace {

using StartupServices = EngineFixture;

// The engine offers server rules on a Vintrelay account only when start-up
// joins the account rule to it.
TEST_F(StartupServices, VintrelayAccountsHoldServerRules) {
  const int64_t primary = add_mailbox("me@x.test");
  const int64_t hosted = add_mailbox("own@vnr.test", store::MailboxKind::Imap);
  add_mailbox("shared@vnr.test", store::MailboxKind::Imap);
  settings::Account own;
  own.provider = "vintrelay";
  own.smtp_saves_sent = true;
  settings::Account shared = own;
  // The one setting in which the two accounts differ, so it is what keeps the third mailbox out of
  // the expected list.
  shared.shared_of = "own@vnr.test";
  ASSERT_TRUE(store::set_setting(
                  *db, settings::kMailAccountsKey,
                  settings::write_accounts({{"own@vnr.test", own}, {"shared@vnr.test", shared}}))
                  .ok());

  services = ui::mod::engine_services();
  // Checked first, since an unset function here would mean no rule about accounts was joined in.
  ASSERT_TRUE(services.imap_has_server_rules);
  auto engine = make_engine(false);
  auto boxes = engine::server_rule_mailboxes(engine);
  ASSERT_TRUE(boxes.ok()) << boxes.error().full();
  std::vector<int64_t> ids;
  for (const auto& m : *boxes) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{primary, hosted}));
}

}  // namespace
}  // namespace engine_test
