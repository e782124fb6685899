// Copies a writing connection's log into the cache file on a thread and a
// connection of its own, so the writer doesn't stop for the copying and its
// flushes to disk. Past `LogLimits::most` the writer waits for it to catch
// up, since a log that is written without pause is never fully copied
// otherwise and can't start over. At the end the log is copied whole and
// emptied where no other connection keeps it in use.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite.hpp"
#include "util/channel.hpp"

namespace store {

// When the log is copied: a checkpoint pass each time it grows by
// `checkpoint_every` bytes, and a wait for one past `most`. The wait copies
// what the last pass left and flushes twice: some 65 ms with passes every
// 8 MB, 30 ms every 2 MB. A first sync of 10,000 messages writes some 40 to
// 55 MB of log; at 64 MB it never waits, and its writer's CPU was about a
// fifth lower than at 32 MB, side by side.
struct LogLimits {
  uint64_t checkpoint_every = 2 << 20;
  uint64_t most = 64 << 20;
};

// How the writer tells the checkpointer its log grew.
enum class CommitsTold {
  ByCaller,  // after_commit() after each run of transactions
  ByHook,    // from the connection's commit hook, after every commit
};

// Where the checkpointer's thread or connection can't be had, the writer's
// connection checkpoints as SQLite does by itself. Lives no longer than
// `writer`; takes over its commit hook until finish().
class Checkpointer {
 public:
  Checkpointer(const std::string& cache_path, sql::Database& writer, LogLimits limits,
               CommitsTold told = CommitsTold::ByCaller);
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer() { finish(); }

  // After each run of transactions the writer committed (ByCaller).
  void after_commit();
  // The last pass, then the checkpointer's end: the log is in the file and,
  // unless another connection kept using it, empty. The writer's connection
  // checkpoints by itself from then on.
  void finish();

 private:
  struct Ask {
    bool answer = false;  // send back what the pass copied
    bool last = false;    // copy everything and empty the log
  };
  bool ask_and_wait(Ask ask);
  void checkpoint_by_itself();

  sql::Database& writer_;
  util::Sender<Ask> asks_;
  util::Receiver<int> answers_;
  int64_t every_ = 0, most_ = 0;
  int64_t frames_ = 0, asked_at_ = 0;
};

}  // namespace store
