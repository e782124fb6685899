// Stores the pages of a folder sync on a thread of its own, so the backend
// fetches and parses the next page while the last one is written. Still one
// writer: the pages are stored one at a time, in the order handed over, each
// in its own transaction on the writer's own connection; whatever the store
// function announces, it announces after its page's commit. At most
// `in_flight` pages wait unstored: handing over one more waits for the
// oldest to be written, so a slow disk slows the fetch instead of filling
// memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace engine {

struct Page {
  std::vector<store::Message> headers;
  std::vector<std::string> removed;
  std::vector<store::MessageBody> bodies;
};

// Stores one page through the given connection; runs on the writer thread.
using StorePageFn = std::function<util::Status(const store::Store& store, Page page)>;

class PageWriter {
 public:
  // `cache_path` is opened by the writer at the first page, so a sync that
  // hands over nothing opens nothing.
  PageWriter(std::string cache_path, StorePageFn store_page, size_t in_flight = 2);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  // Waits for what was handed over, as finish() does.
  ~PageWriter();

  // Queues a page. Fails with the first failure of an earlier page (then
  // this page and every later one is dropped), so the sync stops there.
  util::Status hand_over(Page page);
  // Waits until every page handed over is stored (or dropped after a
  // failure); the first failure of any. The writer is done after it.
  util::Status finish();

 private:
  struct Shared;
  util::Status take_outcome();

  std::string cache_path_;
  StorePageFn store_page_;
  size_t in_flight_;
  std::shared_ptr<Shared> shared_;
  size_t waiting_ = 0;  // handed over, outcome not yet seen
  std::optional<util::Error> failure_;
  bool finished_ = false;
};

}  // namespace engine
