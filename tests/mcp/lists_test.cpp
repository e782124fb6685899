// Smart folders and rules.
#include "mcp_fixture.hpp"
#include "rules/held.hpp"
#include "rules/rules.hpp"
#include "store/smart_folders.hpp"

namespace mcp::testing {
namespace {

// Runs the tools that list and create smart folders and mail rules, then checks the answer, the
// stored setting and the audit log against each other. Both lists live as JSON text in the
// settings table, so a test can plant a broken or old value there before calling a tool. A
// successful create is expected to change the setting and add an audit line, while a refused one
// must leave both as they were. Tests read the lists back through the store and rules loaders, not
// only from the tool's own answer.
class ListsTest : public McpTest {};

TEST_F(ListsTest, SmartFoldersStartWithTheDefaults) {
  EXPECT_FALSE(store::get_setting(db(), "smart_folders").has_value());
  Json r = ok("list_smart_folders");
  ASSERT_EQ(r["smart_folders"].size(), 3u);
  EXPECT_EQ(r["smart_folders"][0]["id"], "sf1");
  // The first default matches unread mail only, so both counts agree. Of the seven seeded
  // messages, d1 is in Deleted Items and m2 is read, which leaves 5.
  EXPECT_EQ(r["smart_folders"][0]["unread"], r["smart_folders"][0]["total"]);
  EXPECT_EQ(r["smart_folders"][0]["total"], 5) << "unread outside Deleted Items";
  EXPECT_TRUE(store::get_setting(db(), "smart_folders").has_value()) << "the defaults are saved";
  ASSERT_EQ(r["query_help"].size(), 15u);
  EXPECT_EQ(r["query_help"][0], "from:billing \u2014 Sender name or address");
  EXPECT_EQ(r["query_help"][14], "( \u2026 ) \u2014 Group");
  // Saving the defaults on a first listing counts as a read, so nothing goes to the audit log.
  EXPECT_EQ(audit_lines(), 0u);
}

TEST_F(ListsTest, CreateSmartFolder) {
  EXPECT_EQ(fails("create_smart_folder", Json{{"name", "  "}, {"query", "x"}}), "name is required");
  EXPECT_EQ(fails("create_smart_folder", Json{{"name", "Q"}, {"query", "\"open"}}),
            "query: A quote isn't closed");
  // The stored name and query are trimmed, but the audit line keeps the text as it was passed,
  // which explains the doubled spaces in the search below.
  Json r = ok("create_smart_folder", Json{{"name", " Unread "}, {"query", "is:unread "}});
  // The three defaults are in place even though nothing was listed first, so the next free id is
  // sf4.
  EXPECT_EQ(r["id"], "sf4");
  EXPECT_EQ(r["matches_now"], 5);
  auto saved = store::load_smart_folders(db());
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[3].name, "Unread");
  EXPECT_EQ(saved[3].query, "is:unread");
  EXPECT_NE(audit_text().find(" create_smart_folder  Unread  is:unread \n"), std::string::npos);
  // Names need not be unique, and a missing query matches everything: seven messages less d1 gives
  // 6.
  Json all = ok("create_smart_folder", Json{{"name", "Unread"}});
  EXPECT_EQ(all["id"], "sf5");
  EXPECT_EQ(all["matches_now"], 6) << "everything outside Deleted Items";

