// The pictures of messages: their bytes, wherever they come from, kept in
// memory under a picture key and on disk in "image-cache", so a picture is
// downloaded once per computer.
//
// Three roads fill the picture map, all without the interface thread ever
// waiting on the network:
//   - web pictures ("http://", "https://"): three "img-N" workers take the
//     addresses from one job channel and answer on one result channel;
//   - inline attachments ("cid:"): the engine's fast worker fetches them and
//     the window hands its answer to store_fetched;
//   - "data:" pictures: decoded on the spot.
// The map and every state change belong to the interface thread; workers only
// read and write cache files. Whether a web picture may be fetched at all is
// the view's decision, taken before it asks.
//
// Keys: a web picture's address as written; "cid:{message id}:{attachment
// id}" for an inline attachment; the whole "data:" address. A cache file is
// named by the lower-case hex SHA-256 of its key.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/backend.hpp"
#include "engine/engine.hpp"
#include "engine/messages.hpp"
#include "model/message.hpp"
#include "util/channel.hpp"

namespace ui::images {

// A picture's bytes, shared by reference count and never copied on the way
// to the view (the engine's attachment answers are the same type).
using PictureBytes = std::shared_ptr<const engine::Bytes>;

// The most bytes a fetched or decoded-from-"data:" picture may hold.
inline constexpr size_t kMaxPictureBytes = 6'291'456;
inline constexpr const char* kUserAgent = "Mozilla/5.0 (Tamsivane mail client)";
inline constexpr const char* kCacheFolder = "image-cache";

struct PictureState {
  enum class Kind { Pending, Ready, Failed };
  Kind kind = Kind::Pending;
  PictureBytes bytes;  // set only when Ready

  bool ready() const { return kind == Kind::Ready; }
  bool failed() const { return kind == Kind::Failed; }
};

// A worker's answer: the key with its bytes, or null when it had none.
using PictureResult = std::pair<std::string, PictureBytes>;

struct FetchOptions {
  std::chrono::milliseconds timeout{15'000};  // the whole request
};

// Looks keys up without copying them: a "data:" key is the whole address,
// which a view hands over every frame.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// The web pictures' workers. They end with the last loader that holds them:
// a download under way is stopped and each worker is waited for, so no
// worker is left inside the network or crypto library while the process
// exits (OpenSSL frees its tables then, under any thread still using them).
class LoaderWorkers {
 public:
  // `wake` sends on the workers' job channel.
  explicit LoaderWorkers(util::Sender<std::string> wake) : wake_(std::move(wake)) {}
  LoaderWorkers(const LoaderWorkers&) = delete;
  LoaderWorkers& operator=(const LoaderWorkers&) = delete;
  ~LoaderWorkers();
  // Starts one more worker named `name`, running body(stop); false when the
  // thread can't be made.
  bool start(const std::string& name, std::function<void(const std::atomic<bool>& stop)> body);

 private:
  std::atomic<bool> stop_{false};
  util::Sender<std::string> wake_;
  std::vector<std::thread> threads_;
};

struct ImageLoader {
  std::shared_ptr<LoaderWorkers> workers;  // none for a loader never started
  util::Sender<std::string> jobs;
  util::Receiver<PictureResult> results;
  std::filesystem::path cache_dir;
  std::unordered_map<std::string, PictureState, KeyHash, std::equal_to<>> pictures;
};

// The cache file of a key inside the cache folder.
std::filesystem::path cache_file(const std::filesystem::path& cache_dir, std::string_view key);
// The whole cache file, or nothing when it can't be read.
PictureBytes read_cached(const std::filesystem::path& cache_dir, std::string_view key);
// Writes the file whole before it can be read (a temporary file, then a
// rename), so a crash never leaves a truncated picture to be served for ever.
// A failure is dropped: the picture is fetched again next time.
void write_cached(const std::filesystem::path& cache_dir, std::string_view key,
                  const engine::Bytes& bytes);

// Creates "image-cache" in the data folder and starts the three workers.
// `repaint` is called after every worker result.
ImageLoader start_loader(const std::filesystem::path& data_dir, engine::Repaint repaint,
                         FetchOptions options = {});

// "cid:{message id}:{attachment id}".
std::string attachment_key(std::string_view message_id, const model::Attachment& attachment);
// The state of an inline attachment's picture; a miss in memory and on disk
// asks the fast worker for its bytes.
PictureState request(ImageLoader& loader, std::string_view message_id,
                     const model::Attachment& attachment,
                     const util::Sender<engine::FastCommand>& fast);
// The state of a web picture; an address not seen before is queued once,
// and never again while it has an entry (a failed picture stays failed).
PictureState request_remote(ImageLoader& loader, std::string_view address);
// The state of a "data:" picture: standard Base64 after the first
// ";base64,", trimmed at both ends, padding required, nothing else inside.
PictureState request_data(ImageLoader& loader, std::string_view address);

// Moves every waiting worker result into the map; never blocks.
void drain_results(ImageLoader& loader);
// The engine's answer to an attachment fetch: cached and Ready with bytes,
// Failed without.
void store_fetched(ImageLoader& loader, const std::string& key, PictureBytes bytes);

// The attachment a "cid:" address of the message's HTML names. `position` is
// the picture's place among the document's "cid:" pictures, counted from 0;
// it decides only when no candidate has a content id at all.
std::optional<model::Attachment> find_inline_attachment(
    const std::vector<model::Attachment>& attachments, std::string_view address, size_t position);

// The body of each "img-N" worker: until the job channel has no sender left,
// or `stop` is set, answers each address from the cache, else from the web
// (2xx, a picture or unknown content type, at most kMaxPictureBytes, which
// is also where the download is cut off), else with nothing; then asks for
// a repaint. A download under way ends soon after `stop` is set.
void fetch_worker(util::Receiver<std::string> jobs, util::Sender<PictureResult> results,
                  engine::Repaint repaint, std::filesystem::path cache_dir,
                  FetchOptions options = {}, const std::atomic<bool>* stop = nullptr);

}  // namespace ui::images
