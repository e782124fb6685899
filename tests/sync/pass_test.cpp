/*
 * Runs whole synchronisation passes between computers, each with its own store, and a fake team
 * service that records the pushes. A pass pulls the service's items, then settles for each family
 * whether to push the local text, take the remote one or merge the two. It goes by what earlier
 * passes left in the store: sync_hash for the exported text, sync_rev for the service's revision
 * and sync_dirty_at for the time a local change was noticed. That state is why the order of
 * changes and runs within a test matters.
 */
#include "sync/pass.hpp"

#include "rules/rules.hpp"
#include "settings/autolabel.hpp"
#include "support.hpp"
#include "sync/families.hpp"

namespace sync_test {
namespace {

using namespace settings_sync;

class Pass : public ::testing::Test {
 protected:
  FakeService service;
  int64_t now = 5000;  // this computer's clock, later than the service's by default
  WallClock clock = [this] { return now; };

  util::Result<PassResult> run(Computer& pc, std::vector<std::string>* replaced = nullptr) {
    return sync_settings(*pc.db, service, "desk", clock, replaced);
  }
  std::vector<std::string> pushed_families() const {
    std::vector<std::string> out;
    for (const auto& p : service.pushes) out.push_back(p.family);
    return out;
  }
};

// Already in exported form, sorted by name regardless of case, so a computer that takes it exports
// the same text again.
const std::string kTagsA =
    R"([{"name":"Alpha","color":2,"id":""},{"name":"beta","color":5,"id":""}])";

TEST_F(Pass, DefaultsPushNothingAndAChangeGoesOutWithBaseZero) {
  Computer pc;
  auto first = run(pc);
  ASSERT_TRUE(first.ok()) << first.error().full();
  EXPECT_TRUE(first->updated.empty());
  EXPECT_TRUE(service.pushes.empty());
  // The hash of the defaults is recorded though nothing is sent, which gives the next pass
  // something to tell the changed tags by. There is no revision until the service has given one,
  // hence the base of 0 in the push below.
  for (auto family : kFamilies) {
    EXPECT_EQ(pc.get(state_key("sync_hash", family)), sha256_hex(default_text(family))) << family;
    EXPECT_EQ(pc.get(state_key("sync_rev", family)), std::nullopt) << family;
  }

  pc.set("tags", kTagsA);
  ASSERT_TRUE(run(pc).ok());
  ASSERT_EQ(service.pushes.size(), 1u);
  EXPECT_EQ(service.pushes[0].family, "tags");
  EXPECT_EQ(service.pushes[0].base, 0);
  EXPECT_EQ(service.pushes[0].device, "desk");
  EXPECT_EQ(service.pushes[0].value, *export_family(*pc.db, "tags"));
  EXPECT_EQ(pc.get("sync_rev:tags"), "1");
  EXPECT_EQ(pc.get("sync_dirty_at:tags"), "");

  // Nothing changed since: nothing is sent.
  ASSERT_TRUE(run(pc).ok());
  EXPECT_EQ(service.pushes.size(), 1u);
}

TEST_F(Pass, ASecondComputerWithDefaultsTakesTheRemoteValues) {
  Computer a, b;
  a.set("tags", kTagsA);
  a.set("views", R"([{"id":"v1","name":"Wide","layout":"[1]"}])");
  ASSERT_TRUE(run(a).ok());
  ASSERT_EQ(pushed_families(), (std::vector<std::string>{"tags", "views"}));

  // b still has the defaults, so there is nothing of its own to merge: the remote text replaces
  // them, and the defaults become the backup.
  auto joined = run(b);
  ASSERT_TRUE(joined.ok()) << joined.error().full();
  EXPECT_EQ(joined->updated, (std::vector<std::string>{"tags", "views"}));
  EXPECT_EQ(export_family(*b.db, "tags"), export_family(*a.db, "tags"));
  EXPECT_EQ(b.get("sync_backup:tags"), default_text("tags"));
  EXPECT_EQ(b.get("sync_rev:tags"), "1");
  EXPECT_EQ(service.pushes.size(), 2u);  // the re-export equals the remote text
}

TEST_F(Pass, ARemoteTextNotInExportedFormIsPushedBackOnce) {
  // Revision 4, changed at 900, with zed before Ann. Once taken, the tags export with Ann first,
  // which differs from the remote text, so the sorted form is pushed on base 4 and becomes
  // revision 5. The next pass finds nothing left to send.
  service.items["tags"] = {R"([{"name":"zed","color":1,"id":""},{"name":"Ann","color":2,"id":""}])",
                           4, 900};
  Computer b;
  auto r = run(b);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->updated, std::vector<std::string>{"tags"});
  ASSERT_EQ(service.pushes.size(), 1u);
  EXPECT_EQ(service.pushes[0].base, 4);
  EXPECT_EQ(service.pushes[0].value,
            R"([{"name":"Ann","color":2,"id":""},{"name":"zed","color":1,"id":""}])");
  EXPECT_EQ(b.get("sync_rev:tags"), "5");
  ASSERT_TRUE(run(b).ok());
  EXPECT_EQ(service.pushes.size(), 1u);
}

TEST_F(Pass, FirstSyncMergesEachFamily) {
  // A computer with settings of its own and no earlier pass gets both lists merged, and the remote
  // entry wins over its local duplicate. Tags and views match by name regardless of case, so ALPHA
  // with colour 9 gives way to Alpha with 2. "Unread here" is dropped because its query is the
  // same as that of "Unread". "Mine" and "Tall" are new but their ids are taken, so they get the
  // next free ones, sf3 and v2.
  struct Case {
    std::string family, local, remote, merged;
  } cases[] = {
      {"tags", R"([{"name":"ALPHA","color":9,"id":""},{"name":"Mine","color":1,"id":""}])", kTagsA,
       R"([{"name":"Alpha","color":2,"id":""},{"name":"beta","color":5,"id":""},)"
       R"({"name":"Mine","color":1,"id":""}])"},
      {"smart_folders",
       R"([{"id":"sf1","name":"Unread here","query":"is:unread"},{"id":"sf2","name":"Mine","query":"from:me"}])",
       R"([{"id":"sf1","name":"Unread","query":"is:unread"},{"id":"sf2","name":"Big","query":"larger:1M"}])",
       R"([{"id":"sf1","name":"Unread","query":"is:unread"},{"id":"sf2","name":"Big","query":"larger:1M"},)"
       R"({"id":"sf3","name":"Mine","query":"from:me"}])"},
      {"views",
       R"([{"id":"v1","name":"WIDE","layout":"[2]"},{"id":"v1","name":"Tall","layout":"[3]"}])",
       R"([{"id":"v1","name":"wide","layout":"[1]"}])",
       R"([{"id":"v1","name":"wide","layout":"[1]"},{"id":"v2","name":"Tall","layout":"[3]"}])"},
  };
  for (const auto& c : cases) {
    FakeService fresh;
    fresh.items[c.family] = {c.remote, 3, 900};
    Computer pc;
    pc.set(c.family, c.local);
    auto r = sync_settings(*pc.db, fresh, "desk", clock);
    ASSERT_TRUE(r.ok()) << c.family << ": " << r.error().full();
    EXPECT_EQ(r->updated, std::vector<std::string>{c.family});
    EXPECT_EQ(export_family(*pc.db, c.family), c.merged) << c.family;
    EXPECT_EQ(pc.get(state_key("sync_backup", c.family)), c.local);
    ASSERT_EQ(fresh.pushes.size(), 1u) << c.family;
    EXPECT_EQ(fresh.pushes[0].base, 3);
    EXPECT_EQ(fresh.pushes[0].value, c.merged);
  }
}

TEST_F(Pass, MergedRulesGetFreeIdsAndDuplicatesAreDropped) {
  settings::Rule remote1, local_same, local_clash;
  remote1.id = "r1";
  remote1.name = "news";
  remote1.query = "from:news";
  local_same = remote1;
  local_same.id = "r7";
  local_same.enabled = false;  // not compared
  local_clash.id = "r1";
  local_clash.name = "boss";
  local_clash.query = "from:boss";
  service.items["rules"] = {util::json::to_json(std::vector<settings::Rule>{remote1}), 2, 900};
  Computer pc;
  // local_same differs from the remote rule only in its id and in being off, so it is dropped.
  // local_clash is another rule under a taken id, so it is kept and r1 becomes r2.
  ASSERT_TRUE(rules::save_rules(*pc.db, {local_same, local_clash}).ok());
  ASSERT_TRUE(run(pc).ok());
  auto saved = rules::load_rules(*pc.db);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].id, "r1");
  EXPECT_EQ(saved[0].name, "news");
  EXPECT_EQ(saved[1].id, "r2");
  EXPECT_EQ(saved[1].name, "boss");
}

