#include "store/checkpointer.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "util/thread.hpp"

namespace store {

namespace {

// Where the checkpointer can't do its work, the writer copies its log every
// 16 MB rather than SQLite's 4 MB: each copy ends with two flushes to disk.
constexpr int kPagesBetweenOwnCheckpoints = 4096;

// How long the last checkpoint waits for other connections' reads and
// writes to end before it leaves the log as it is (copied, not emptied).
constexpr int kLastCheckpointWaitMs = 200;

}  // namespace

Checkpointer::Checkpointer(const std::string& cache_path, sql::Database& writer, LogLimits limits,
                           CommitsTold told)
    : writer_(writer) {
  auto [asks_tx, asks_rx] = util::make_channel<Ask>();
  auto [answers_tx, answers_rx] = util::make_channel<int>();
  // A pass for each ask (asks that waited meanwhile share it), on a
  // connection of its own. A passive pass waits for no one and copies only
  // what is committed, so the writer goes on meanwhile. Answers the frames
  // copied, or -1 when it has no connection or the pass failed, so that the
  // writer checkpoints itself.
  auto started = util::spawn_named(
      "cache checkpointer",
      [path = cache_path, asks = std::move(asks_rx), answers = std::move(answers_tx)]() mutable {
        std::optional<sql::Database> db;
        // The flushes at the end of each pass are as durable as a checkpoint
        // of the writer's own connection would make them.
        if (auto opened = sql::Database::open(path);
            opened.ok() && opened->exec("PRAGMA busy_timeout=5000; PRAGMA synchronous=NORMAL").ok())
          db.emplace(std::move(*opened));
        for (auto ask = asks.recv(); ask; ask = asks.recv()) {
          for (auto more = asks.try_recv(); more.has_value(); more = asks.try_recv()) {
            ask->answer |= more.value->answer;
            ask->last |= more.value->last;
          }
          int copied = -1;
          if (db) {
            using Mode = sql::Database::Checkpoint;
            if (ask->last) {
              // A truncating pass keeps every writer out while it copies (a
              // window's click waited 100 to 200 ms for it after a first
              // sync); a passive one first leaves it little to copy.
              (void)db->checkpoint(Mode::Passive);
              db->set_busy_timeout(kLastCheckpointWaitMs);
            }
            // Another connection's checkpoint meanwhile copies for this one.
            if (auto pass = db->checkpoint(ask->last ? Mode::Truncate : Mode::Passive); pass.ok())
              copied = std::max(0, pass->copied);
          }
          if (ask->answer) answers.send(copied);
        }
      });
  if (!started.ok()) {
    checkpoint_by_itself();
    return;
  }
  asks_ = std::move(asks_tx);
  answers_ = std::move(answers_rx);
  int page_size = 4096;
  if (auto read = writer_.prepare("PRAGMA page_size"); read.ok() && read->step().ok())
    page_size = std::max(512, int(read->int64(0).value_or(4096)));
  every_ = std::max<int64_t>(1, int64_t(limits.checkpoint_every / uint64_t(page_size)));
  most_ = std::max<int64_t>(1, int64_t(limits.most / uint64_t(page_size)));
  writer_.on_commit([this, told](int frames) {
    frames_ = frames;
    if (told == CommitsTold::ByHook) after_commit();
  });
}

// A log written without pause is never copied whole by passes alongside, and
// it starts over from its beginning only when it is, at the writer's next
// transaction: so past the limit the writer holds still for one pass.
void Checkpointer::after_commit() {
  if (!asks_.valid()) return;
  if (frames_ < asked_at_) asked_at_ = 0;  // the log started over
  if (frames_ >= most_) {
    asked_at_ = frames_;
    if (!ask_and_wait(Ask{true, false})) checkpoint_by_itself();
  } else if (frames_ - asked_at_ >= every_) {
    asked_at_ = frames_;
    asks_.send(Ask{});
  }
}

void Checkpointer::finish() {
  if (!asks_.valid()) return;
  writer_.on_commit(nullptr);
  const bool done = ask_and_wait(Ask{true, true});
  asks_.reset();
  while (answers_.recv()) {
  }
  if (!done) (void)writer_.checkpoint(sql::Database::Checkpoint::Passive);
  // The hook taken off left the connection without SQLite's own copying.
  (void)writer_.exec("PRAGMA wal_autocheckpoint=1000");
}

bool Checkpointer::ask_and_wait(Ask ask) {
  if (!asks_.send(ask)) return false;
  auto copied = answers_.recv();
  return copied && *copied >= 0;
}

// May run inside the commit hook: the PRAGMA puts SQLite's own hook in its
// place, and the one running stays alive with the connection.
void Checkpointer::checkpoint_by_itself() {
  asks_.reset();
  (void)writer_.exec("PRAGMA wal_autocheckpoint=" + std::to_string(kPagesBetweenOwnCheckpoints));
  (void)writer_.checkpoint(sql::Database::Checkpoint::Passive);
}

}  // namespace store
