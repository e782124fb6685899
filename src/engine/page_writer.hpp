// Stores the pages of a folder sync on a thread of its own, so the backend
// fetches and parses the next page while the last one is written. Still one
// writer: the pages are stored in the order handed over, on the writer's own
// connection. A mailbox pass keeps one writer for all its folders, each
// page handed over with its folder's way of storing it and each folder's
// token after its last page: a writer, a connection and a log copier per
// folder cost a first sync of nine folders some 300 ms of 1,350, most of it
// the sync waiting for the lock while each writer's last copy emptied the
// log. The pages waiting when the writer gets to them share one
// transaction: each commit rewrites every index page its rows touched, and
// where the rows land all over an index (conversations, dates out of order)
// that grew with the cache, from some 200 pages a commit to 600 by 10,000
// messages.
// A page's announcements run only after the commit that holds it. A failed
// page fails as it would alone: the pages before it in its transaction are
// stored again without it, so they stay stored, and none after it is. At
// most `in_flight` pages, and `in_flight_bytes` of them, wait unstored:
// handing over one more waits for the oldest to be written, so a slow disk
// slows the fetch instead of filling memory. A transaction holds at most
// `kMostPagesTogether` pages, fewer than the default `in_flight`, so the
// sync goes on fetching and parsing while the writer commits: with the two
// bounds equal, a full run of waiting pages held the sync thread until its
// commit, and the next transaction often held a single page. Runs of 32
// pages rather than 8 took about 5 % off the writer's time in a
// 100,000-message first sync. A page of bodies can be far larger than one
// of headers (a hundred bodies of up to 160 KB each): the bytes bound keeps
// what waits, and so the runs, to `kMostBytesInFlight`.
// A transaction holds the cache's write lock from its start to its commit,
// and the window applies a user's change on its own thread behind it. Runs
// of 32 pages held it for up to 170 ms late in a first sync of 100,000
// messages (Release build), as each page touches more of the grown
// indexes, and more on slower machines. So a run also stops taking pages
// once those stored so far, one more like them and a commit like the
// slowest of late would hold the lock past four fifths of `most_held`; the
// rest wait for the next transaction (at most some 90 ms then; one page is
// always stored, however long it takes). Between two transactions the lock
// is left free for a moment, and for as long as a connection of this
// process is seen waiting for it (up to 50 ms): with runs back to back, a
// waiting click was otherwise kept out for up to 0.7 s while no run held
// the lock for 0.1 s.
// The writer's log is copied into the cache file by a checkpointer on a
// connection and a thread of its own, so the writer doesn't stop for the
// copying and its flushes to disk; past `LogLimits::most` the writer waits
// for it to catch up, since a log that is written without pause is never
// fully copied otherwise and can't start over. At the end the log is copied
// whole and emptied, after finish(): every page is committed by then, and
// the copy (some 50 to 100 ms after a first sync) holds up only the writer's
// destruction, and other writers only for what a passive pass before it
// couldn't copy. After finish_and_let_go() not even the destruction waits:
// a mailbox pass is done once its last page is committed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "store/checkpointer.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace engine {

struct Page {
  std::vector<store::Message> headers;
  std::vector<std::string> removed;
  std::vector<store::MessageBody> bodies;
  PageKind kind = PageKind::Headers;
};

// What a page announces once it is committed; may be empty.
using AfterCommit = std::function<void()>;

// Stores one page through the given connection, inside the writer's open
// transaction (join it, don't nest: a savepoint makes SQLite copy every page
// the writes change); runs on the writer thread. Any effect beyond the cache
// belongs in what it returns: a page may be stored more than once when a
// later one in its transaction fails, from the same Page, so it may change
// the page only in ways that leave storing it again the same (no copy of a
// page is kept for that).
using StorePageFn = std::function<util::Result<AfterCommit>(const store::Store& store, Page& page)>;

using LogLimits = store::LogLimits;

class PageWriter {
 public:
  static constexpr size_t kMostPagesTogether = 32;
  static constexpr size_t kMostBytesInFlight = size_t(32) << 20;
  static constexpr std::chrono::milliseconds kMostHeld{100};

  // `cache_path` is opened by the writer at the first page, so a sync that
  // hands over nothing opens nothing.
  PageWriter(std::string cache_path, StorePageFn store_page, size_t in_flight = 48,
             LogLimits log = {}, size_t in_flight_bytes = kMostBytesInFlight,
             std::chrono::milliseconds most_held = kMostHeld);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  // Waits for what was handed over, as finish() does, and for the writer's
  // end: its log is then copied into the file and emptied.
  ~PageWriter();

  // Queues a page. Fails with the first failure of an earlier page (then
  // this page and every later one is dropped), so the sync stops there.
  util::Status hand_over(Page page);
  // The same, stored by `store` instead of the writer's own function: one
  // writer serves every folder of a pass, each page stored as its folder
  // stores it, all in the order handed over.
  util::Status hand_over(Page page, std::shared_ptr<const StorePageFn> store);
  // Waits until every page handed over so far is stored, the writer going
  // on; the first failure of any.
  util::Status flush();
  // Whether a page failed, so that nothing more is stored.
  bool failed() const { return failure_.has_value(); }
  // Waits until every page handed over is stored (or dropped after a
  // failure); the first failure of any. The writer stores nothing after it,
  // but may still be copying its log.
  util::Status finish();
  // finish(), and the writer's log left to be copied and emptied by the
  // writer alone, after it: its destruction then doesn't wait for that.
  util::Status finish_and_let_go();

 private:
  struct Shared;
  util::Status take_outcome();
  void drop_spent();

  std::string cache_path_;
  StorePageFn store_page_;
  size_t in_flight_;
  size_t in_flight_bytes_;
  LogLimits log_;
  std::chrono::milliseconds most_held_;
  std::shared_ptr<Shared> shared_;
  // The bytes of each page handed over whose outcome isn't yet seen, oldest
  // first.
  std::deque<size_t> waiting_sizes_;
  size_t waiting_bytes_ = 0;
  std::optional<util::Error> failure_;
  bool finished_ = false;
  bool let_go_ = false;
};

}  // namespace engine