TEST_F(Pass, MergedAutoLabelsCombineEnabledAndSince) {
  // The merged setting is on if either side is on. since takes the earlier of the two times, with
  // 0 counting as not set: 40 and 30 give 30, but 0 and 50 give 50.
  struct Case {
    bool local_on, remote_on;
    int64_t local_since, remote_since;
    bool on;
    int64_t since;
  } cases[] = {
      {true, false, 0, 50, true, 50},
      {false, false, 40, 0, false, 40},
      {false, true, 40, 30, true, 30},
      {false, false, 20, 30, false, 20},
  };
  for (const auto& c : cases) {
    settings::AutoLabelConfig local, remote;
    local.enabled = c.local_on;
    local.since = c.local_since;
    remote.enabled = c.remote_on;
    remote.since = c.remote_since;
    remote.labels.resize(2);
    const std::string merged =
        merge_family("auto_labels", util::json::to_json(local), util::json::to_json(remote));
    auto back = settings::read_record<settings::AutoLabelConfig>(merged);
    ASSERT_TRUE(back.ok()) << merged;
    EXPECT_EQ(back->enabled, c.on);
    EXPECT_EQ(back->since, c.since);
    // The remote two are local ones by name: no label twice.
    EXPECT_EQ(back->labels.size(), local.labels.size());
  }
}

