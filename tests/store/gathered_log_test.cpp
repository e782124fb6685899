// The cache's log writes are gathered before they reach the kernel. These
// tests watch the log from connections that write nothing and use SQLite's
// own file system, as another program would: every commit must be there
// whole the moment it returns, a rolled-back transaction must never surface,
// and a write the disk refuses must fail the commit. Others watch SQLite's
// own log writes, whose shape the layer reads, through a shim of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "store/gathered_log.hpp"
#include "store/sqlite.hpp"
#include "util/temp_dir.hpp"

namespace store::sql {
namespace {

// A file system over another that sees each write SQLite makes to a log:
// it notes them, or it joins a frame's header and page into one write, as
// a SQLite that wrote its frames whole would.
class Shim {
 public:
  enum class Mode { note, join };
  struct Write {
    sqlite3_int64 offset = 0;
    int amount = 0;
    uint32_t commit_size = 0;  // of a frame header: the database size after a commit
  };

  Shim(const char* name, sqlite3_vfs* parent, Mode mode) : parent_(parent), mode_(mode) {
    methods_ = make_methods();
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(kInner) + parent->szOsFile;
    vfs_.mxPathname = parent->mxPathname;
    vfs_.zName = name;
    vfs_.pAppData = this;
    vfs_.xOpen = open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int d) {
      return of(v)->parent_->xDelete(of(v)->parent_, n, d);
    };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* out) {
      return of(v)->parent_->xAccess(of(v)->parent_, n, f, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return of(v)->parent_->xFullPathname(of(v)->parent_, n, size, out);
    };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
      return of(v)->parent_->xRandomness(of(v)->parent_, n, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return of(v)->parent_->xSleep(of(v)->parent_, us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) {
      return of(v)->parent_->xCurrentTime(of(v)->parent_, out);
    };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
      return of(v)->parent_->xGetLastError(of(v)->parent_, n, out);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
      return of(v)->parent_->xCurrentTimeInt64(of(v)->parent_, out);
    };
    EXPECT_EQ(sqlite3_vfs_register(&vfs_, 0), SQLITE_OK);
  }
  ~Shim() { sqlite3_vfs_unregister(&vfs_); }
  Shim(const Shim&) = delete;
  Shim& operator=(const Shim&) = delete;

  const char* name() const { return vfs_.zName; }
  std::vector<Write> take() { return std::exchange(writes_, {}); }

 private:
  struct File {
    sqlite3_file base;
    Shim* shim = nullptr;
    sqlite3_file* inner = nullptr;
    bool log = false;
    std::string held;  // a frame header waiting for its page
    sqlite3_int64 held_at = 0;
  };
  static constexpr size_t kInner =
      (sizeof(File) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

  static Shim* of(sqlite3_vfs* v) { return static_cast<Shim*>(v->pAppData); }
  static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* in(sqlite3_file* f) { return of(f)->inner; }
  static const sqlite3_io_methods* m(sqlite3_file* f) { return of(f)->inner->pMethods; }

  static int send_held(File* f) {
    if (f->held.empty()) return SQLITE_OK;
    const std::string bytes = std::exchange(f->held, {});
    return f->inner->pMethods->xWrite(f->inner, bytes.data(), static_cast<int>(bytes.size()),
                                      f->held_at);
  }

  static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
    File* f = new (file) File();
    f->shim = of(v);
    f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kInner);
    f->inner->pMethods = nullptr;
    const int rc = f->shim->parent_->xOpen(f->shim->parent_, name, f->inner, flags, out);
    if (rc != SQLITE_OK) {
      if (f->inner->pMethods) f->inner->pMethods->xClose(f->inner);
      f->~File();
      file->pMethods = nullptr;
      return rc;
    }
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->pMethods = &f->shim->methods_;
    return SQLITE_OK;
  }

  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    File* f = of(file);
    if (!f->log) return m(file)->xWrite(in(file), data, amount, offset);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (f->shim->mode_ == Mode::note) {
      Write w{offset, amount, 0};
      if (amount == 24)
        w.commit_size = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 |
                        uint32_t(bytes[6]) << 8 | uint32_t(bytes[7]);
      f->shim->writes_.push_back(w);
      return m(file)->xWrite(in(file), data, amount, offset);
    }
    if (!f->held.empty() && offset == f->held_at + static_cast<sqlite3_int64>(f->held.size())) {
      f->held.append(reinterpret_cast<const char*>(data), static_cast<size_t>(amount));
      return send_held(f);
    }
    if (int rc = send_held(f); rc != SQLITE_OK) return rc;
    if (amount == 24) {
      f->held.assign(reinterpret_cast<const char*>(data), 24);
      f->held_at = offset;
      return SQLITE_OK;
    }
    return m(file)->xWrite(in(file), data, amount, offset);
  }

  static sqlite3_io_methods make_methods() {
    sqlite3_io_methods io{};
    io.iVersion = 3;
    io.xClose = [](sqlite3_file* file) {
      const int held = send_held(of(file));
      const int rc = m(file)->xClose(in(file));
      of(file)->~File();
      return held != SQLITE_OK ? held : rc;
    };
    io.xRead = [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
      if (int rc = send_held(of(file)); rc != SQLITE_OK) return rc;
      return m(file)->xRead(in(file), data, amount, offset);
    };
    io.xWrite = write;
    io.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
      if (int rc = send_held(of(file)); rc != SQLITE_OK) return rc;
      return m(file)->xTruncate(in(file), size);
    };
    io.xSync = [](sqlite3_file* file, int flags) {
      if (int rc = send_held(of(file)); rc != SQLITE_OK) return rc;
      return m(file)->xSync(in(file), flags);
    };
    io.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
      if (int rc = send_held(of(file)); rc != SQLITE_OK) return rc;
      return m(file)->xFileSize(in(file), size);
    };
    io.xLock = [](sqlite3_file* file, int level) { return m(file)->xLock(in(file), level); };
    io.xUnlock = [](sqlite3_file* file, int level) { return m(file)->xUnlock(in(file), level); };
    io.xCheckReservedLock = [](sqlite3_file* file, int* out) {
      return m(file)->xCheckReservedLock(in(file), out);
    };
    io.xFileControl = [](sqlite3_file* file, int op, void* arg) {
      return m(file)->xFileControl(in(file), op, arg);
    };
    io.xSectorSize = [](sqlite3_file* file) { return m(file)->xSectorSize(in(file)); };
    io.xDeviceCharacteristics = [](sqlite3_file* file) {
      return m(file)->xDeviceCharacteristics(in(file));
    };
    io.xShmMap = [](sqlite3_file* file, int page, int size, int extend, void volatile** out) {
      return m(file)->xShmMap(in(file), page, size, extend, out);
    };
    io.xShmLock = [](sqlite3_file* file, int offset, int n, int flags) {
      return m(file)->xShmLock(in(file), offset, n, flags);
    };
    io.xShmBarrier = [](sqlite3_file* file) { m(file)->xShmBarrier(in(file)); };
    io.xShmUnmap = [](sqlite3_file* file, int del) { return m(file)->xShmUnmap(in(file), del); };
    io.xFetch = [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
      return m(file)->xFetch(in(file), offset, amount, out);
    };
    io.xUnfetch = [](sqlite3_file* file, sqlite3_int64 offset, void* page) {
      return m(file)->xUnfetch(in(file), offset, page);
    };
    return io;
  }

  sqlite3_vfs* parent_;
  Mode mode_;
  sqlite3_io_methods methods_{};
  sqlite3_vfs vfs_{};
  std::vector<Write> writes_;
};

