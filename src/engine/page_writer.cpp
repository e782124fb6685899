#include "engine/page_writer.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "store/checkpointer.hpp"
#include "store/sqlite.hpp"
#include "util/channel.hpp"
#include "util/thread.hpp"

namespace engine {

namespace {

// A page and how it is stored: by the writer's own function where `store`
// is empty.
struct Item {
  Page page;
  std::shared_ptr<const StorePageFn> store;
};

}  // namespace

// The sync thread's ends of the two channels. Nothing else is shared: the
// writer thread owns its connection and the pages once they are sent.
struct PageWriter::Shared {
  util::Sender<std::optional<Item>> pages;  // nothing: no more pages
  util::Receiver<util::Status> outcomes;    // one per page, in order; closed when the writer ends
  // The pages once stored, freed here: their memory came from this thread's
  // allocations, and freeing it on the writer took a share of the writer's
  // CPU, much of it waiting for the allocator's lock this thread held.
  util::Receiver<std::vector<Item>> spent;
};

namespace {

// What a page holds in memory, near enough to bound the pages waiting.
size_t text_bytes(const std::string& text) { return sizeof(std::string) + text.size(); }

size_t page_bytes(const Page& page) {
  size_t bytes = sizeof(Page);
  for (const auto& m : page.headers) {
    bytes += sizeof(m) + m.id.size() + m.folder_id.size() + m.conversation_id.size() +
             m.subject.size() + m.from_name.size() + m.from_addr.size() + m.preview.size();
    for (const auto* list : {&m.to, &m.cc})
      for (const auto& r : *list) bytes += sizeof(r) + r.name.size() + r.address.size();
    for (const auto& c : m.categories) bytes += text_bytes(c);
  }
  for (const auto& id : page.removed) bytes += text_bytes(id);
  for (const auto& b : page.bodies) {
    bytes += sizeof(b) + b.message_id.size() + b.content.size() + b.text.size() +
             (b.preview ? b.preview->size() : 0);
    for (const auto& a : b.attachments)
      bytes +=
          sizeof(a) + a.id.size() + a.name.size() + a.content_type.size() + a.content_id.size();
  }
  return bytes;
}

// The outcome of storing a run of pages in one transaction: `stored` of them
// are committed (their announcements made), then the failure of the next,
// if any. A run that stopped for time leaves the pages after `stored` to
// the next transaction.
struct RunOutcome {
  size_t stored = 0;
  std::optional<util::Error> failure;
};

using Clock = std::chrono::steady_clock;

// Between two transactions the lock is left to a connection asking for it
// (the window applying a click): store::sql::let_others_write.
void let_others_write(const std::optional<Clock::time_point>& last_commit) {
  if (last_commit) store::sql::let_others_write(*last_commit);
}

// How long one transaction may hold the write lock, and what a commit may
// take, which the next run counts on: a run takes no further page once the
// pages so far, one more of the same and such a commit would go past four
// fifths of `most`; the fifth left is for a page or a commit slower than
// those before. Commits of like runs took from 6 to 26 ms late in a first
// sync of 100,000 messages, so the slowest of the last few counts, not the
// last.
struct HoldBudget {
  Clock::duration most;
  Clock::duration commit{};

  Clock::duration aim() const { return most - most / 5; }

  void committed(Clock::duration took) { commit = std::max(took, commit - commit / 8); }
};

// Stores pages from the front of `pages`, at most `count` of them and, with
// a budget, as many as fit it, in one transaction. On a failure nothing of
// the run stays: `stored` is 0, and `failed_at` names the page that failed,
// or with `commit_failed` the run's size when its commit did.
RunOutcome store_run(const store::Store& store, const StorePageFn& store_page,
                     std::vector<Item>& pages, size_t count, HoldBudget* budget, size_t& failed_at,
                     bool& commit_failed) {
  commit_failed = false;
  auto failed = [&](size_t at, util::Error e) {
    failed_at = at;
    return RunOutcome{0, std::move(e)};
  };
  auto tx = store::sql::Transaction::begin(store.db());
  if (!tx.ok()) return failed(0, tx.error());
  const Clock::time_point began = Clock::now();
  std::vector<AfterCommit> announce;
  announce.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto stored =
        pages[i].store ? (*pages[i].store)(store, pages[i].page) : store_page(store, pages[i].page);
    if (!stored.ok()) return failed(i, stored.error());  // the transaction rolls back
    announce.push_back(std::move(*stored));
    if (budget && i + 1 < count) {
      const Clock::duration held = Clock::now() - began;
      const Clock::duration next = held / static_cast<int64_t>(i + 1);
      if (held + next + budget->commit > budget->aim()) count = i + 1;
    }
  }
  const Clock::time_point committing = Clock::now();
  if (auto committed = tx->commit(); !committed.ok()) {
    commit_failed = true;
    return failed(count, committed.error());
  }
  if (budget) budget->committed(Clock::now() - committing);

