#include "ui/mod/list_loader.hpp"

#include <pthread.h>
#include <sqlite3.h>

#include <cstdio>
#include <exception>

#include "store/lists.hpp"
#include "store/store.hpp"

namespace ui::mod {

util::Result<std::unique_ptr<ListLoader>> ListLoader::start(std::string cache_path,
                                                            std::function<void()> wake) {
  TV_ASSIGN(auto db, store::open(cache_path));
  std::unique_ptr<ListLoader> loader(new ListLoader());
  auto [request_tx, request_rx] = util::make_channel<Request>();
  auto [result_tx, result_rx] = util::make_channel<Loaded>();
  loader->requests_ = std::move(request_tx);
  loader->results_ = std::move(result_rx);
  loader->db_.emplace(std::move(db));
  try {
    loader->thread_ =
        std::thread([&db = *loader->db_, requests = std::move(request_rx),
                     results = std::move(result_tx), wake = std::move(wake)]() mutable {
          pthread_setname_np(pthread_self(), "list loader");
          try {
            for (auto r = requests.recv(); r; r = requests.recv()) {
              // Only the newest request counts.
              for (auto newer = requests.try_recv(); newer.has_value(); newer = requests.try_recv())
                r = std::move(newer.value);
              auto listed = store::list_messages(db, r->source, r->unread_only, r->limit);
              if (!listed.ok() || requests.has_pending()) continue;  // cut short, or stale
              results.send(Loaded{r->load, std::move(listed).value()});
              if (wake) wake();
            }
          } catch (const std::exception& e) {
            std::fprintf(stderr, "list loader: stopped by an unexpected failure: %s\n", e.what());
          } catch (...) {
            std::fprintf(stderr, "list loader: stopped by an unexpected failure\n");
          }
        });
  } catch (const std::system_error& e) {
    return util::Error(e.what()).context("Couldn't start the list loader");
  }
  return loader;
}

ListLoader::~ListLoader() {
  requests_.reset();  // ends the thread's loop once its read is done...
  if (db_) sqlite3_interrupt(db_->db().handle());  // ...which this cuts short
  if (thread_.joinable()) thread_.join();
}

void ListLoader::request(Request r) {
  asked_ = r.load;
  answered_ = false;
  requests_.send(std::move(r));
  // A read still running answers an older request.
  sqlite3_interrupt(db_->db().handle());
}

std::optional<ListLoader::Loaded> ListLoader::take() {
  std::optional<Loaded> newest;
  for (auto r = results_.try_recv(); r.has_value(); r = results_.try_recv())
    newest = std::move(r.value);
  if (newest && newest->load == asked_) answered_ = true;
  return newest;
}

}  // namespace ui::mod