// A plain SQLite connection on the default file system, or on `vfs`.
class Outside {
 public:
  explicit Outside(const std::string& path, const char* vfs = nullptr) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, vfs), SQLITE_OK);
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
  void exec(const std::string& sql) { EXPECT_EQ(try_exec(sql), SQLITE_OK) << sqlite3_errmsg(db_); }
  int try_exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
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

// The layer tells where a transaction's frames end by the shape of SQLite's
// log writes: each frame appended as its 24-byte header, then its page right
// behind it, and of a transaction's frames only the last one's header
// carries the database size.
TEST_F(GatheredLogTest, SQLiteAppendsEachFrameAsItsHeaderThenItsPage) {
  Shim noted("tv-noted-log", sqlite3_vfs_find(nullptr), Shim::Mode::note);
  Outside writer(path(), noted.name());
  const int64_t page = writer.number("PRAGMA page_size");
  const struct {
    const char* name;
    int cache_pages;
    int rows;
  } cases[] = {{"held to its commit", 4000, 20}, {"spilled", 8, 300}, {"one page", 4000, 1}};
  int tx = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writer.exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=" + std::to_string(c.cache_pages));
    noted.take();
    writer.exec("BEGIN;" + rows_of(++tx, c.rows) + "COMMIT;");
    const auto writes = noted.take();
    ASSERT_FALSE(writes.empty());
    size_t i = writes[0].offset == 0 && writes[0].amount == 32 ? 1 : 0;  // a new log's header
    ASSERT_LT(i, writes.size());
    sqlite3_int64 end = writes[i].offset;
    int sized = 0, frames = 0;
    bool last_sized = false;
    for (; i < writes.size(); ++i) {
      const auto& w = writes[i];
      if (w.offset < end) continue;  // rewritten in place: a page again, or a checksum
      SCOPED_TRACE("frame " + std::to_string(frames));
      ASSERT_EQ(w.offset, end);
      ASSERT_EQ(w.amount, 24);
      ASSERT_LT(i + 1, writes.size());
      EXPECT_EQ(writes[i + 1].offset, end + 24);
      ASSERT_EQ(writes[i + 1].amount, page);
      last_sized = w.commit_size != 0;
      sized += last_sized ? 1 : 0;
      ++frames;
      end += 24 + page;
      ++i;
    }
    EXPECT_GE(frames, 1);
    EXPECT_EQ(sized, 1);
    EXPECT_TRUE(last_sized);
  }
}

// Were SQLite to write each frame whole, no commit frame would be seen
// and a transaction's frames would go out only as its commit is published,
// where a failure can't fail that commit: the next transaction fails
// instead of building on frames that never reached the disk.
TEST_F(GatheredLogTest, AWriteRefusedAsACommitIsPublishedFailsTheNextTransaction) {
  Shim joined("tv-joined-frames", sqlite3_vfs_find(gathered_log_vfs()), Shim::Mode::join);
  Outside writer(path(), joined.name());
  writer.exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=4000");
  Outside reader(path());
  writer.exec("BEGIN;" + rows_of(1, 20) + "COMMIT;");
  EXPECT_EQ(reader.number("SELECT count(*) FROM t"), 20);

  struct stat wal {};
  ASSERT_EQ(::stat((path() + "-wal").c_str(), &wal), 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = static_cast<rlim_t>(wal.st_size + (4 << 10));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Reported as a commit: the failure comes after SQLite's last word on it.
  (void)writer.try_exec("BEGIN;" + rows_of(2, 40) + "COMMIT;");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_NE(writer.try_exec("BEGIN;" + rows_of(3, 5) + "COMMIT;"), SQLITE_OK);
  (void)writer.try_exec("ROLLBACK;");
}

}  // namespace
}  // namespace store::sql
