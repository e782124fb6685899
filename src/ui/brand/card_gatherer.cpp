/*
 * Runs the card's reads on a thread between two channels: ask() sends a request in, the loop
 * gathers it and sends the record back, and take() collects it on the window's side. The store is
 * opened and used on that thread alone.
 */
#include <utility>

#include "ui/brand/card_data.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::brand {

namespace {

void gather_loop(util::Receiver<CardRequest> jobs, util::Sender<SenderCardData> done,
                 const std::string& cache_path, const std::function<void()>& repaint) {
  // A cache that can't be opened here reads as an empty one, as every failed
  // read of the card does.
  std::optional<store::Store> store;
  if (auto opened = store::open(cache_path); opened.ok()) store.emplace(std::move(opened).value());
  while (auto job = jobs.recv()) {
    // Empties the queue before gathering: with A, B and C waiting, only C is worked on, and A and
    // B get no record.
    for (auto newer = jobs.try_recv(); newer.has_value(); newer = jobs.try_recv())
      job = std::move(newer.value);
    SenderCardData data = store ? gather_card_data(*store, job->person, job->mailbox_ids, job->now)
                                : SenderCardData{job->person};
    data.generation = job->generation;
    // The record goes out before the wake, so a window repainted by it can find the record with
    // take().
    if (!done.send(std::move(data))) return;
    if (repaint) repaint();
  }
}

}  // namespace

std::unique_ptr<CardGatherer> CardGatherer::start(const std::string& cache_path,
                                                  std::function<void()> repaint) {
  auto [job_tx, job_rx] = util::make_channel<CardRequest>();
  auto [done_tx, done_rx] = util::make_channel<SenderCardData>();
  auto thread = util::start_named(
      "sender-card", [jobs = std::move(job_rx), done = std::move(done_tx), cache_path,
                      repaint = std::move(repaint)]() mutable {
        gather_loop(std::move(jobs), std::move(done), cache_path, repaint);
      });
  if (!thread.ok()) return nullptr;
  std::unique_ptr<CardGatherer> g(new CardGatherer);
  g->jobs_ = std::move(job_tx);
  g->done_ = std::move(done_rx);
  g->thread_ = std::move(thread).value();
  return g;
}

// The channel must be closed before the join, or the loop would wait in recv() and the join never
// return. The repaint callback can still run until the join is over, so what it uses must live
// that long.
CardGatherer::~CardGatherer() {
  jobs_.reset();  // the thread sees the channel closed once its gathering ends
  if (thread_.joinable()) thread_.join();
}

void CardGatherer::ask(CardRequest request) {
  // Noted before the request is moved into the channel, while its address can still be read.
  asked_.emplace(util::to_lower(request.person.address), request.generation);
  (void)jobs_.send(std::move(request));
}

bool CardGatherer::asked_for(std::string_view key, uint64_t generation) const {
  return asked_ && asked_->first == key && asked_->second == generation;
}

std::optional<SenderCardData> CardGatherer::take() {
  auto got = done_.try_recv();
  if (!got.has_value()) return std::nullopt;
  return std::move(got.value);
}

}  // namespace ui::brand
