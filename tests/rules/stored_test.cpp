// The "rules" and "rules_log" values as the settings table holds them.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/fixture.hpp"
#include "rules/rules.hpp"

namespace rules {
namespace {

// The fixture adds nothing of its own. The tests write raw text with set() and read it with get(),
// so loading and saving are each held against the stored text and not merely against each other.
class StoredRulesTest : public testing::CacheTest {};

// Holds only the members a rule can't be read without. It is a single object, so callers put the
// square brackets of the list around it.
constexpr const char* kMinimal =
    R"({"id":"r1","name":"n","enabled":true,"query":"from:a","actions":{}})";

TEST_F(StoredRulesTest, UnreadableOrMissingTextLoadsAsEmpty) {
  EXPECT_TRUE(load_rules(db()).empty());  // absent
  // Each text breaks one rule: wrong top-level type, a required member left out, a Move without
  // its folder, a member given twice. The last one puts a good rule before a bad one, to show that
  // one bad entry empties the whole list instead of being skipped.
  for (const std::string& text : std::vector<std::string>{
           "", "null", "{}", "[", R"([{"id":"r1","name":"n","enabled":true,"query":"q"}])",
           R"([{"name":"n","enabled":true,"query":"q","actions":{}}])",
           R"([{"id":"r1","name":"n","enabled":true,"query":"q","actions":{"dest":"Move"}}])",
           R"([{"id":"r1","id":"r2","name":"n","enabled":true,"query":"q","actions":{}}])",
           "[" + std::string(kMinimal) + ",{\"id\":1}]"}) {
    set("rules", text);
    EXPECT_TRUE(load_rules(db()).empty()) << text;
    // load_rules answers the same empty list for no text and for bad text. Code that must tell
    // them apart needs load_rules_checked, which reports the bad text as an error.
    EXPECT_FALSE(load_rules_checked(db()).ok()) << text;
  }
}

TEST_F(StoredRulesTest, MissingOptionalMembersTakeDefaults) {
  set("rules", std::string("[") + kMinimal + "]");
  auto list = load_rules(db());
  ASSERT_EQ(list.size(), 1u);
  const Rule& r = list[0];
  EXPECT_EQ(r.actions, Actions{});
  // Comparing with Actions{} alone would still pass if the default destination changed, so Stay is
  // pinned by name as well.
  EXPECT_TRUE(std::holds_alternative<Dest::Stay>(r.actions.dest.v));
  EXPECT_FALSE(r.stop);
  EXPECT_EQ(r.hits, 0u);
  EXPECT_FALSE(r.server);
  EXPECT_EQ(r.server_id, "");
  EXPECT_TRUE(r.mailboxes.empty());
  EXPECT_TRUE(r.mailbox_addrs.empty());
}

TEST_F(StoredRulesTest, DestinationForms) {
  // A destination without data is read both as a bare string and as an object whose value is null.
  // Move carries a folder id, so it comes as an object: {"Move":"f-1"} becomes Dest::Move{"f-1"}.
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
  // The comparison is exact, so member order and the lack of spaces count too. Members at their
  // defaults are written out, as with "flag" and "server_id"; mailbox_addrs is the exception and
  // is left out while empty. "enabled" is true here although the test never sets it.
  EXPECT_EQ(
      get("rules"),
      R"([{"id":"r1","name":"Boss","enabled":true,"query":"from:boss","mailboxes":[3],)"
      R"("actions":{"dest":{"Move":"f"},"mark_read":true,"flag":false,"category":"",)"
      R"("forward_to":"","mute":false},"stop":false,"hits":7,"server":false,"server_id":""}])");
  r.mailbox_addrs = {"a@x"};
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto text = get("rules");
  ASSERT_TRUE(text);
  // Once filled, mailbox_addrs goes after server_id. The closing brackets are part of the searched
  // text, so nothing may follow it in the entry.
  EXPECT_NE(text->find(R"("server_id":"","mailbox_addrs":["a@x"]}])"), std::string::npos);
  EXPECT_EQ(load_rules(db()), std::vector<Rule>{r});
}

TEST_F(StoredRulesTest, SavingOverAnUnreadableListKeepsTheOldTextAside) {
  set("rules", "not json");
  Rule r;
  r.id = "r1";
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  // The save succeeds and replaces the bad text, but what stood there is kept word for word under
  // a second key.
  EXPECT_EQ(get("rules.unreadable"), "not json");
  EXPECT_EQ(load_rules(db()).size(), 1u);
}

TEST_F(StoredRulesTest, LogReadsWholeOrNotAtAll) {
  EXPECT_TRUE(load_log(db()).empty());
  set("rules_log", R"([{"at":5,"rule":"a","subject":"s","from":"f"}])");
  EXPECT_EQ(load_log(db()), (std::vector<LogEntry>{{5, "a", "s", "f"}}));
  set("rules_log", R"([{"at":5,"rule":"a","subject":"s","from":"f"},{"at":6,"rule":"a"}])");
  // The second entry lacks subject and from, so the good first entry is dropped with it.
  EXPECT_TRUE(load_log(db()).empty());
}

TEST_F(StoredRulesTest, RuleMailboxFallsBackToPrimaryThenFirst) {
  // The shared mailbox is added before the primary one, so a fallback that took the earliest added
  // would fail the checks below.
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
  // With no primary mailbox in the list, the fallback is its first entry.
  std::vector<store::Mailbox> only_shared;
  for (const auto& m : *boxes)
    if (m.id == shared) only_shared.push_back(m);
  EXPECT_EQ(rule_mailbox(r, only_shared)->id, shared);
  // An empty list leaves nothing to fall back to, so callers must be ready for no value.
  EXPECT_FALSE(rule_mailbox(r, {}).has_value());
}

// The editor saves over the entry with its id whatever changed meanwhile
// elsewhere (the window's switch, MCP, settings sync), so a rule is never
// doubled and never shares a server copy with another entry.
TEST_F(StoredRulesTest, ReplaceWritesOverTheEntryWithTheSameId) {
  auto make = [](const std::string& id, const std::string& server_id) {
    Rule r;
    r.id = id;
    r.name = "Boss";
    r.query = "from:boss";
    r.actions.flag = true;
    r.server = true;
    r.server_id = server_id;
    return r;
  };
  // The state the edit started from. The rules below are copies of it with one or two changes,
  // made either in the editor (edited, made_local) or in the stored list.
  const Rule opened = make("r1", "S1");
  Rule edited = opened;
  edited.name = "Boss mail";
  Rule other = make("r2", "S2");
  other.name = "Other";
  Rule counted = opened;
  counted.hits = 5;
  Rule switched_off = counted;
  switched_off.enabled = false;
  Rule requeried = counted;
  requeried.query = "from:boss@x";
  Rule repushed = counted;
  repushed.server_id = "S9";
  Rule made_local = edited;
  made_local.server = false;
  made_local.server_id.clear();
  Rule added_since;  // r1 was removed and its id given to a new rule
  added_since.id = "r1";
  added_since.name = "Newsletters";
  added_since.query = "list:news";
  added_since.actions.flag = true;
  Rule renamed_by_merge = opened;
  renamed_by_merge.id = "r7";

  // stored is the list at the moment of saving, saved is what the editor hands over, and want is
  // the whole list afterwards, order included.
  struct Case {
    const char* what;
    std::vector<Rule> stored;
    Rule saved;
    std::vector<Rule> want;
  };
  auto with = [](Rule r, auto change) {
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"unchanged meanwhile",
       {counted, other},
       edited,
       {with(edited, [](Rule& r) { r.hits = 5; }), other}},
      {"switched off meanwhile",
       {switched_off, other},
       edited,
       {with(edited,
             [](Rule& r) {
               // The count comes from the stored entry: the editor's copy still has 0 while the
               // list has reached 5, and saving must not set it back.
               r.hits = 5;
               r.enabled = false;
             }),
        other}},
      {"query changed meanwhile",
       {requeried, other},
       edited,
       {with(edited, [](Rule& r) { r.hits = 5; }), other}},
      {"server copy replaced meanwhile",
       {repushed, other},
       edited,
       {with(edited,
             [](Rule& r) {
               r.hits = 5;
               // The stored server copy wins over the S1 the editor still holds. A rule made local
               // in the editor is different: its server_id stays empty although the stored entry
               // has one.
               r.server_id = "S9";
             }),
        other}},
      {"made local in the editor",
       {counted, other},
       made_local,
       {with(made_local, [](Rule& r) { r.hits = 5; }), other}},
      {"removed meanwhile", {other}, edited, {other, edited}},
      {"removed and its id reused",
       {added_since, other},
       edited,
       {added_since, other, with(edited, [](Rule& r) { r.id = "r3"; })}},
      {"its id changed by a merge",
       {renamed_by_merge, other},
       edited,
       {renamed_by_merge, other, with(edited, [](Rule& r) { r.server_id.clear(); })}},
  };
  // A rule whose entry is gone is added at the end. If its id now belongs to another rule, it gets
  // the smallest free one: r1 and r2 are taken, so r3. If another entry already holds S1, the
  // added rule loses its server_id but stays a server rule.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(save_rules(db(), c.stored).ok());
    // opened goes along so that the stored entry can be compared with what the editor began from.
    auto saved = replace_rule(db(), c.saved, opened);
    ASSERT_TRUE(saved.ok()) << saved.error().full();
    const auto now = load_rules(db());
    EXPECT_EQ(now, c.want);
    // The id may differ from the one passed in, as with r3 above, so callers should go on with the
    // returned rule. Counting to exactly 1 also catches a doubled entry.
    EXPECT_EQ(std::count(now.begin(), now.end(), *saved), 1) << "answers the rule as saved";
  }
}

}  // namespace
}  // namespace rules
