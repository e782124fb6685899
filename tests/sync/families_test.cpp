/*
 * Checks the text form in which settings families travel between computers, and what applying such
 * text does to the local store. The tests of the families store settings in a Computer of their
 * own, then export a family as JSON, or apply incoming JSON and read back what was saved. They
 * compare exact text, since the exported form is what a synchronisation hashes to tell whether a
 * family changed. The rest covers the helpers for hashes, numbers, device names and labels.
 */
#include "sync/families.hpp"

#include <cstdlib>

#include "rules/rules.hpp"
#include "store/mailboxes.hpp"
#include "support.hpp"

namespace sync_test {
namespace {

using namespace settings_sync;

constexpr const char* kDefaultTagsExport =
    R"([{"name":"Blue category","color":7,"id":""},{"name":"Green category","color":4,"id":""},)"
    R"({"name":"Orange category","color":1,"id":""},{"name":"Purple category","color":8,"id":""},)"
    R"({"name":"Red category","color":0,"id":""},{"name":"Yellow category","color":3,"id":""}])";

// An absent setting exports the defaults while a stored empty list stays empty, so having removed
// all tags isn't taken for never having set them. The last case comes in as b, A, a and goes out
// sorted by name, each tag with its own colour and id.
TEST(Families, TagsExport) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> exported;  // none: unreadable, nothing to sync
  } cases[] = {
      {std::nullopt, kDefaultTagsExport},
      {"[]", "[]"},
      {"not json", std::nullopt},
      {R"([{"name":"b","color":2,"id":"x"},{"name":"A","color":1,"id":""},{"name":"a","color":3,"id":""}])",
       R"([{"name":"A","color":1,"id":""},{"name":"a","color":3,"id":""},{"name":"b","color":2,"id":"x"}])"},
  };
  for (const auto& c : cases) {
    Computer pc;
    if (c.stored) pc.set("tags", *c.stored);
    EXPECT_EQ(export_family(*pc.db, "tags"), c.exported) << c.stored.value_or("(absent)");
  }
  EXPECT_EQ(default_text("tags"), kDefaultTagsExport);
}

TEST(Families, RulesExportNamesMailboxesByAddress) {
  Computer pc;
  // Ids are handed out in order: make mailboxes until 3 and 7 exist.
  std::map<int64_t, std::string> by_id;
  for (int i = 1; i <= 7; ++i) {
    const std::string addr = i == 3   ? "Zed@Example.COM"
                             : i == 7 ? "amy@example.com"
                                      : "m" + std::to_string(i) + "@x.test";
    auto id = store::add_mailbox(*pc.db, addr, "", store::MailboxKind::Primary, 12);
    ASSERT_TRUE(id.ok()) << id.error().full();
    by_id[*id] = addr;
  }
  ASSERT_EQ(by_id.at(3), "Zed@Example.COM");
  ASSERT_EQ(by_id.at(7), "amy@example.com");
  settings::Rule listed;
  listed.id = "r1";
  // Ids hold on one computer only, so they go out as addresses: 9 has no mailbox and is dropped, 7
  // and 3 become lower-case addresses in sorted order. The hit count of 12 goes out as 0.
  listed.mailboxes = {9, 7, 3};
  listed.hits = 12;
  settings::Rule everywhere;
  everywhere.id = "r2";
  ASSERT_TRUE(rules::save_rules(*pc.db, {listed, everywhere}).ok());

  auto text = export_family(*pc.db, "rules");
  ASSERT_TRUE(text);
  auto back = settings::read_record<std::vector<settings::Rule>>(*text);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].mailbox_addrs,
            (std::vector<std::string>{"amy@example.com", "zed@example.com"}));
  EXPECT_TRUE((*back)[0].mailboxes.empty());
  EXPECT_EQ((*back)[0].hits, 0u);
  // r2 is the last rule, so searching from its id on covers it alone: a rule without mailboxes
  // leaves the field out.
  EXPECT_EQ(text->find("mailbox_addrs", text->find("\"r2\"")), std::string::npos);
}