  for (auto& after : announce)
    if (after) after();
  return RunOutcome{count, std::nullopt};
}

// Stores the waiting pages together, as many as the budget lets one
// transaction take; when that fails, the pages before the failing one are
// stored again on their own (they fitted once, so the budget isn't asked
// again), so a failure costs only what it would have cost page by page.
RunOutcome store_waiting(const store::Store& store, const StorePageFn& store_page,
                         std::vector<Item>& pages, HoldBudget& budget) {
  size_t failed_at = 0;
  bool commit_failed = false;
  RunOutcome together =
      store_run(store, store_page, pages, pages.size(), &budget, failed_at, commit_failed);
  if (!together.failure || pages.size() == 1) return together;
  size_t ignored = 0;
  bool ignored_commit = false;
  if (commit_failed) {
    // Page by page, up to the first that fails alone; the run's last page
    // is never tried again.
    RunOutcome outcome;
    for (size_t i = 0; i + 1 < failed_at; ++i) {
      std::vector<Item> one;
      one.push_back(std::move(pages[i]));
      RunOutcome alone = store_run(store, store_page, one, 1, nullptr, ignored, ignored_commit);
      pages[i] = std::move(one.front());
      if (alone.failure) {
        outcome.failure = std::move(alone.failure);
        return outcome;
      }
      ++outcome.stored;
    }
    outcome.failure = std::move(together.failure);  // the last page's commit
    return outcome;
  }
  RunOutcome outcome;
  outcome.failure = std::move(together.failure);
  if (failed_at == 0) return outcome;
  RunOutcome before =
      store_run(store, store_page, pages, failed_at, nullptr, ignored, ignored_commit);
  if (before.failure) return before;  // the earlier ones fail now on their own
  outcome.stored = before.stored;
  return outcome;
}

void write_pages(const std::string& cache_path, const StorePageFn& store_page, size_t most_together,
                 LogLimits log, Clock::duration most_held,
                 util::Receiver<std::optional<Item>>& pages,
                 const util::Sender<util::Status>& outcomes,
                 const util::Sender<std::vector<Item>>& spent) {
  std::optional<store::Store> store;
  std::optional<store::Checkpointer> checkpointer;
  std::optional<util::Error> failure;
  HoldBudget budget{most_held};
  std::vector<Item> waiting;  // in the order handed over; the front goes first
  bool ending = false;
  std::optional<Clock::time_point> last_commit;
  for (;;) {
    if (waiting.empty()) {
      if (ending) break;
      auto item = pages.recv();
      if (!item || !*item) break;
      waiting.push_back(std::move(**item));
    }
    while (!ending && waiting.size() < most_together) {
      auto more = pages.try_recv();
      if (!more.has_value()) break;
      if (!*more.value) {
        ending = true;
        break;
      }
      waiting.push_back(std::move(**more.value));
    }
    size_t stored = 0;
    size_t answered = waiting.size();
    if (!failure && !store) {
      auto opened = store::open(cache_path);
      if (opened.ok()) {
        store.emplace(std::move(*opened));
        checkpointer.emplace(cache_path, store->db(), log);
      } else {
        failure = opened.error();
      }
    }
    if (!failure) {
      let_others_write(last_commit);
      RunOutcome outcome = store_waiting(*store, store_page, waiting, budget);
      last_commit = Clock::now();
      stored = outcome.stored;
      failure = std::move(outcome.failure);
      checkpointer->after_commit();
      // Pages the run left for time wait for the next transaction.
      if (!failure) answered = stored;
    }
    // A page after the first failure is dropped and answers that failure.
    for (size_t i = 0; i < answered; ++i)
      outcomes.send(i < stored ? util::Status() : util::Status(*failure));
    std::vector<Item> done(std::make_move_iterator(waiting.begin()),
                           std::make_move_iterator(waiting.begin() + answered));
    waiting.erase(waiting.begin(), waiting.begin() + answered);
    spent.send(std::move(done));
  }
  // What the log still holds goes into the file now, so that no other
  // connection's next write pays for it.
  checkpointer.reset();
}

}  // namespace

