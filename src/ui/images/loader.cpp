/*
 * Keeps one state per picture key and moves it from Pending to Ready or Failed. The request
 * functions answer from the map at once and start work only for a key without an entry. Web
 * addresses go through the job channel to fetch_worker, whose answers wait in the result channel
 * until drain_results puts them in the map; attachments go out as engine commands and come back
 * through store_fetched. The map has no lock, so it must stay on one thread, while the workers
 * share only channels, cache files and the stop flag.
 */
#include "ui/images/loader.hpp"

#include <exception>
#include <optional>

#include "http/client.hpp"
#include "http/trust.hpp"
#include "model/digest.hpp"
#include "util/base64.hpp"
#include "util/files.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::images {

namespace fs = std::filesystem;

namespace {

// Never null, even for empty text, because a null pointer means "no picture" everywhere else here.
PictureBytes to_bytes(std::string_view s) {
  return std::make_shared<const engine::Bytes>(s.begin(), s.end());
}

PictureState ready(PictureBytes bytes) { return {PictureState::Kind::Ready, std::move(bytes)}; }
PictureState failed() { return {PictureState::Kind::Failed, nullptr}; }
PictureState pending() { return {PictureState::Kind::Pending, nullptr}; }

const PictureState* find(const ImageLoader& loader, std::string_view key) {
  auto it = loader.pictures.find(key);
  return it == loader.pictures.end() ? nullptr : &it->second;
}

// Replaces the state in place when the key exists, so the key, which may be a whole "data:"
// address, is copied only for a new entry.
PictureState& put(ImageLoader& loader, std::string_view key, PictureState state) {
  if (auto it = loader.pictures.find(key); it != loader.pictures.end())
    return it->second = std::move(state);
  return loader.pictures.emplace(std::string(key), std::move(state)).first->second;
}

// A header value made of anything but visible ASCII, space and tab is read
// as empty, the same as no header at all.
std::string content_type_text(const http::Response& response) {
  auto value = response.header("content-type");
  if (!value) return {};
  // Read as unsigned char, so bytes from 0x80 up compare above 0x7E instead of as negative
  // numbers.
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
  return util::ascii_lower(*value);
}

// Expects lower-case text, which content_type_text delivers. A missing type and
// "application/octet-stream" pass because they say nothing against a picture; "text/html" is
// refused.
bool acceptable_type(const std::string& type) {
  return type.empty() || type.starts_with("image/") ||
         type.find("octet-stream") != std::string::npos;
}

// The picture at a web address, or null for any failure.
PictureBytes download(http::Client& client, const std::string& address, const FetchOptions& options,
                      const std::atomic<bool>* stop) {
  http::Request request;
  request.url = address;
  request.timeout = options.timeout;
  request.stop = stop;
  // Cut off while downloading: a hostile server must not make the window
  // hold an unbounded body.
  request.body_limit = kMaxPictureBytes;
  auto response = client.send(request);
  if (!response) return nullptr;
  if (response->status < 200 || response->status > 299) return nullptr;
  if (!acceptable_type(content_type_text(*response))) return nullptr;
  if (response->body.size() > kMaxPictureBytes) return nullptr;
  return to_bytes(response->body);
}

// Turns "cid:<logo@host>" into "logo@host". The result is a view into the caller's text and must
// not outlive it.
std::string_view strip_cid(std::string_view s) {
  while (s.starts_with("cid:")) s.remove_prefix(4);
  while (!s.empty() && (s.front() == '<' || s.front() == '>')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '<' || s.back() == '>')) s.remove_suffix(1);
  return s;
}

// Cuts at the last dot only: "logo.small.png" gives "logo.small".
std::string_view without_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// Hashing gives a name of fixed length in hex digits, so slashes or great length in an address
// never reach the file system.
fs::path cache_file(const fs::path& cache_dir, std::string_view key) {
  std::string name;
  model::to_hex(name, model::sha256(key));
  return cache_dir / name;
}

PictureBytes read_cached(const fs::path& cache_dir, std::string_view key) {
  if (cache_dir.empty()) return nullptr;
  auto text = util::read_regular_file(cache_file(cache_dir, key));
  if (!text) return nullptr;
  return to_bytes(*text);
}