TEST(Families, ApplyingRulesBindsAddressesAndKeepsHits) {
  Computer pc;
  auto id = store::add_mailbox(*pc.db, "Me@Work.test", "", store::MailboxKind::Primary, 12);
  ASSERT_TRUE(id.ok());
  settings::Rule old;
  old.id = "r1";
  old.hits = 5;
  ASSERT_TRUE(rules::save_rules(*pc.db, {old}).ok());

  settings::Rule mine;
  mine.id = "r1";
  mine.hits = 40;  // the other computer's count stays there
  mine.mailbox_addrs = {"me@work.test"};
  settings::Rule elsewhere;
  elsewhere.id = "r9";
  elsewhere.mailbox_addrs = {"other@home.test"};
  const std::string incoming = util::json::to_json(std::vector<settings::Rule>{mine, elsewhere});
  ASSERT_TRUE(backup_before_apply(*pc.db, "rules", "[]", incoming).ok());
  EXPECT_EQ(pc.get("sync_backup:rules"), "[]");

  auto saved = rules::load_rules(*pc.db);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].mailboxes, std::vector<int64_t>{*id});
  EXPECT_TRUE(saved[0].mailbox_addrs.empty());
  EXPECT_EQ(saved[0].hits, 5u);
  // An address without a mailbox here becomes the id -1, which keeps the list from being empty
  // like that of a rule without mailboxes. The address itself is kept for the next export.
  EXPECT_EQ(saved[1].mailboxes, std::vector<int64_t>{-1});
  EXPECT_EQ(saved[1].mailbox_addrs, std::vector<std::string>{"other@home.test"});
  EXPECT_EQ(saved[1].hits, 0u);
  // The address that stays unbound goes back out as it came.
  auto again = export_family(*pc.db, "rules");
  ASSERT_TRUE(again);
  EXPECT_NE(again->find(R"("mailboxes":[],"actions")"), std::string::npos);
  EXPECT_NE(again->find(R"("mailbox_addrs":["other@home.test"])"), std::string::npos);
}

TEST(Families, ApplyingRefusesTextThatDoesNotParse) {
  Computer pc;
  pc.set("tags", R"([{"name":"keep","color":1,"id":""}])");
  // The backup is written before the incoming text is parsed: the call fails and the tags stay,
  // yet "old" is stored.
  EXPECT_FALSE(backup_before_apply(*pc.db, "tags", "old", "{").ok());
  EXPECT_EQ(pc.get("tags"), R"([{"name":"keep","color":1,"id":""}])");
  EXPECT_EQ(pc.get("sync_backup:tags"), "old");
  auto unknown = backup_before_apply(*pc.db, "signatures", "", "[]");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "unknown setting signatures");
}

TEST(Families, Sha256AndNumbers) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(parse_i64("+12"), 12);
  EXPECT_EQ(parse_i64("-3"), -3);
  // The whole text has to be digits with at most one sign before them, so a leading blank or a
  // second sign gives nothing. The last one has 20 digits, past the 19 of the largest int64_t.
  for (const char* bad : {"", "+", "1x", " 1", "++1", "99999999999999999999"})
    EXPECT_EQ(parse_i64(bad), std::nullopt) << bad;
}

// A variable that is set but empty still counts: an empty COMPUTERNAME gives an empty name and
// doesn't fall through to HOSTNAME. gethostname's answer is expected only when both are unset.
TEST(Families, DeviceName) {
  struct Case {
    const char* computer;  // nullptr: unset
    const char* host;
    std::string expected;  // "*": gethostname's
  } cases[] = {
      {"desk", "laptop", "desk"}, {nullptr, "laptop", "laptop"}, {"", "laptop", ""},
      {nullptr, "", ""},          {nullptr, nullptr, "*"},
  };
  char host[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if the name is cut
  // short.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  for (const auto& c : cases) {
    if (c.computer)
      ::setenv("COMPUTERNAME", c.computer, 1);
    else
      ::unsetenv("COMPUTERNAME");
    if (c.host)
      ::setenv("HOSTNAME", c.host, 1);
    else
      ::unsetenv("HOSTNAME");
    EXPECT_EQ(device_name(), c.expected == "*" ? std::string(host) : c.expected);
  }
  ::unsetenv("COMPUTERNAME");
  ::unsetenv("HOSTNAME");
}

TEST(Families, Labels) {
  EXPECT_EQ(family_label("smart_folders"), "Smart folders");
  EXPECT_EQ(family_label("views"), "Saved views");
  EXPECT_EQ(family_label("other"), "Settings");
}

}  // namespace
}  // namespace sync_test
