// A connection whose log is copied alongside at each of its commits, as the
// sync worker's is: the log stays near its limit however much is written,
// every commit is there for others, and the end leaves the log empty and
// SQLite's own copying back in place.
#include "store/checkpointer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "store/sqlite.hpp"
#include "util/temp_dir.hpp"

namespace store {
namespace {

uint64_t log_size(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path + "-wal", ec);
  return ec ? 0 : size;
}

TEST(CheckpointerTest, CopiedAtEachCommitTheLogStaysNearItsLimitAndEndsEmpty) {
  util::TempDir dir("checkpointer");
  const std::string path = dir.file("cache.db");
  auto writer = sql::Database::open(path);
  ASSERT_TRUE(writer.ok()) << writer.error().full();
  ASSERT_TRUE(writer
                  ->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE t(n INTEGER PRIMARY KEY, text TEXT)")
                  .ok());
  const LogLimits limits{64 << 10, 256 << 10};
  constexpr int kCommits = 400;  // some 3 MB of log, twelve times the limit
  uint64_t largest = 0;
  {
    Checkpointer copier(path, *writer, limits, CommitsTold::ByHook);
    auto insert = writer->prepare("INSERT INTO t(n, text) VALUES(?, ?)");
    ASSERT_TRUE(insert.ok()) << insert.error().full();
    for (int n = 0; n < kCommits; ++n) {
      insert->reset();
      const auto done = insert->execute(n, std::string(6000, char('a' + n % 26)));
      ASSERT_TRUE(done.ok()) << "commit " << n << ": " << done.error().full();
      largest = std::max(largest, log_size(path));
    }
    auto reader = sql::Database::open(path);
    ASSERT_TRUE(reader.ok()) << reader.error().full();
    auto count = reader->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count.ok() && count->step().ok());
    EXPECT_EQ(count->int64(0).value_or(-1), kCommits);
  }
  EXPECT_LT(largest, 4 * limits.most);
  EXPECT_EQ(log_size(path), 0u);
  auto own = writer->prepare("PRAGMA wal_autocheckpoint");
  ASSERT_TRUE(own.ok() && own->step().ok());
  EXPECT_EQ(own->int64(0).value_or(-1), 1000);
}

}  // namespace
}  // namespace store