void write_cached(const fs::path& cache_dir, std::string_view key, const engine::Bytes& bytes) {
  // A loader that was never started has no folder: never write beside the
  // program.
  if (cache_dir.empty()) return;
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  (void)util::write_file_atomic(cache_file(cache_dir, key), data);
}

ImageLoader start_loader(const fs::path& data_dir, engine::Repaint repaint, FetchOptions options) {
  ImageLoader loader;
  loader.cache_dir = data_dir / kCacheFolder;
  (void)util::create_private_dir(loader.cache_dir);
  auto [job_tx, job_rx] = util::make_channel<std::string>();
  auto [result_tx, result_rx] = util::make_channel<PictureResult>();
  // The network library starts here, on the caller's thread: started by a
  // worker it could still be starting while the process exits, and its own
  // exit handler would free what it is building.
  http::global_init();
  // The workers' object keeps a sender of its own to wake them with. The job channel therefore
  // stays open as long as that object lives, and the threads end by the stop flag.
  loader.workers = std::make_shared<LoaderWorkers>(job_tx);
  for (int i = 0; i < 3; ++i) {
    // A thread that can't be made is skipped; the others share its work.
    (void)loader.workers->start("img-" + std::to_string(i),
                                [jobs = job_rx, results = result_tx, repaint,
                                 dir = loader.cache_dir, options](const auto& stop) mutable {
                                  // Moves the captured values out, so this body can run only once.
                                  // Each worker has its own copies, made when the lambda was
                                  // built.
                                  fetch_worker(std::move(jobs), std::move(results),
                                               std::move(repaint), std::move(dir), options, &stop);
                                });
  }
  loader.jobs = std::move(job_tx);
  loader.results = std::move(result_rx);
  return loader;
}

std::string attachment_key(std::string_view message_id, const model::Attachment& attachment) {
  std::string key = "cid:";
  key.append(message_id).append(":").append(attachment.id);
  return key;
}

PictureState request(ImageLoader& loader, std::string_view message_id,
                     const model::Attachment& attachment,
                     const util::Sender<engine::FastCommand>& fast) {
  const std::string key = attachment_key(message_id, attachment);
  // Any entry ends the matter here, a Pending or Failed one included, so asking every frame costs
  // one lookup.
  if (auto* s = find(loader, key)) return *s;
  // This disk read happens on the calling thread; a hit spares the engine the request.
  if (auto bytes = read_cached(loader.cache_dir, key)) return put(loader, key, ready(bytes));
  // Recorded before the command goes out, so the next frame finds the entry and sends no second
  // one. The key travels with the command to identify the answer.
  put(loader, key, pending());
  fast.send(engine::FastCommand{
      engine::FastCommand::LoadAttachment{std::string(message_id), attachment, key}});
  return pending();
}

PictureState request_remote(ImageLoader& loader, std::string_view address) {
  if (auto* s = find(loader, address)) return *s;
  // The disk cache isn't consulted here: the worker that takes the address looks there first,
  // which keeps file reads off this thread.
  put(loader, address, pending());
  loader.jobs.send(std::string(address));
  return pending();
}

PictureState request_data(ImageLoader& loader, std::string_view address) {
  if (auto* s = find(loader, address)) return *s;
  constexpr std::string_view kMarker = ";base64,";
  const auto at = address.find(kMarker);
  // Failures are stored as well, so a malformed address is parsed once and not again every frame.
  if (at == std::string::npos) return put(loader, address, failed());
  auto decoded = util::base64_decode(util::trim_white_space(address.substr(at + kMarker.size())));
  // The limit applies to the decoded bytes, not to the Base64 text, which is about a third longer.
  if (!decoded || decoded->size() > kMaxPictureBytes) return put(loader, address, failed());
  return put(loader, address, ready(to_bytes(*decoded)));
}

// Web pictures stay Pending until this runs, so it belongs before the frame that should show them.
void drain_results(ImageLoader& loader) {
  for (auto r = loader.results.try_recv(); r.has_value(); r = loader.results.try_recv()) {
    auto& [key, bytes] = *r.value;
    put(loader, key, bytes ? ready(std::move(bytes)) : failed());
  }
}

