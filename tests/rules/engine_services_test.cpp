// The engine's rule and tag hooks as this module fills them.
#include <gtest/gtest.h>

#include "rules/engine_services.hpp"
#include "rules/fixture.hpp"
#include "rules/rules.hpp"
#include "store/queue.hpp"
#include "tags/tags.hpp"

namespace rules {
namespace {

// Fills the hooks after the base class has opened the store, so each test starts with a new cache
// and a newly filled services_.
class EngineServicesTest : public testing::CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    fill_engine_services(services_);
  }
  // The tests pass the hooks this mutable store, since db() gives only a const reference.
  store::Store& own() { return *store_; }
  engine::Services services_;
};

TEST_F(EngineServicesTest, RunsRulesAndReportsAnUnreadableList) {
  const int64_t box = add_mailbox("me@a.test", store::MailboxKind::Primary);
  add_folders(box, {folder("in", box, "Inbox", "inbox")});
  Rule r;
  r.id = "r1";
  r.query = "invoice";
  r.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto m = message("m1", box, "in", "Invoice");
  upsert({m});
  std::vector<std::string> asked;
  engine::BodyProvider bodies = [&](const std::string& id) {
    asked.push_back(id);
    return std::optional<std::string>("text");
  };
  auto outcome = services_.run_rules(own(), {m}, bodies);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->changed, 1u);
  EXPECT_EQ(outcome->quiet, std::set<std::string>{"m1"});
  // A bare word may also stand in the text, so the body is asked for once, by message id, although
  // the subject already contains the word.
  EXPECT_EQ(asked, std::vector<std::string>{"m1"});

  set("rules", "[{]");
  // The text is not valid JSON. Each hook that has to read the list reports an error, and the
  // stored text stays as it was instead of being replaced by an empty list.
  EXPECT_FALSE(services_.run_rules(own(), {m}, bodies).ok());
  EXPECT_FALSE(services_.load_rules(own()).ok());
  EXPECT_FALSE(services_.store_rule_server_ids(own(), {{"r1", "s"}}).ok());
  EXPECT_EQ(get("rules"), "[{]");
}

TEST_F(EngineServicesTest, ExportsTheStoredRuleAndKeepsServerIds) {
  const int64_t box = add_mailbox("me@a.test", store::MailboxKind::Primary);
  Rule r;
  r.id = "r1";
  r.name = "Boss";
  r.query = "from:boss";
  r.server = true;
  r.actions.mark_read = true;
  Rule other = r;
  other.id = "r2";
  ASSERT_TRUE(save_rules(db(), {r, other}).ok());

  auto local = services_.load_rules(own());
  ASSERT_TRUE(local.ok());
  ASSERT_EQ(local->size(), 2u);
  EXPECT_TRUE((*local)[0].server);
  auto mailbox = store::get_mailbox(db(), box);
  ASSERT_TRUE(mailbox.ok() && *mailbox);
  auto body = services_.export_rule(own(), (*local)[0], **mailbox, 1, {}, {});
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, R"({"actions":{"markAsRead":true},"conditions":{"senderContains":["boss"]},)"
                   R"("displayName":"Boss","exceptions":{},"isEnabled":true,"sequence":1})");
  // Only the id differs from a rule that exports well, so the failure shows that the rule is
  // looked up in the stored list by id and not built from the LocalRule alone.
  engine::LocalRule gone = (*local)[0];
  gone.id = "r9";
  EXPECT_FALSE(services_.export_rule(own(), gone, **mailbox, 1, {}, {}).ok());

  ASSERT_TRUE(services_.store_rule_server_ids(own(), {{"r2", "srv-2"}}).ok());
  auto list = load_rules(db());
  // Server ids are assigned by rule id, so r1, which the call did not name, keeps its empty one.
  EXPECT_EQ(list[0].server_id, "");
  EXPECT_EQ(list[1].server_id, "srv-2");
}

TEST_F(EngineServicesTest, ForwardsCarryTheGivenSignature) {
  engine::Services with_signature;
  const int64_t box = add_mailbox("me@a.test", store::MailboxKind::Primary);
  // Asked through the store of the run, for the forwarding mailbox.
  fill_engine_services(with_signature, [&](const store::Store& s, int64_t mailbox) {
    EXPECT_EQ(&s, &own());
    // The difference is 0 for the mailbox the message is in, so the expected text is S0 whatever
    // id add_mailbox returned.
    return std::optional<std::string>("<b>S" + std::to_string(mailbox - box) + "</b>");
  });
  Rule r;
  r.id = "r1";
  r.query = "from:boss";
  r.actions.forward_to = "x@y.test";
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto m = message("m1", box, "in", "Hi");
  upsert({m});
  // The sender alone decides from:boss, so an empty body provider is enough.
  ASSERT_TRUE(with_signature.run_rules(own(), {m}, {}).ok());
  auto ops = store::list_pending_ops(db());
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 1u);
  const auto* send = std::get_if<model::Outgoing>(&(*ops)[0].op.value);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->signature_html, "<b>S0</b>");
}

TEST_F(EngineServicesTest, TagsRoundTrip) {
  ASSERT_TRUE(services_.save_tags(own(), {{"Zed", 3, "z"}, {"Alpha", -1, ""}}).ok());
  auto loaded = services_.load_tags(own());
  ASSERT_TRUE(loaded.ok());
  // Saved as Zed, Alpha and read back as Alpha, Zed: the order of saving is not kept, while the -1
  // and the empty string are.
  EXPECT_EQ(*loaded, (std::vector<engine::TagEntry>{{"Alpha", -1, ""}, {"Zed", 3, "z"}}));
}

}  // namespace
}  // namespace rules
