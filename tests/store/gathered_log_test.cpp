// The cache's log writes are gathered before they reach the kernel. These
// tests watch the log from connections that write nothing and use SQLite's
// own file system, as another program would: every commit must be there
// whole the moment it returns, a rolled-back transaction must never surface,
// and a write the disk refuses must fail the commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "store/sqlite.hpp"
#include "util/temp_dir.hpp"

namespace store::sql {
namespace {

// A plain SQLite connection on the default file system.
class Outside {
 public:
  explicit Outside(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Outside() { sqlite3_close_v2(db_); }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  int64_t number(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    int64_t n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  }
  std::string text(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }
  void exec(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
  }

 private:
  sqlite3* db_ = nullptr;
};

class GatheredLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(path());
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db_.emplace(std::move(opened).value());
    // A cache of a few pages spills each larger transaction into the log
    // before its commit, so frames wait that aren't a commit's.
    must(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=8;"
        "CREATE TABLE t(id INTEGER PRIMARY KEY, tx INTEGER NOT NULL, v BLOB NOT NULL);"
        "CREATE INDEX t_tx ON t(tx);");
  }
  std::string path() const { return dir_.file("cache.db"); }
  void must(const std::string& sql) {
    auto st = db_->exec(sql);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }
  // One transaction of `rows` rows of 3 KB, numbered `tx`.
  static std::string rows_of(int tx, int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
           std::to_string(rows) + ") INSERT INTO t(tx, v) SELECT " + std::to_string(tx) +
           ", randomblob(3000) FROM n;";
  }

  util::TempDir dir_;
  std::optional<Database> db_;
};

TEST_F(GatheredLogTest, EveryCommitIsWholeForOthersAndRollbacksNeverShow) {
  Outside reader(path());
  Outside other_writer(path());
  int64_t committed_rows = 0;
  for (int tx = 1; tx <= 60; ++tx) {
    const int rows = 1 + (tx * 37) % 90;  // from one page to a spilled transaction
    const bool roll_back = tx % 7 == 0;
    must("BEGIN IMMEDIATE;" + rows_of(tx, rows) + (roll_back ? "ROLLBACK;" : "COMMIT;"));
    if (!roll_back) committed_rows += rows;
    if (tx % 5 == 0) {
      // Another writer right after: a rolled-back transaction's frames must
      // not land over its frames later.
      other_writer.exec("BEGIN IMMEDIATE;" + rows_of(-tx, 3) + "COMMIT;");
      committed_rows += 3;
    }
    if (tx % 11 == 0) {
      ASSERT_TRUE(db_->checkpoint(Database::Checkpoint::Passive).ok());
    }
    if (tx % 23 == 0) {
      ASSERT_TRUE(db_->checkpoint(Database::Checkpoint::Truncate).ok());
    }
    ASSERT_EQ(reader.number("SELECT count(*) FROM t"), committed_rows) << "after " << tx;
    ASSERT_EQ(reader.number("SELECT count(*) FROM t WHERE length(v) <> 3000"), 0);
  }
  EXPECT_EQ(reader.number("SELECT count(*) FROM t WHERE tx % 7 = 0 AND tx > 0"), 0);
  EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
  db_.reset();
  Outside reopened(path());
  EXPECT_EQ(reopened.number("SELECT count(*) FROM t"), committed_rows);
  EXPECT_EQ(reopened.text("PRAGMA integrity_check"), "ok");
}

TEST_F(GatheredLogTest, AWriteTheDiskRefusesFailsTheCommitAndLeavesTheRest) {
  // A transaction that spills its frames through the gathered writes before
  // its commit, and one whose frames all wait for its commit frame.
  const struct {
    const char* name;
    int cache_pages;
    int rows;
  } cases[] = {{"spilled", 8, 300}, {"held to its commit", 4000, 150}};
  int tx = 0;
  int64_t stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    must("PRAGMA cache_size=" + std::to_string(c.cache_pages) + ";");
    must("BEGIN;" + rows_of(++tx, 5) + "COMMIT;");
    stored += 5;
    struct stat wal {};
    struct stat main {};
    ASSERT_EQ(::stat((path() + "-wal").c_str(), &wal), 0);
    ASSERT_EQ(::stat(path().c_str(), &main), 0);

    // Files may grow no further than 64 KB past the larger of the two; the
    // next transaction's half megabyte or more of frames can't all go out.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = static_cast<rlim_t>(std::max(wal.st_size, main.st_size) + (64 << 10));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int refused_tx = ++tx;
    const auto refused = db_->exec("BEGIN;" + rows_of(refused_tx, c.rows) + "COMMIT;");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(refused.ok());
    (void)db_->exec("ROLLBACK;");
    Outside reader(path());
    EXPECT_EQ(reader.number("SELECT count(*) FROM t"), stored);
    EXPECT_EQ(reader.number(("SELECT count(*) FROM t WHERE tx = " + std::to_string(refused_tx))
                                .c_str()),
              0);
    EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
    // The connection writes on once the disk takes it.
    must("BEGIN;" + rows_of(++tx, c.rows) + "COMMIT;");
    stored += c.rows;
    EXPECT_EQ(reader.number("SELECT count(*) FROM t"), stored);
    EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
  }
}

}  // namespace
}  // namespace store::sql
