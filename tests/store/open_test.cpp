/*
 * Checks how a cache file is created, opened again, completed and closed, along with the small
 * pieces beneath the message functions: settings, column text, typed getters, the statement cache
 * and cascading deletes. Tests of reopening change the file through the open store, close it by
 * resetting store_, open the same path and usually put the result back, so that the fixture's
 * helpers work on the new connection. The schema stamp in user_version steers this: with a
 * matching stamp an open checks nothing, so a test that takes something out of the schema sets
 * another stamp to have it restored. Tests of concurrency open a connection for each thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "store/folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Lists tables and indexes in the order of their rows in sqlite_master. SQLite's own objects and
// the helper tables FTS5 makes for msg_fts are left out; msg_fts itself stays in, as the pattern
// needs more text after its name.
std::vector<std::pair<std::string, std::string>> schema_objects(const Store& s) {
  auto stmt = s.db().prepare(
      "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE "
      "'msg_fts_%' "
      "ORDER BY rowid");
  std::vector<std::pair<std::string, std::string>> out;
  while (true) {
    auto row = stmt->step();
    // A failed step ends the list just as the last row does, so an error shows up as missing
    // entries in the caller's comparison.
    if (!row.ok() || !*row) break;
    out.emplace_back(*stmt->text(0), *stmt->text(1));
  }
  return out;
}

TEST_F(StoreTest, NewFileHoldsEveryTableIndexAndTheFullTextTable) {
  using P = std::pair<std::string, std::string>;
  // The order counts here: a new table or index has to be entered at the place where it is
  // created.
  EXPECT_THAT(
      schema_objects(db()),
      ElementsAre(P{"table", "settings"}, P{"table", "mailboxes"}, P{"table", "folders"},
                  P{"index", "folders_mb"}, P{"table", "messages"}, P{"index", "messages_folder"},
                  P{"index", "messages_mb"}, P{"index", "messages_flag"},
                  P{"index", "messages_conv"}, P{"index", "messages_received"},
                  P{"index", "messages_rid_order"}, P{"index", "messages_unread"},
                  P{"index", "messages_unread_categories"}, P{"table", "bodies"},
                  P{"table", "msg_fts"}, P{"table", "events"}, P{"index", "events_range"},
                  P{"table", "contacts"}, P{"table", "tasks"}, P{"table", "addr_book"},
                  P{"table", "pending_ops"}, P{"table", "autolabeled"}, P{"table", "bimi"},
                  P{"table", "snoozed"}, P{"table", "followups"}, P{"table", "ai_drafts"},
                  P{"table", "scheduled_sends"}, P{"table", "send_marks"},
                  P{"table", "moved_messages"}, P{"table", "replayed_messages"},
                  P{"table", "interim_states"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name='msg_fts' AND sql LIKE "
                  "'%unicode61 remove_diacritics 2%'"),
            1);
}

TEST_F(StoreTest, ConnectionSettingsApply) {
  // Write-ahead logging is a property of the file, while the three settings below belong to the
  // connection and have to be made at each open. In SQLite's terms, synchronous 1 is NORMAL, and a
  // negative cache size is in KiB, so -65536 means 64 MiB.
  auto mode = db().db().prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode->step().ok());
  EXPECT_EQ(*mode->text(0), "wal");
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count("PRAGMA synchronous"), 1);
  EXPECT_EQ(count("PRAGMA cache_size"), -65536);
}

// A connection meeting another's write lock waits for it (asking again
// every millisecond), and gives up once its time-out has passed.
TEST_F(StoreTest, AWriterWaitsForTheLockAnotherHoldsWithinItsTimeOut) {
  auto other = store::open(path());
  ASSERT_TRUE(other.ok());
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
  // leave nothing to collide with.
  ASSERT_TRUE(other->db().exec("BEGIN IMMEDIATE").ok());
  std::thread releases([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(other->db().exec("COMMIT").ok());
  });
  // Starts while the other connection still holds the lock, or just after its release 100 ms
  // later. Either way it must succeed, by waiting if need be.
  EXPECT_TRUE(db().db().exec("BEGIN IMMEDIATE").ok());
  releases.join();
  exec("COMMIT");

  ASSERT_TRUE(other->db().exec("BEGIN IMMEDIATE").ok());
  // Nobody releases the lock this time, so the shortened wait has to run out and the BEGIN fail.
  store_->db().poll_when_busy(50);
  EXPECT_FALSE(db().db().exec("BEGIN IMMEDIATE").ok());
  // The failed BEGIN must leave no transaction behind, so the connection can try again later.
  EXPECT_FALSE(db().db().in_transaction());
  ASSERT_TRUE(other->db().exec("COMMIT").ok());
}

// The full-text table merges 16 segments at a time, forced at 32, and holds
// 16 MB of terms before it writes a segment; a cache made before (with
// FTS5's own values, or the earlier merges of 8) gains them at its next
// open, and keeps its messages searchable.
TEST_F(StoreTest, FullTextMergeSettings) {
  // Counts how many of the three settings hold the wanted value in FTS5's own configuration table,
  // so 3 means all are in place. 16777216 is 16 * 1024 * 1024.
  auto settings = [&] {
    return count(
        "SELECT count(*) FROM msg_fts_config WHERE (k='automerge' AND v=16) OR "
        "(k='crisismerge' AND v=32) OR (k='hashsize' AND v=16777216)");
  };
  auto found = [&](const std::string& word) {
    return count("SELECT count(*) FROM msg_fts WHERE msg_fts MATCH '" + word + "'");
  };
  EXPECT_EQ(settings(), 3);
  const int64_t mb = add_mailbox("ann@example.com");
  // The first state has none of the three settings, so the count falls to 0. The second has
  // automerge at 8 and no hashsize, so just crisismerge still matches.
  for (const char* earlier : {"DELETE FROM msg_fts_config WHERE k IN ('automerge','crisismerge',"
                              "'hashsize')",
                              "INSERT INTO msg_fts(msg_fts, rank) VALUES('automerge', 8); "
                              "DELETE FROM msg_fts_config WHERE k='hashsize'"}) {
    SCOPED_TRACE(earlier);
    exec(earlier);
    // Without this the stamp would still match, and the next open would leave the settings as they
    // are.
    exec("PRAGMA user_version=0");  // as a cache made before
    EXPECT_LT(settings(), 3);
    // Taking the number from the message count keeps ids apart between rounds: the first stores m0
    // and m0x, the second m2 and m2x.
    const std::string id = "m" + std::to_string(count("SELECT count(*) FROM messages"));
    upsert({message(id, mb, "in", 100)});
    store_.reset();
    auto again = store::open(path());
    ASSERT_TRUE(again.ok()) << again.error().full();
    store_.emplace(std::move(*again));
    EXPECT_EQ(settings(), 3);
    EXPECT_EQ(found(id), 1);
    // Written after the reopening, to show that the index also takes new text under the changed
    // settings and not just keeps the old.
    upsert({message(id + "x", mb, "in", 200)});
    EXPECT_EQ(found(id + "x"), 1);
    // The rank of 1 asks FTS5 to compare the index with the content too, beyond checking its own
    // structure.
    exec("INSERT INTO msg_fts(msg_fts, rank) VALUES('integrity-check', 1)");
  }
}

TEST_F(StoreTest, ReopenKeepsRowsAndChangesNothing) {
  ASSERT_TRUE(set_setting(db(), "k", "v").ok());
  auto before = schema_objects(db());
  store_.reset();
  auto again = store::open(path());
  ASSERT_TRUE(again.ok()) << again.error().full();
  EXPECT_EQ(get_setting(*again, "k"), "v");
  // Compares the order as well as the names, so an object dropped and made again would show, since
  // it would move to the end.
  EXPECT_EQ(schema_objects(*again), before);
}

// The last connection to close folds the log into the file and deletes it,
// unless it is a short-lived reader's: that leaves the log as it is, and
// what it wrote reaches every later connection from there.
TEST_F(StoreTest, AShortLivedReaderLeavesTheLogItWroteInPlace) {
  const std::string log = path() + "-wal";
  // The log can't be judged while the fixture's own connection is open, so that is closed first.
  // Being a normal connection, it takes the log with it.
  store_.reset();
  EXPECT_FALSE(std::filesystem::exists(log));
  for (const bool short_lived : {true, false}) {
    {
      // The inner block closes the reader before the check below, and no other connection is open
      // then, so this close is the last one.
      auto reader = store::open(path(), short_lived ? kShortLivedReads : ReadSettings{});
      ASSERT_TRUE(reader.ok()) << reader.error().full();
      ASSERT_TRUE(set_setting(*reader, "written", short_lived ? "short" : "long").ok());
    }
    EXPECT_EQ(std::filesystem::exists(log), short_lived);
    // After the short-lived round the value has to be read from the log left behind. This normal
    // connection then folds the log in when it closes at the end of the round, so the next round
    // starts without one.
    auto again = store::open(path());
    ASSERT_TRUE(again.ok()) << again.error().full();
    EXPECT_EQ(get_setting(*again, "written"), short_lived ? "short" : "long");
  }
}

// An open that finds the whole schema in place skips creating it; a cache
// that lacks any one table or index (an older one, not stamped with this
// schema) still gains it.
TEST_F(StoreTest, ReopenCreatesWhatAnOlderCacheLacks) {
  const auto whole = schema_objects(db());
  for (const char* drop : {"DROP INDEX messages_unread_categories", "DROP INDEX events_range",
                           "DROP TABLE moved_messages", "DROP TABLE settings"}) {
    // Each round puts the dropped object back, so the next drop starts from a whole schema again.
    exec(drop);
    exec("PRAGMA user_version=0");
    store_.reset();
    auto again = store::open(path());
    ASSERT_TRUE(again.ok()) << again.error().full();
    store_.emplace(std::move(*again));
    // Only the number is compared: an object made again comes last in sqlite_master, so the order
    // differs from the first listing.
    EXPECT_EQ(schema_objects(db()).size(), whole.size()) << drop;
  }
}

// The open stamps the file with its schema, and an open that finds that
// stamp checks nothing more (a short-lived reader's open reads one header
// field); a file with any other stamp, 0 in an older cache, is checked and
// completed, and stamped again.
TEST_F(StoreTest, OnlyAFileNotStampedWithTheSchemaIsChecked) {
  const int64_t stamp = count("PRAGMA user_version");
  EXPECT_NE(stamp, 0);
  // Takes its argument by value and sorts the copy. Restored objects land at the end of the
  // listing, so unsorted lists would differ even if nothing were missing.
  const auto sorted = [](auto objects) {
    std::sort(objects.begin(), objects.end());
    return objects;
  };
  const auto whole = sorted(schema_objects(db()));
  // The old connection is closed before the new one opens, and the result goes back into store_,
  // which db(), exec and count rely on.
  const auto reopen = [&] {
    store_.reset();
    auto again = store::open(path());
    ASSERT_TRUE(again.ok()) << again.error().full();
    store_.emplace(std::move(*again));
  };
  exec("DROP INDEX events_range");
  exec("DELETE FROM msg_fts_config WHERE k='automerge'");
  reopen();
  // With the stamp untouched, the index and the setting removed above must stay missing, which is
  // the visible proof that the open skipped the check.
  EXPECT_EQ(schema_objects(db()).size(), whole.size() - 1);
  EXPECT_EQ(count("SELECT count(*) FROM msg_fts_config WHERE k='automerge'"), 0);
  // The second value differs from the true stamp in its lowest bit, so a test for 0 alone, or a
  // loose comparison, would not be enough.
  for (const int64_t other : {int64_t{0}, stamp ^ 1}) {
    SCOPED_TRACE(other);
    // IF EXISTS is needed because the index is already gone in the first round; in the second it
    // has been restored.
    exec("DROP INDEX IF EXISTS events_range");
    exec("DELETE FROM msg_fts_config WHERE k='automerge'");
    exec("PRAGMA user_version=" + std::to_string(other));
    reopen();
    EXPECT_EQ(sorted(schema_objects(db())), whole);
    EXPECT_EQ(count("SELECT count(*) FROM msg_fts_config WHERE k='automerge' AND v=16"), 1);
    EXPECT_EQ(count("PRAGMA user_version"), stamp);
  }
}

// Columns added later reach an older cache's table at its next open, even
// when several connections open it at once; its rows read with the default.
TEST_F(StoreTest, ReopenAddsTheColumnsAnOlderCacheLacks) {
  const int64_t mb = add_mailbox("ann@example.com");
  // The row is stored before the columns are removed, so it stands for a message written by a
  // cache that never had them.
  upsert({message("m1", mb, "in", 100)});
  // Works through the store's own list of added columns, so a column entered there later is
  // covered without a change here.
  for (const AddedColumn& c : added_columns())
    exec(std::string("ALTER TABLE ") + c.table + " DROP COLUMN " + c.name);
  exec("PRAGMA user_version=0");
  store_.reset();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Eight opens race to add the same columns. SQLite has no "add if missing" for columns and
  // refuses a duplicate, so a connection that loses the race must still end up with a good open.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (!store::open(path()).ok()) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto again = store::open(path());
  ASSERT_TRUE(again.ok()) << again.error().full();
  store_.emplace(std::move(*again));
  for (const AddedColumn& c : added_columns())
    EXPECT_EQ(count(std::string("SELECT count(*) FROM pragma_table_info('") + c.table +
                    "') WHERE name='" + c.name + "'"),
              1)
        << c.name;
  auto old_row = get_message(db(), "m1");
  ASSERT_TRUE(old_row.ok() && *old_row);
  EXPECT_FALSE((*old_row)->list_unsubscribe);
  EXPECT_FALSE((*old_row)->one_click_unsubscribe);
}

TEST_F(StoreTest, CacheFilesAreOwnerOnly) {
  // Something has to be written first so that the log and the shared-memory file exist beside the
  // database.
  ASSERT_TRUE(set_setting(db(), "k", "v").ok());
  for (const std::string& file : {path(), path() + "-wal", path() + "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    // The mask drops the file type bits and keeps the permissions: 0600 is read and write for the
    // owner and nothing for group and others. Messages also pass through the log, so it needs the
    // same mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

TEST(StoreOpen, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  std::string path = dir.file("absent/cache.db");
  auto opened = store::open(path);
  ASSERT_FALSE(opened.ok());
  // The outer message names the path asked for, and the chain of two holds the cause beneath it.
  EXPECT_EQ(opened.error().message(), "open " + path);
  EXPECT_EQ(opened.error().chain().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

TEST(StoreOpen, ManyConnectionsOpeningANewFileAtOnceAllSucceed) {
  // Each thread opens its own store; the first opens switch the new file to
  // WAL and create the schema while the others wait on the busy time-out.
  for (int round = 0; round < 5; ++round) {
    // A new folder in each round, so the threads again race to create the file instead of opening
    // a finished one.
    TempDir dir;
    const std::string path = dir.file("cache.db");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 12; ++i)
      threads.emplace_back([&] {
        auto s = store::open(path);
        // A successful open isn't enough: the connection must also be able to write while the
        // others are still opening.
        if (!s.ok() || !set_setting(*s, "k", "v").ok()) ++failures;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
  }
}

TEST(StoreOpen, PathWithNulFailsLikeAFailedOpen) {
  TempDir dir;
  // The NUL is added as a separate string because a literal would end there. Handed on as a C
  // string, this path would stop at "ca" and open a different file.
  std::string path = dir.file("ca") + std::string(1, '\0') + "che.db";
  auto opened = store::open(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(), "open " + path);
}

TEST(StoreOpen, FileNameBeginningFileIsAUri) {
  TempDir dir;
  // Read as a URI, the part from "?" on is a parameter and not part of the name, so the file made
  // must be called uri.db.
  auto opened = store::open("file:" + dir.file("uri.db") + "?cache=private");
  ASSERT_TRUE(opened.ok()) << opened.error().full();
  EXPECT_TRUE(std::filesystem::exists(dir.file("uri.db")));
}

TEST(StoreOpen, PathThatIsNotUtf8FailsLikeAFailedOpen) {
  TempDir dir;
  // The byte 0xff can't occur in UTF-8. The path must be refused before a file is created under
  // that name.
  std::string path = dir.file("cache-\xff.db");
  auto opened = store::open(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(), "open " + path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(StoreOpen, FileThatIsNotADatabaseFailsWithTheEnginesMessage) {
  TempDir dir;
  std::string path = dir.file("junk.db");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the open reads it.
  std::ofstream(path) << std::string(4096, 'x');
  auto opened = store::open(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error().message(), HasSubstr("not a database"));
}

TEST_F(StoreTest, SettingsGetAndSet) {
  EXPECT_EQ(get_setting(db(), "never"), std::nullopt);
  ASSERT_TRUE(set_setting(db(), "empty", "").ok());
  // An empty value is a setting of its own and must differ from one that was never set.
  EXPECT_EQ(get_setting(db(), "empty"), "");
  ASSERT_TRUE(set_setting(db(), "rules", "one").ok());
  ASSERT_TRUE(set_setting(db(), "rules", "two").ok());
  // Keys are told apart by case, so this adds a third row beside "empty" and "rules" instead of
  // overwriting the latter.
  ASSERT_TRUE(set_setting(db(), "Rules", "other").ok());
  EXPECT_EQ(get_setting(db(), "rules"), "two");
  EXPECT_EQ(get_setting(db(), "Rules"), "other");
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 3);
}

TEST_F(StoreTest, FailedSettingReadIsNoneButTheCheckedReadSaysSo) {
  // A blob isn't text, so the getter refuses it. get_setting turns that failure into "not set",
  // while the checked read keeps the error apart from a key that is absent.
  exec("INSERT INTO settings(k,v) VALUES('blob', X'00')");
  EXPECT_EQ(get_setting(db(), "blob"), std::nullopt);
  EXPECT_FALSE(get_setting_checked(db(), "blob").ok());
  auto absent = get_setting_checked(db(), "absent");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(*absent, std::nullopt);
}

TEST(StoreColumns, SplitCategories) {
  // The separator between names in the column is the byte 0x1f. The cases run both ways: empty
  // text means no names, and a trailing separator means an empty last name. Splitting keeps empty
  // names; it is reading a whole message that drops them.
  const std::string us(1, '\x1f');
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"Work", {"Work"}},
      {"Work" + us + "Home", {"Work", "Home"}},
      {"Work" + us, {"Work", ""}},
      {"a" + us + us + "b", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_categories(c.text), c.names) << c.text;
    EXPECT_EQ(join_categories(c.names), c.text);
  }
}

TEST(StoreColumns, ParseRecipients) {
  EXPECT_THAT(parse_recipients("[]"), IsEmpty());
  EXPECT_THAT(parse_recipients("not json"), IsEmpty());
  // One stray character after the array voids the whole list, including the valid recipient before
  // it, while the trailing blanks in the next case do no harm.
  EXPECT_THAT(parse_recipients(R"([{"name":"A","address":"a@x"}]x)"), IsEmpty());
  EXPECT_THAT(parse_recipients(R"([{"name":"A","address":"a@x"}]  )"),
              ElementsAre(model::Recipient{"A", "a@x"}));
  std::vector<model::Recipient> list{{"A", "a@x"}, {"", "b@y"}};
  EXPECT_EQ(recipients_json(list), R"([{"name":"A","address":"a@x"},{"name":"","address":"b@y"}])");
  EXPECT_EQ(recipients_json({}), "[]");
  // Writing and reading must agree, also for the recipient without a name.
  EXPECT_EQ(parse_recipients(recipients_json(list)), list);
}

TEST_F(StoreTest, CacheFileSizeCountsTheLogAndAMissingFileAsZero) {
  // The value is written to the log first, so the log has a size that the sum below can't do
  // without.
  ASSERT_TRUE(set_setting(db(), "k", std::string(10000, 'x')).ok());
  auto main_size = std::filesystem::file_size(path());
  auto wal_size = std::filesystem::file_size(path() + "-wal");
  EXPECT_EQ(cache_file_size(db()), main_size + wal_size);
  // A TRUNCATE checkpoint copies the log into the main file and cuts it to zero bytes, so the main
  // file alone makes up the total.
  ASSERT_TRUE(db().db().exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
  EXPECT_EQ(cache_file_size(db()), std::filesystem::file_size(path()));
  // The files are removed while the connection is still open, as POSIX allows. The size is looked
  // up by path, so both count as zero instead of raising an error.
  std::filesystem::remove(path());
  std::filesystem::remove(path() + "-wal");
  EXPECT_EQ(cache_file_size(db()), 0u);
}

TEST_F(StoreTest, GettersRefuseAValueOfTheWrongType) {
  // The columns have no declared type, so SQLite converts nothing: '7' stays text and 5 stays an
  // integer, as the checks below need.
  exec("CREATE TABLE odd(i, t)");
  exec("INSERT INTO odd VALUES(NULL, 5), ('7', 'x'), (3000000000, NULL)");
  auto stmt = db().db().prepare("SELECT i, t FROM odd ORDER BY rowid");
  ASSERT_TRUE(*stmt->step());
  EXPECT_FALSE(stmt->int64(0).ok());  // NULL is not 0
  EXPECT_FALSE(stmt->boolean(0).ok());
  EXPECT_FALSE(stmt->text(1).ok());  // an integer is not a text
  EXPECT_TRUE(stmt->optional_int64(0).ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_FALSE(stmt->int64(0).ok());  // text '7' is not an integer
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->int64(0), 3000000000);
  // 3,000,000,000 is above the 32-bit maximum of 2,147,483,647 and must be refused, not wrapped to
  // another number.
  EXPECT_FALSE(stmt->int32(0).ok());
  auto none = stmt->optional_text(1);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
}

TEST_F(StoreTest, StatementCacheKeepsWorkingPastItsSize) {
  // More distinct cached statements than the cache holds, the first reused last.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 40; ++i) {
      // By the second round the early statements have been pushed out and must be prepared again.
      // Each query returns its own number, so a statement handed out for the wrong text would be
      // noticed.
      auto stmt = db().db().cached("SELECT " + std::to_string(i));
      ASSERT_TRUE(stmt.ok());
      ASSERT_TRUE(*(*stmt)->step());
      EXPECT_EQ(*(*stmt)->int64(0), i);
    }
}

TEST_F(StoreTest, TwoConnectionsOnTwoThreadsWriteAtOnce) {
  int64_t mailbox = add_mailbox("a@example.com");
  ASSERT_TRUE(sync_folders(db(), mailbox, {Folder{"inbox", mailbox, {}, "Inbox", "inbox"}}).ok());
  constexpr int kBatches = 40;
  constexpr int kPerBatch = 25;
  auto writer = [&](const std::string& prefix, std::vector<std::string>& errors) {
    // Each thread opens its own connection to the same file, so the two meet at SQLite's write
    // lock and not inside a shared object.
    auto own = store::open(path());
    if (!own.ok()) {
      errors.push_back(own.error().full());
      return;
    }
    for (int b = 0; b < kBatches; ++b) {
      std::vector<Message> page;
      for (int i = 0; i < kPerBatch; ++i)
        page.push_back(
            message(prefix + std::to_string(b * kPerBatch + i), mailbox, "inbox", 1000 + i));
      // Each page holds ids unlike any other's: batch 2, for instance, covers 50 to 74 under the
      // writer's prefix. The final count can therefore show a lost page.
      auto st = upsert_messages(*own, page);
      if (!st.ok()) errors.push_back(st.error().full());
      auto st2 = set_setting(*own, prefix, std::to_string(b));
      if (!st2.ok()) errors.push_back(st2.error().full());
    }
  };
  std::vector<std::string> errors_a, errors_b;
  // std::thread copies its arguments, so std::ref is needed for the errors to reach these vectors.
  // Each thread has its own, read only after the joins, so no lock is needed.
  std::thread a(writer, "a-", std::ref(errors_a));
  std::thread b(writer, "b-", std::ref(errors_b));
  a.join();
  b.join();
  EXPECT_THAT(errors_a, IsEmpty());
  EXPECT_THAT(errors_b, IsEmpty());
  // 2 writers * 40 batches * 25 messages = 2,000 rows, and as many in the index.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2 * kBatches * kPerBatch);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 2 * kBatches * kPerBatch);
}

TEST_F(StoreTest, DeletingAMailboxRowCascadesToItsCachedData) {
  int64_t mb = add_mailbox("a@example.com");
  int64_t other = add_mailbox("b@example.com");
  exec("INSERT INTO folders(id,mailbox_id,name) VALUES('f1'," + std::to_string(mb) +
       ",'Inbox'),('f2'," + std::to_string(other) + ",'Inbox')");
  upsert({message("m1", mb, "f1", 1), message("m2", other, "f2", 1)});
  exec("INSERT INTO bodies VALUES('m1',0,'c','t','[]',1)");
  const std::string id = std::to_string(mb);
  seed_mailbox_rows(mb, "m1", "f1");
  exec("INSERT INTO autolabeled VALUES('m1','',1)");
  // A plain DELETE on the mailbox row, so whatever disappears below goes through foreign keys,
  // which work because the connection switches them on.
  exec("DELETE FROM mailboxes WHERE id=" + id);
  for (const char* table : {"folders", "messages", "events", "contacts", "tasks"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE mailbox_id=" + id), 0)
        << table;
  // The body has no mailbox column in the checks above; it goes in a second step, with its
  // message. The message of the other mailbox must stay.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  // The full-text entries are the caller's to remove (the index still finds
  // both rows); local state is not cached server data.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'subject'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM snoozed"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_ops"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM autolabeled"), 1);
}

}  // namespace
}  // namespace store::testing