PageWriter::PageWriter(std::string cache_path, StorePageFn store_page, size_t in_flight,
                       LogLimits log, size_t in_flight_bytes, std::chrono::milliseconds most_held)
    : cache_path_(std::move(cache_path)),
      store_page_(std::move(store_page)),
      in_flight_(in_flight < 1 ? 1 : in_flight),
      in_flight_bytes_(in_flight_bytes),
      log_(log),
      most_held_(most_held) {}

PageWriter::~PageWriter() {
  (void)finish();
  if (!shared_ || let_go_) return;
  // Closed once the writer has copied its log and let go of its connection.
  while (shared_->outcomes.recv()) {
  }
  drop_spent();
}

void PageWriter::drop_spent() {
  while (shared_->spent.try_recv().has_value()) {
  }
}

util::Status PageWriter::take_outcome() {
  auto outcome = shared_->outcomes.recv();
  drop_spent();
  if (!outcome) {
    // The writer ended without answering: nothing more will be stored.
    waiting_sizes_.clear();
    waiting_bytes_ = 0;
    if (!failure_) failure_ = util::Error("The cache writer stopped unexpectedly");
    return *failure_;
  }
  waiting_bytes_ -= waiting_sizes_.front();
  waiting_sizes_.pop_front();
  if (!outcome->ok() && !failure_) failure_ = outcome->error();
  if (failure_) return *failure_;
  return {};
}

util::Status PageWriter::hand_over(Page page) { return hand_over(std::move(page), nullptr); }

util::Status PageWriter::hand_over(Page page, std::shared_ptr<const StorePageFn> store) {
  if (failure_) return *failure_;
  if (finished_) return util::Error("The cache writer was already finished");
  if (!shared_) {
    auto [pages_tx, pages_rx] = util::make_channel<std::optional<Item>>();
    auto [outcomes_tx, outcomes_rx] = util::make_channel<util::Status>();
    auto [spent_tx, spent_rx] = util::make_channel<std::vector<Item>>();
    auto started = util::spawn_named(
        "cache writer", [path = cache_path_, store_page = store_page_,
                         most_together = std::min(in_flight_, kMostPagesTogether), log = log_,
                         most_held = most_held_, pages = std::move(pages_rx),
                         outcomes = std::move(outcomes_tx), spent = std::move(spent_tx)]() mutable {
          write_pages(path, store_page, most_together, log, most_held, pages, outcomes, spent);
        });
    if (!started.ok()) {
      failure_ = started.error();
      return *failure_;
    }
    shared_ = std::make_shared<Shared>(
        Shared{std::move(pages_tx), std::move(outcomes_rx), std::move(spent_rx)});
  }
  drop_spent();
  const size_t bytes = page_bytes(page);
  while (!waiting_sizes_.empty() &&
         (waiting_sizes_.size() >= in_flight_ || waiting_bytes_ + bytes > in_flight_bytes_))
    TV_TRY(take_outcome());
  if (!shared_->pages.send(std::optional<Item>(Item{std::move(page), std::move(store)}))) {
    if (!failure_) failure_ = util::Error("The cache writer stopped unexpectedly");
    return *failure_;
  }
  waiting_sizes_.push_back(bytes);
  waiting_bytes_ += bytes;
  return {};
}

util::Status PageWriter::flush() {
  if (!finished_ && shared_)
    while (!waiting_sizes_.empty()) (void)take_outcome();
  if (failure_) return *failure_;
  return {};
}

util::Status PageWriter::finish_and_let_go() {
  util::Status finished = finish();
  let_go_ = true;
  return finished;
}

util::Status PageWriter::finish() {
  if (!finished_ && shared_) {
    shared_->pages.send(std::nullopt);
    while (!waiting_sizes_.empty()) (void)take_outcome();
  }
  finished_ = true;
  if (failure_) return *failure_;
  return {};
}

}  // namespace engine
