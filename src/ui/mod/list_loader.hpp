// Reads a location's whole message list on a thread of its own, with its
// own connection to the cache, so a long list's first page is drawn at once
// and the rest comes a moment later without holding the window up. Only the
// newest request counts: one asked while another runs replaces it, and the
// running read is cut short.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/list_source.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace ui::mod {

// Changes whenever another connection committed since this one last asked.
std::optional<int64_t> data_version(const store::Store& db);

class ListLoader {
 public:
  struct Request {
    uint64_t load = 0;  // the list's load this answers
    model::ListSource source;
    bool unread_only = false;
    int64_t limit = 0;
    // The fingerprint of the list shown for this location: a read that
    // finds the same answers `unchanged` without the messages.
    std::optional<uint64_t> shown;
  };
  struct Loaded {
    uint64_t load = 0;
    std::vector<store::Message> messages;
    uint64_t fingerprint = 0;
    bool unchanged = false;
    bool failed = false;
  };

  // `wake` is called from the loader's thread when a list is ready.
  static util::Result<std::unique_ptr<ListLoader>> start(std::string cache_path,
                                                         std::function<void()> wake);
  ~ListLoader();
  ListLoader(const ListLoader&) = delete;
  ListLoader& operator=(const ListLoader&) = delete;

  void request(Request r);
  // The newest list read since the last call, if any.
  std::optional<Loaded> take();
  // Whether the newest request was for `load` and its list is still to come.
  bool awaits(uint64_t load) const { return asked_ == load && !answered_; }

 private:
  ListLoader() = default;

  util::Sender<Request> requests_;
  util::Receiver<Loaded> results_;
  // The thread's own connection, outliving it so a read can be cut short
  // from here whenever it runs.
  std::optional<store::Store> db_;
  std::thread thread_;
  uint64_t asked_ = 0;
  bool answered_ = false;
};

}  // namespace ui::mod
