// The engine as the program starts it: a rule's forward carries the
// signature the composer would give a reply from that mailbox.
#include <gtest/gtest.h>

#include "rules/rules.hpp"
#include "store/assistant.hpp"
#include "store/queue.hpp"
#include "store/store_fixture.hpp"
#include "startup/backends.hpp"

namespace {

class StartupSignatures : public store::testing::StoreTest {};

TEST_F(StartupSignatures, RuleForwardsCarryTheMailboxSignature) {
  const int64_t box = add_mailbox("me@a.test");
  settings::Rule rule;
  rule.id = "r1";
  rule.name = "Forward";
  rule.enabled = true;
  rule.query = "is:unread";
  rule.actions.forward_to = "x@y.test";
  ASSERT_TRUE(rules::save_rules(db(), {rule}).ok());
  ASSERT_TRUE(
      store::set_setting(db(), "signatures",
                         R"({"items":[{"id":"s1","name":"A","html":"<p>{{mailboxAddress}}</p>"}],)"
                         R"("replies":{")" +
                             std::to_string(box) + R"(":"s1"}})")
          .ok());
  auto m = message("m1", box, "inbox", 100);
  upsert({m});

  engine::Services services = ui::mod::engine_services();
  ASSERT_TRUE(services.run_rules(*store_, {m}, {}).ok());
  auto ops = store::list_pending_ops(db());
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 1u);
  const auto* send = std::get_if<model::Outgoing>(&(*ops)[0].op.value);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->signature_html, "<p>me@a.test</p>");
}

}  // namespace

namespace {

class StartupAutoDrafts : public store::testing::StoreTest {};

// A follow-up that came back is queued for a draft only while auto drafts are on.
TEST_F(StartupAutoDrafts, FollowUpsThatComeBackAreQueued) {
  engine::Services services = ui::mod::engine_services();
  ASSERT_TRUE(services.queue_auto_drafts);
  services.queue_auto_drafts(*store_, "s1");
  EXPECT_FALSE(store::get_ai_draft(db(), "s1", "followup"));
  ASSERT_TRUE(store::set_setting(db(), "auto_drafts", R"({"enabled":true,"since":0})").ok());
  services.queue_auto_drafts(*store_, "s1");
  auto row = store::get_ai_draft(db(), "s1", "followup");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, 0);
}

}  // namespace