TEST_F(Pass, AConflictWritesNoStateAndTheYoungerSideWinsNextTime) {
  Computer pc;
  pc.set("tags", kTagsA);
  ASSERT_TRUE(run(pc).ok());  // rev 1
  pc.set("tags", R"([{"name":"Local","color":1,"id":""}])");
  // The service turns the next push of the tags down as a conflict. The pass still succeeds, but
  // the revision stays 1 and the change keeps its time, 5000, to be weighed against the remote one
  // later.
  service.conflict_family = "tags";
  ASSERT_TRUE(run(pc).ok());
  EXPECT_EQ(pc.get("sync_rev:tags"), "1");
  EXPECT_EQ(pc.get("sync_dirty_at:tags"), "5000");

  // Meanwhile another computer pushed; its change is older than ours.
  service.items["tags"] = {R"([{"name":"Other","color":1,"id":""}])", 2, 4000};
  ASSERT_TRUE(run(pc).ok());
  EXPECT_EQ(service.pushes.back().base, 2);
  EXPECT_EQ(export_family(*pc.db, "tags"), R"([{"name":"Local","color":1,"id":""}])");

  // A younger remote change is taken.
  pc.set("tags", R"([{"name":"Again","color":1,"id":""}])");
  ASSERT_TRUE(run(pc).ok());  // dirty at 5000
  service.items["tags"] = {R"([{"name":"Newer","color":1,"id":""}])", 9, 6000};
  pc.set("tags", R"([{"name":"Again2","color":1,"id":""}])");
  // Again2 is marked with the clock's 5000, before the remote 6000, so it loses: the remote text
  // is taken whole, not merged as on a first pass.
  auto r = run(pc);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->updated, std::vector<std::string>{"tags"});
  EXPECT_EQ(export_family(*pc.db, "tags"), R"([{"name":"Newer","color":1,"id":""}])");
  EXPECT_EQ(pc.get("sync_rev:tags"), "9");
}

TEST_F(Pass, AVanishedRemoteEntryIsPushedAgainWithBaseZero) {
  Computer pc;
  pc.set("views", R"([{"id":"v1","name":"Wide","layout":"[1]"}])");
  ASSERT_TRUE(run(pc).ok());
  // The computer is left with a hash that matches its views and with revision 1 of an entry that
  // is gone. Going by these alone, the pass would send nothing.
  service.items.clear();
  service.pushes.clear();
  ASSERT_TRUE(run(pc).ok());
  ASSERT_EQ(pushed_families(), std::vector<std::string>{"views"});
  EXPECT_EQ(service.pushes[0].base, 0);
}

