// The "rules" and "rules_log" values as the settings table holds them.
#include <gtest/gtest.h>

#include "rules/fixture.hpp"
#include "rules/rules.hpp"

namespace rules {
namespace {

class StoredRulesTest : public testing::CacheTest {};

constexpr const char* kMinimal =
    R"({"id":"r1","name":"n","enabled":true,"query":"from:a","actions":{}})";

TEST_F(StoredRulesTest, UnreadableOrMissingTextLoadsAsEmpty) {
  EXPECT_TRUE(load_rules(db()).empty());  // absent
  for (const std::string& text : std::vector<std::string>{
           "", "null", "{}", "[", R"([{"id":"r1","name":"n","enabled":true,"query":"q"}])",
           R"([{"name":"n","enabled":true,"query":"q","actions":{}}])",
           R"([{"id":"r1","name":"n","enabled":true,"query":"q","actions":{"dest":"Move"}}])",
           R"([{"id":"r1","id":"r2","name":"n","enabled":true,"query":"q","actions":{}}])",
           "[" + std::string(kMinimal) + ",{\"id\":1}]"}) {
    set("rules", text);
    EXPECT_TRUE(load_rules(db()).empty()) << text;
    EXPECT_FALSE(load_rules_checked(db()).ok()) << text;
  }
}

TEST_F(StoredRulesTest, MissingOptionalMembersTakeDefaults) {
  set("rules", std::string("[") + kMinimal + "]");
  auto list = load_rules(db());
  ASSERT_EQ(list.size(), 1u);
  const Rule& r = list[0];
  EXPECT_EQ(r.actions, Actions{});
  EXPECT_TRUE(std::holds_alternative<Dest::Stay>(r.actions.dest.v));
  EXPECT_FALSE(r.stop);
  EXPECT_EQ(r.hits, 0u);
  EXPECT_FALSE(r.server);
  EXPECT_EQ(r.server_id, "");
  EXPECT_TRUE(r.mailboxes.empty());
  EXPECT_TRUE(r.mailbox_addrs.empty());
}

TEST_F(StoredRulesTest, DestinationForms) {
  const struct {
    const char* dest;
    Dest want;
  } cases[] = {{R"("Stay")", {Dest::Stay{}}},
               {R"("Archive")", {Dest::Archive{}}},
               {R"({"Archive":null})", {Dest::Archive{}}},
               {R"({"Delete":null})", {Dest::Delete{}}},
               {R"({"Move":"f-1"})", {Dest::Move{"f-1"}}}};
  for (const auto& c : cases) {
    set("rules",
        std::string(R"([{"id":"r1","name":"n","enabled":true,"query":"q","actions":{"dest":)") +
            c.dest + "}}]");
    auto list = load_rules(db());
    ASSERT_EQ(list.size(), 1u) << c.dest;
    EXPECT_EQ(list[0].actions.dest, c.want) << c.dest;
  }
}

TEST_F(StoredRulesTest, SavedFormIsCompactAndOrdered) {
  Rule r;
  r.id = "r1";
  r.name = "Boss";
  r.query = "from:boss";
  r.mailboxes = {3};
  r.actions.dest.v = Dest::Move{"f"};
  r.actions.mark_read = true;
  r.hits = 7;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  EXPECT_EQ(
      get("rules"),
      R"([{"id":"r1","name":"Boss","enabled":true,"query":"from:boss","mailboxes":[3],)"
      R"("actions":{"dest":{"Move":"f"},"mark_read":true,"flag":false,"category":"",)"
      R"("forward_to":"","mute":false},"stop":false,"hits":7,"server":false,"server_id":""}])");
  r.mailbox_addrs = {"a@x"};
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto text = get("rules");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("server_id":"","mailbox_addrs":["a@x"]}])"), std::string::npos);
  EXPECT_EQ(load_rules(db()), std::vector<Rule>{r});
}

TEST_F(StoredRulesTest, SavingOverAnUnreadableListKeepsTheOldTextAside) {
  set("rules", "not json");
  Rule r;
  r.id = "r1";
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  EXPECT_EQ(get("rules.unreadable"), "not json");
  EXPECT_EQ(load_rules(db()).size(), 1u);
}

TEST_F(StoredRulesTest, LogReadsWholeOrNotAtAll) {
  EXPECT_TRUE(load_log(db()).empty());
  set("rules_log", R"([{"at":5,"rule":"a","subject":"s","from":"f"}])");
  EXPECT_EQ(load_log(db()), (std::vector<LogEntry>{{5, "a", "s", "f"}}));
  set("rules_log", R"([{"at":5,"rule":"a","subject":"s","from":"f"},{"at":6,"rule":"a"}])");
  EXPECT_TRUE(load_log(db()).empty());
}

TEST_F(StoredRulesTest, RuleMailboxFallsBackToPrimaryThenFirst) {
  const int64_t shared = add_mailbox("shared@x", store::MailboxKind::Shared);
  const int64_t primary = add_mailbox("me@x", store::MailboxKind::Primary);
  auto boxes = store::list_mailboxes(db());
  ASSERT_TRUE(boxes.ok());
  Rule r;
  r.mailboxes = {shared};
  EXPECT_EQ(rule_mailbox(r, *boxes)->id, shared);
  r.mailboxes = {9999};  // gone
  EXPECT_EQ(rule_mailbox(r, *boxes)->id, primary);
  r.mailboxes = {};
  EXPECT_EQ(rule_mailbox(r, *boxes)->id, primary);
  std::vector<store::Mailbox> only_shared;
  for (const auto& m : *boxes)
    if (m.id == shared) only_shared.push_back(m);
  EXPECT_EQ(rule_mailbox(r, only_shared)->id, shared);
  EXPECT_FALSE(rule_mailbox(r, {}).has_value());
}

}  // namespace
}  // namespace rules
