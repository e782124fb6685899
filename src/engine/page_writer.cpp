#include "engine/page_writer.hpp"

#include <utility>

#include "util/channel.hpp"
#include "util/thread.hpp"

namespace engine {

// The sync thread's ends of the two channels. Nothing else is shared: the
// writer thread owns its connection and the pages once they are sent.
struct PageWriter::Shared {
  util::Sender<std::optional<Page>> pages;  // nothing: no more pages
  util::Receiver<util::Status> outcomes;    // one per page, in order; closed when the writer ends
};

namespace {

void write_pages(const std::string& cache_path, const StorePageFn& store_page,
                 util::Receiver<std::optional<Page>>& pages,
                 const util::Sender<util::Status>& outcomes) {
  std::optional<store::Store> store;
  bool failed = false;
  while (auto item = pages.recv()) {
    if (!*item) return;
    util::Status outcome;
    if (!failed) {
      if (!store) {
        auto opened = store::open(cache_path);
        if (opened.ok())
          store.emplace(std::move(*opened));
        else
          outcome = opened.error();
      }
      if (store) outcome = store_page(*store, std::move(**item));
      failed = !outcome.ok();
    }
    outcomes.send(std::move(outcome));
  }
}

}  // namespace

PageWriter::PageWriter(std::string cache_path, StorePageFn store_page, size_t in_flight)
    : cache_path_(std::move(cache_path)),
      store_page_(std::move(store_page)),
      in_flight_(in_flight < 1 ? 1 : in_flight) {}

PageWriter::~PageWriter() { (void)finish(); }

util::Status PageWriter::take_outcome() {
  auto outcome = shared_->outcomes.recv();
  if (!outcome) {
    // The writer ended without answering: nothing more will be stored.
    waiting_ = 0;
    if (!failure_) failure_ = util::Error("The cache writer stopped unexpectedly");
    return *failure_;
  }
  --waiting_;
  if (!outcome->ok() && !failure_) failure_ = outcome->error();
  if (failure_) return *failure_;
  return {};
}

util::Status PageWriter::hand_over(Page page) {
  if (failure_) return *failure_;
  if (finished_) return util::Error("The cache writer was already finished");
  if (!shared_) {
    auto [pages_tx, pages_rx] = util::make_channel<std::optional<Page>>();
    auto [outcomes_tx, outcomes_rx] = util::make_channel<util::Status>();
    auto started = util::spawn_named(
        "cache writer", [path = cache_path_, store_page = store_page_, pages = std::move(pages_rx),
                         outcomes = std::move(outcomes_tx)]() mutable {
          write_pages(path, store_page, pages, outcomes);
        });
    if (!started.ok()) {
      failure_ = started.error();
      return *failure_;
    }
    shared_ = std::make_shared<Shared>(Shared{std::move(pages_tx), std::move(outcomes_rx)});
  }
  while (waiting_ >= in_flight_) TV_TRY(take_outcome());
  if (!shared_->pages.send(std::optional<Page>(std::move(page)))) {
    if (!failure_) failure_ = util::Error("The cache writer stopped unexpectedly");
    return *failure_;
  }
  ++waiting_;
  return {};
}

util::Status PageWriter::finish() {
  if (!finished_ && shared_) {
    shared_->pages.send(std::nullopt);
    while (waiting_ > 0) (void)take_outcome();
    // Closed once the writer has let go of its connection.
    while (shared_->outcomes.recv()) {
    }
  }
  finished_ = true;
  if (failure_) return *failure_;
  return {};
}

}  // namespace engine