TEST_F(Pass, APullFailureChangesNothing) {
  Computer pc;
  pc.set("tags", kTagsA);
  service.fail_pull = true;
  auto r = run(pc);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "team service: HTTP 503 Service Unavailable");
  // The changed tags aren't even marked as dirty: the pull comes before any of this state is
  // written.
  EXPECT_EQ(pc.get("sync_hash:tags"), std::nullopt);
  EXPECT_EQ(pc.get("sync_dirty_at:tags"), std::nullopt);
}

TEST_F(Pass, AnUnreadableFamilyIsLeftAloneAndTheOthersGoOn) {
  Computer pc;
  pc.set("tags", "not json");
  pc.set("views", R"([{"id":"v1","name":"Wide","layout":"[1]"}])");
  // Two different failures. The local tags can't be read, so the remote ones aren't saved over
  // them. The remote rules can't be read, which makes the pass return an error, yet the views are
  // still pushed and their revision recorded.
  service.items["tags"] = {kTagsA, 3, 900};
  service.items["rules"] = {R"({"unknown":"form"})", 4, 900};
  std::vector<std::string> replaced;
  auto r = run(pc, &replaced);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Couldn't take the rules from your other computer.");
  EXPECT_EQ(pc.get("tags"), "not json");  // nothing saved over it
  EXPECT_EQ(pc.get("sync_rev:tags"), std::nullopt);
  EXPECT_EQ(pc.get("sync_rev:rules"), std::nullopt);
  EXPECT_EQ(pushed_families(), std::vector<std::string>{"views"});
  EXPECT_EQ(pc.get("sync_rev:views"), "1");
  EXPECT_TRUE(replaced.empty());
}

// The store refuses to save the tags while `broken`, the way a full disk or
// a locked file would.
void break_tags_saving(Computer& pc, bool broken) {
  // The trigger refuses only the key 'tags'. Keys such as sync_rev:tags can still be written, so
  // when they are missing after a failed pass, it is because the pass didn't record them.
  const std::string sql =
      broken ? "CREATE TRIGGER no_tags BEFORE INSERT ON settings WHEN NEW.k = 'tags' "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
             : "DROP TRIGGER no_tags;";
  ASSERT_TRUE(pc.db->db().exec(sql).ok());
}

TEST_F(Pass, AFailedSaveIsTriedAgainNextPass) {
  Computer a, b;
  a.set("tags", kTagsA);
  ASSERT_TRUE(run(a).ok());

  // The first synchronisation's save fails: nothing is recorded.
  break_tags_saving(b, true);
  auto failed = run(b);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Couldn't take the tags from your other computer.");
  EXPECT_EQ(b.get("tags"), std::nullopt);
  // With the revision recorded but the tags not saved, the next pass would have no reason to take
  // them again.
  EXPECT_EQ(b.get("sync_rev:tags"), std::nullopt);
  EXPECT_EQ(b.get("sync_hash:tags"), std::nullopt);
  break_tags_saving(b, false);
  auto again = run(b);
  ASSERT_TRUE(again.ok()) << again.error().full();
  EXPECT_EQ(again->updated, std::vector<std::string>{"tags"});
  EXPECT_EQ(export_family(*b.db, "tags"), export_family(*a.db, "tags"));
  EXPECT_EQ(b.get("sync_rev:tags"), "1");

  // Later a pull's save fails: the old revision stays, so the next pass pulls.
  a.set("tags", R"([{"name":"Gamma","color":3,"id":""}])");
  ASSERT_TRUE(run(a).ok());
  const auto before = b.get("tags");
  // The old hash has to stay along with the old revision. The service is at 2 and b at 1, so the
  // next pass pulls again, and the matching hash keeps b's tags from looking like a local change.
  const auto hash = b.get("sync_hash:tags");
  break_tags_saving(b, true);
  ASSERT_FALSE(run(b).ok());
  EXPECT_EQ(b.get("tags"), before);
  EXPECT_EQ(b.get("sync_rev:tags"), "1");
  EXPECT_EQ(b.get("sync_hash:tags"), hash);
  break_tags_saving(b, false);
  again = run(b);
  ASSERT_TRUE(again.ok()) << again.error().full();
  EXPECT_EQ(again->updated, std::vector<std::string>{"tags"});
  EXPECT_EQ(export_family(*b.db, "tags"), export_family(*a.db, "tags"));
  EXPECT_EQ(b.get("sync_rev:tags"), "2");
}

}  // namespace
}  // namespace sync_test
