#include "ui/mod/list_loader.hpp"

#include <pthread.h>
#include <sqlite3.h>

#include <cstdio>
#include <exception>

#include "store/lists.hpp"
#include "store/store.hpp"
#include "ui/mod/message_list.hpp"

namespace ui::mod {

std::optional<int64_t> data_version(const store::Store& db) {
  auto stmt = db.db().prepare("PRAGMA data_version");
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto version = stmt->int64(0);
  if (!version.ok()) return std::nullopt;
  return *version;
}

namespace {

// The last list read, so a refresh with no commit since reads nothing.
struct LastRead {
  model::ListSource source;
  bool unread_only = false;
  int64_t limit = 0;
  int64_t version = 0;
  uint64_t fingerprint = 0;
};

bool same_read(const LastRead& last, const ListLoader::Request& r) {
  return last.source == r.source && last.unread_only == r.unread_only && last.limit == r.limit;
}

}  // namespace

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
          std::optional<LastRead> last;
          auto answer = [&](Loaded loaded) {
            results.send(std::move(loaded));
            if (wake) wake();
          };
          try {
            for (auto r = requests.recv(); r; r = requests.recv()) {
              // Only the newest request counts.
              for (auto newer = requests.try_recv(); newer.has_value(); newer = requests.try_recv())
                r = std::move(newer.value);
              // Read before the list, so a commit during the read counts as one after it.
              const auto version = data_version(db);
              if (r->shown && last && version && last->version == *version &&
                  same_read(*last, *r) && last->fingerprint == *r->shown) {
                answer(Loaded{r->load, {}, *r->shown, true, false});
                continue;
              }
              last.reset();
              auto listed = store::list_messages(db, r->source, r->unread_only, r->limit);
              if (requests.has_pending()) continue;  // cut short, or stale
              // An interrupt meant for an older read can land on this one: a
              // failed read with nothing newer asked is tried once more, so a
              // refresh never settles on the list it was asked to replace.
              if (!listed.ok())
                listed = store::list_messages(db, r->source, r->unread_only, r->limit);
              if (requests.has_pending()) continue;
              if (!listed.ok()) {
                answer(Loaded{r->load, {}, 0, false, true});
                continue;
              }
              const uint64_t fingerprint = list_fingerprint(*listed);
              if (version)
                last = LastRead{r->source, r->unread_only, r->limit, *version, fingerprint};
              if (r->shown && *r->shown == fingerprint)
                answer(Loaded{r->load, {}, fingerprint, true, false});
              else
                answer(Loaded{r->load, std::move(listed).value(), fingerprint, false, false});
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
  // A read still running answers an older request. Cut it before asking, so
  // the interrupt can't land on the read of this request.
  sqlite3_interrupt(db_->db().handle());
  requests_.send(std::move(r));
}

std::optional<ListLoader::Loaded> ListLoader::take() {
  std::optional<Loaded> newest;
  for (auto r = results_.try_recv(); r.has_value(); r = results_.try_recv())
    newest = std::move(r.value);
  if (newest && newest->load == asked_) answered_ = true;
  return newest;
}

}  // namespace ui::mod