void store_fetched(ImageLoader& loader, const std::string& key, PictureBytes bytes) {
  if (!bytes) {
    put(loader, key, failed());
    return;
  }
  // Written to disk first, since the next line gives the pointer away. Without bytes nothing is
  // written, so a failure lasts only as long as this loader's map.
  write_cached(loader.cache_dir, key, *bytes);
  put(loader, key, ready(std::move(bytes)));
}

// Each rule is tried on all candidates before the next, so a later attachment's content id beats
// an earlier one's name. For "cid:logo@host" the order is content id "logo@host", then name
// "logo", then a name such as "logo.png".
std::optional<model::Attachment> find_inline_attachment(
    const std::vector<model::Attachment>& attachments, std::string_view address, size_t position) {
  const std::string_view cid = strip_cid(address);
  const std::string_view local = cid.substr(0, cid.find('@'));
  std::vector<const model::Attachment*> candidates;
  // Attachments neither inline nor typed as images are left out, and `position` counts within this
  // shortened list.
  for (const auto& a : attachments)
    if (a.inline_ || a.content_type.starts_with("image/")) candidates.push_back(&a);
  auto first = [&](auto pred) -> const model::Attachment* {
    for (const auto* a : candidates)
      if (pred(*a)) return a;
    return nullptr;
  };
  const model::Attachment* hit = first([&](const model::Attachment& a) {
    return !a.content_id.empty() && util::ascii_iequals(a.content_id, cid);
  });
  if (!hit)
    hit = first([&](const model::Attachment& a) { return util::ascii_iequals(a.name, local); });
  if (!hit)
    hit = first([&](const model::Attachment& a) {
      return util::ascii_iequals(without_extension(a.name), local);
    });
  if (hit) return *hit;
  // Once any candidate carries a content id, a miss is a real miss, and guessing by place could
  // show the wrong picture.
  if (first([](const model::Attachment& a) { return !a.content_id.empty(); })) return std::nullopt;
  if (position < candidates.size()) return *candidates[position];
  return std::nullopt;
}

LoaderWorkers::~LoaderWorkers() {
  // Set before the wake-ups: a worker that took an empty address with the flag still clear would
  // treat it as a job.
  stop_ = true;
  // One empty address a worker, so each waiting for work sees the flag.
  for (size_t i = 0; i < threads_.size(); ++i) wake_.send(std::string());
  // The threads read stop_ through `this`, so they must all have ended before the members are
  // destroyed.
  for (auto& thread : threads_) thread.join();
}

bool LoaderWorkers::start(const std::string& name,
                          std::function<void(const std::atomic<bool>& stop)> body) {
  auto started = util::start_named(name, [this, body = std::move(body)] { body(stop_); });
  if (!started.ok()) return false;
  // Only threads that really started are kept, so the destructor's wake-ups and joins match them.
  threads_.push_back(std::move(*started));
  return true;
}

void fetch_worker(util::Receiver<std::string> jobs, util::Sender<PictureResult> results,
                  engine::Repaint repaint, fs::path cache_dir, FetchOptions options,
                  const std::atomic<bool>* stop) {
  http::ClientOptions client_options;
  client_options.user_agent = kUserAgent;
  client_options.protocols = "http,https";
  // Made with the first download, so a window that shows no web picture
  // never sets up a connection.
  std::optional<util::Result<std::unique_ptr<http::Client>>> client;
  while (auto address = jobs.recv()) {
    // Tested right after waking, before the address is looked at, because it may be the empty one
    // sent by the destructor.
    if (stop && *stop) return;
    PictureBytes bytes;
    // An exception leaving a thread's body would end the whole program.
    try {
      bytes = read_cached(cache_dir, *address);
      if (!bytes) {
        // Kept for this worker's later downloads. A failed creation is kept too, after which the
        // worker answers from the cache alone.
        if (!client) client.emplace(http::Client::create(client_options));
        if (client->ok()) bytes = download(***client, *address, options, stop);
        if (bytes) write_cached(cache_dir, *address, *bytes);
      }
    } catch (const std::exception&) {
      bytes = nullptr;  // answered as no picture, like any other failure
    }
    // Sent for failures too, or the key would stay Pending for good. It comes before the repaint
    // so that the new frame can find the answer waiting.
    results.send({std::move(*address), std::move(bytes)});
    if (stop && *stop) return;  // the window may be gone
    if (repaint) repaint();
  }
}

}  // namespace ui::images
