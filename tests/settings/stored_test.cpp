/*
 * Checks how lists are loaded from and saved to a key-value settings table, using an in-memory
 * fake that can fail on demand. Loading tells absent, unreadable and read values apart. Saving
 * first looks at the old value: unreadable text is copied to a second key ending in ".unreadable"
 * before it is replaced, and if the look or the copy fails, nothing is overwritten.
 */
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "settings/lists.hpp"

using namespace settings;
using ::testing::HasSubstr;

namespace {

// An in-memory settings table that can be told to refuse writes to a key.
class FakeTable : public SettingsTable {
 public:
  // A missing key is a success with an empty optional, and a failing table is an error. The
  // loaders turn the first into Absent and the second into Unreadable, so the two must not be
  // merged.
  util::Result<std::optional<std::string>> get_setting(std::string_view key) override {
    if (unreadable_table) return util::Error("disk I/O error");
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  util::Status set_setting(std::string_view key, std::string_view value) override {
    // Refuses before touching the map, so a failed write leaves the old value in place.
    if (refuse.count(std::string(key))) return util::Error("database is locked");
    values[std::string(key)] = std::string(value);
    return {};
  }
  void log(std::string_view line) override { logged.emplace_back(line); }

  std::map<std::string, std::string> values;
  std::set<std::string> refuse;
  // Affects reads only; writes still succeed while it is set.
  bool unreadable_table = false;
  std::vector<std::string> logged;
};

TEST(StoredSettings, AbsentUnreadableAndRead) {
  FakeTable t;
  auto absent = load_tags(t);
  EXPECT_EQ(absent.presence, Presence::Absent);
  EXPECT_TRUE(absent.value_or({}).empty());

  t.values["tags"] = R"([{"name":"VIP","color":1}])";
  auto read = load_tags(t);
  EXPECT_EQ(read.presence, Presence::Read);
  EXPECT_EQ(read.value->at(0).name, "VIP");

  t.values["tags"] = R"([{"name":"VIP"}])";
  auto bad = load_tags(t);
  EXPECT_EQ(bad.presence, Presence::Unreadable);
  ASSERT_TRUE(bad.error);
  EXPECT_THAT(bad.error->full(), HasSubstr("missing field `color`"));
  EXPECT_TRUE(bad.value_or({}).empty());

  // The empty text is present, and unreadable.
  t.values["rules"] = "";
  EXPECT_EQ(load_rules(t).presence, Presence::Unreadable);
}

TEST(StoredSettings, SaveOverUnreadableKeepsTheOldTextOnce) {
  FakeTable t;
  // The snippet lacks its required body, so the stored text is valid JSON that does not read as a
  // snippet list.
  const std::string broken = R"([{"id":"s1","name":"n"}])";
  t.values["snippets"] = broken;
  Snippet own{"s2", "Two", "", "", "", "", "b", false};
  Snippet team{"t", "T", "", "", "", "", "b", true};
  ASSERT_TRUE(save_snippets(t, {own, team}).ok());
  EXPECT_EQ(t.values["snippets.unreadable"], broken);
  // The team snippet is filtered out on the way to the table, so one element is stored for the two
  // passed in.
  EXPECT_EQ(t.values["snippets"], "[" + util::json::to_json(own) + "]");
  ASSERT_EQ(t.logged.size(), 1u);
  EXPECT_THAT(t.logged[0], HasSubstr("snippets.unreadable"));

  // The value now reads, so the next save keeps nothing aside.
  ASSERT_TRUE(save_snippets(t, {}).ok());
  EXPECT_EQ(t.values["snippets.unreadable"], broken);
  EXPECT_EQ(t.values["snippets"], "[]");
  EXPECT_EQ(t.logged.size(), 1u);
}

// The first save finds no old value and the second finds one that reads. Neither case makes a copy
// or logs a line.
TEST(StoredSettings, SaveOverReadableOrAbsentWritesStraight) {
  FakeTable t;
  Prefs p{{{"s1", "Work", "<p>x</p>"}}, {{1, "s1"}}, {}};
  ASSERT_TRUE(save_prefs(t, p).ok());
  EXPECT_EQ(load_prefs(t).value, p);
  ASSERT_TRUE(save_prefs(t, Prefs{}).ok());
  EXPECT_EQ(t.values.count("signatures.unreadable"), 0u);
  EXPECT_TRUE(t.logged.empty());
}

TEST(StoredSettings, FailedBackupRefusesTheSave) {
  FakeTable t;
  // The empty object lacks the required account members, so this value needs a copy before it can
  // be replaced. The copy is refused, and the save returns that error with the old text untouched.
  t.values["mail_accounts"] = R"({"a@x":{}})";
  t.refuse.insert("mail_accounts.unreadable");
  auto s = save_accounts(t, {});
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error().full(), HasSubstr("database is locked"));
  EXPECT_EQ(t.values["mail_accounts"], R"({"a@x":{}})");
}

TEST(StoredSettings, FailedTableReadLoadsAsUnreadableAndRefusesTheSave) {
  FakeTable t;
  t.values["rules"] = "[]";
  t.unreadable_table = true;
  auto r = load_rules(t);
  EXPECT_EQ(r.presence, Presence::Unreadable);
  EXPECT_THAT(r.error->full(), HasSubstr("disk I/O error"));
  // The fake would accept the write, so the refusal comes from the failed read: without the old
  // value, the save cannot know whether there is unreadable text to keep.
  EXPECT_FALSE(save_rules(t, {Rule{}}).ok());
  t.unreadable_table = false;
  EXPECT_EQ(t.values["rules"], "[]");
}

// The keys are fixed names in stored data, and renaming one would make existing settings load as
// absent. Note that the rule log is kept under "rules_log".
TEST(StoredSettings, EveryListUsesItsKey) {
  FakeTable t;
  ASSERT_TRUE(save_accounts(t, {{"a@x", Account{}}}).ok());
  ASSERT_TRUE(save_rules(t, {}).ok());
  ASSERT_TRUE(save_rule_log(t, {{1, "r", "s", "f"}}).ok());
  ASSERT_TRUE(save_auto_labels(t, AutoLabelConfig{}).ok());
  ASSERT_TRUE(save_auto_drafts(t, AutoDraftConfig{true, 3}).ok());
  ASSERT_TRUE(save_tags(t, {{"b", 1, ""}}).ok());
  for (const char* key :
       {"mail_accounts", "rules", "rules_log", "auto_labels", "auto_drafts", "tags"})
    EXPECT_TRUE(t.values.count(key)) << key;
  EXPECT_EQ(load_accounts(t).value->count("a@x"), 1u);
  EXPECT_EQ(load_rule_log(t).value->size(), 1u);
  EXPECT_EQ(load_auto_labels(t).value->labels.size(), 5u);
  EXPECT_EQ(load_auto_drafts(t).value, (AutoDraftConfig{true, 3}));
  // Nothing here saved snippets, so finding them absent shows that the other saves did not write
  // to their key.
  EXPECT_EQ(load_snippets(t).presence, Presence::Absent);
}

}  // namespace