  // The stored query has an unclosed bracket. Listing must still succeed and show that folder with
  // a count of 0, so one bad entry doesn't hide the others.
  ASSERT_TRUE(
      store::set_setting(db(), "smart_folders", R"([{"id":"sf1","name":"Broken","query":"(a"}])")
          .ok());
  Json listed = ok("list_smart_folders");
  EXPECT_EQ(listed["smart_folders"][0]["total"], 0);
}

// A stored list that can't be read is the user's data all the same: a new
// entry saved over it would replace every rule or smart folder they have.
TEST_F(ListsTest, CreatingOverAnUnreadableListIsRefused) {
  // The arguments in each case are valid on their own, so the refusal can only come from the
  // stored list.
  const struct {
    const char* tool;
    const char* key;
    Json args;
    const char* error;
  } cases[] = {
      {"create_rule", "rules", Json{{"query", "from:a"}, {"archive", true}},
       "Couldn't read the mail rules"},
      {"create_smart_folder", "smart_folders", Json{{"name", "Mine"}, {"query", "is:unread"}},
       "Couldn't read the smart folders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string broken = R"([{"id":"r1","name":"Mine", trailing)";
    ASSERT_TRUE(store::set_setting(db(), c.key, broken).ok());
    const std::string error = fails(c.tool, c.args);
    // Only the part before the first colon is compared, because the parser's own wording follows
    // it.
    EXPECT_EQ(error.substr(0, error.find(':')), c.error) << error;
    EXPECT_EQ(store::get_setting(db(), c.key), broken);
    // The error path has to close its transaction too; one left open would carry over into
    // whatever uses this connection next.
    EXPECT_FALSE(db().db().in_transaction());
  }
  EXPECT_EQ(audit_lines(), 0u);
}

// The list reads but the write fails (a trigger stands in for a full disk):
// an error, no audit line, and the list as it was.
TEST_F(ListsTest, FailedSaveIsAnErrorWithoutAnAuditLine) {
  // Both rows must exist beforehand: the trigger fires on UPDATE, so a save that inserted a new
  // row would slip past it.
  ASSERT_TRUE(store::set_setting(db(), "rules", "[]").ok());
  ASSERT_TRUE(store::set_setting(db(), "smart_folders", "[]").ok());
  // A TEMP trigger is seen only by the connection that made it, so it has to be created on the
  // server's own store. The text given to RAISE comes back as the tail of the error.
  ASSERT_TRUE(db().db()
                  .exec("CREATE TEMP TRIGGER refuse_save BEFORE UPDATE ON settings "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                  .ok());
  EXPECT_EQ(fails("create_rule", Json{{"query", "from:a"}, {"archive", true}}),
            "Couldn't save the mail rules: disk full");
  EXPECT_EQ(fails("create_smart_folder", Json{{"name", "Mine"}, {"query", "is:unread"}}),
            "Couldn't save the smart folders: disk full");
  EXPECT_EQ(audit_lines(), 0u);
  EXPECT_EQ(store::get_setting(db(), "rules"), "[]");
  EXPECT_EQ(store::get_setting(db(), "smart_folders"), "[]");
}

TEST_F(ListsTest, CreateRuleChecksInOrder) {
  EXPECT_EQ(fails("create_rule", Json{{"archive", true}}), "query (the conditions) is required");
  EXPECT_EQ(fails("create_rule", Json{{"query", "\"x"}, {"archive", true}}),
            "query: A quote isn't closed");
  EXPECT_EQ(fails("create_rule", Json{{"query", "from:a"}, {"move_to_folder_id", "zz"}}),
            "no folder zz");
  const char* off =
      "A forwarding rule sends mail outside this mailbox, which is turned off for AI agents. Ask "
      "the "
      "user to create it, or to enable \"Let AI agents send mail\".";
  // The flag action would be enough for a rule by itself, yet the forward still gets the whole
  // request refused instead of being dropped.
  EXPECT_EQ(fails("create_rule",
                  Json{{"query", "from:a"}, {"forward_to", "x@example.com"}, {"flag", true}}),
            off);
  // Stopping further rules isn't an action, so it can't stand alone.
  EXPECT_EQ(
      fails("create_rule", Json{{"query", "from:a"}, {"stop_processing", true}}),
      "give the rule at least one action (move_to_folder_id, archive, delete, mark_read, flag, "
      "category, forward_to, mute)");
  // A blank address counts as no forward at all. That is why the answer is about missing actions
  // and not about the send permission, which is still off here.
  EXPECT_EQ(
      fails("create_rule", Json{{"query", "from:a"}, {"forward_to", "   "}}),
      "give the rule at least one action (move_to_folder_id, archive, delete, mark_read, flag, "
      "category, forward_to, mute)");
  // The address itself is checked only once sending is allowed, so this case has to come after the
  // permission is granted.
  allow_send();
  EXPECT_EQ(fails("create_rule", Json{{"query", "from:a"}, {"forward_to", "nobody"}}),
            "\"nobody\" isn't a valid email address");
  EXPECT_TRUE(rules::load_rules(db()).empty());
  EXPECT_EQ(audit_lines(), 0u);
}

TEST_F(ListsTest, CreateRuleBuildsTheRule) {
  // Three destinations compete and the move wins. The folder belongs to the user's own mailbox, so
  // the rule is bound to that one and the shared id passed here is replaced.
  Json r = ok("create_rule", Json{{"query", "from:billing"},
                                  {"move_to_folder_id", "projects1"},
                                  {"archive", true},
                                  {"delete", true},
                                  {"mailbox_ids", {shared_}}});
  EXPECT_EQ(r["id"], "r1");
  EXPECT_EQ(
      r["status"],
      "rule saved; it applies to new Inbox mail. The user can review it in Tamsivane > Rules.");
  // Without a move, archive wins over delete. The text "2" in the mailbox list is not kept,
  // leaving only the numeric id.
  Json second = ok("create_rule", Json{{"query", "  " + std::string(50, 'q')},
                                       {"archive", true},
                                       {"delete", true},
                                       {"mailbox_ids", {"2", own_}},
                                       {"category", " "},
                                       {"stop_processing", false}});
  EXPECT_EQ(second["id"], "r2");
  auto list = rules::load_rules(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<settings::Dest::Move>(list[0].actions.dest.v));
  EXPECT_EQ(list[0].mailboxes, std::vector<int64_t>{own_});
  EXPECT_EQ(list[0].name, "from:billing");
  EXPECT_TRUE(list[0].stop);
  EXPECT_TRUE(std::holds_alternative<settings::Dest::Archive>(list[1].actions.dest.v));
  EXPECT_EQ(list[1].mailboxes, std::vector<int64_t>{own_});
  // The name is the first 40 characters of the query as passed: two spaces and 38 letters. The
  // query itself is trimmed and kept at its full 50.
  EXPECT_EQ(list[1].name, "  " + std::string(38, 'q'));
  EXPECT_EQ(list[1].query, std::string(50, 'q'));
  EXPECT_EQ(list[1].actions.category, " ");
  EXPECT_FALSE(list[1].stop);
  // Leaving out stop_processing means stop. The audit line gives the folder's id, while list_rules
  // below gives its name.
  EXPECT_NE(audit_text().find(" create_rule from:billing -> move to projects1, stop\n"),
            std::string::npos)
      << audit_text();

  Json listed = ok("list_rules");
  ASSERT_EQ(listed["rules"].size(), 2u);
  EXPECT_EQ(listed["rules"][0]["does"], "move to Projects, stop");
  EXPECT_EQ(listed["rules"][0]["mailbox_ids"], Json::array({own_}));
  EXPECT_EQ(listed["rules"][0]["hits"], 0);
  EXPECT_EQ(listed["rules"][0]["enabled"], true);

  allow_send();
  ok("create_rule", Json{{"query", "from:a"}, {"forward_to", " x@example.com "}});
  list = rules::load_rules(db());
  EXPECT_EQ(list.back().actions.forward_to, "x@example.com");
}

TEST_F(ListsTest, ARuleCreatedWithTheSendPermissionForwards) {
  // Held for a synced rule since removed; the new rule takes its id.
  ASSERT_TRUE(
      store::set_setting(db(), rules::kSyncHeldKey, R"([{"id":"r1","forward_to":"x@example.com"}])")
          .ok());
  allow_send();
  // With no rules stored, the new one gets r1, the same id and address as the held entry. Unless
  // creating it clears that entry, the user's approved forward would stay blocked.
  Json r = ok("create_rule", Json{{"query", "from:a"}, {"forward_to", "x@example.com"}});
  EXPECT_EQ(r["id"], "r1");
  EXPECT_TRUE(rules::held_forwards(db(), rules::load_rules(db())).empty());
}

TEST_F(ListsTest, ListRulesNamesMissingFoldersById) {
  settings::Rule rule;
  rule.id = "r1";
  rule.query = "from:x";
  rule.actions.dest.v = settings::Dest::Move{"gone"};
  // Saved directly, since create_rule refuses an unknown folder. A folder can still vanish after
  // its rule was made, and then the id is shown in place of the name.
  ASSERT_TRUE(rules::save_rules(db(), {rule}).ok());
  EXPECT_EQ(ok("list_rules")["rules"][0]["does"], "move to gone");
}

}  // namespace
}  // namespace mcp::testing
