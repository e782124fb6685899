/*
 * Looks for a newer signed release and fetches its bundle. check_for_update() gets the manifest,
 * verifies its signature before it uses any release field, compares versions, picks the bundle for
 * this build and resolves its address. download_update() takes that asset and streams the body
 * through a Sink into a ".part" file, which gets its final name only when hash and size agree. A
 * release that isn't newer, or has no bundle for this build, is an empty result and not an error.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "paths/paths.hpp"
#include "update/update.hpp"
#include "util/files.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/version.hpp"

namespace update {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPiece = 262144;
// A signed manifest is a few kilobytes; more is no manifest and isn't read.
constexpr size_t kManifestCap = 1 << 20;
constexpr const char* kMismatch =
    "The download didn't match the published checksum, so it wasn't installed.";

// Up to three numbers cut at '.', '-' or '+', with 0 for what is missing or isn't a plain number:
// "v1.10.2" gives {1, 10, 2}, "2.1-rc1" gives {2, 1, 0}. Later parts are dropped, so "1.2.0-rc1"
// equals "1.2.0".
std::array<uint64_t, 3> version_numbers(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t b = text.find_first_not_of(blanks);
  text = b == std::string_view::npos ? std::string_view()
                                     : text.substr(b, text.find_last_not_of(blanks) - b + 1);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::array<uint64_t, 3> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t end = text.find_first_of(".-+");
    const std::string_view piece = text.substr(0, end);
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (!piece.empty() && ec == std::errc() && p == piece.data() + piece.size() &&
        piece.front() != '+' && piece.front() != '-')
      out[i] = n;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string status_text(long status) {
  return std::to_string(status) + " " + std::string(http::reason_phrase(status));
}

// A refusal (4xx) is worth no retry; an overloaded or failing server is.
util::ErrorKind status_kind(long status) {
  if (status == 401 || status == 408 || status == 429 || status >= 500)
    return util::ErrorKind::Connection;
  if (status >= 400) return util::ErrorKind::Refused;
  return util::ErrorKind::Other;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// A missing part and a failed read both give an empty string. The text belongs to libcurl's
// allocator, so it is copied and then freed with curl_free.
std::string url_part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK) return {};
  std::string out = text;
  curl_free(text);
  return out;
}

}  // namespace

// Compares number by number, so 1.10.0 is newer than 1.9.9. Equal versions give false, which
// remove_old_versions() needs too, as it sorts with this.
bool is_newer(std::string_view release, std::string_view running) {
  return version_numbers(release) > version_numbers(running);
}

std::string manifest_url() {
  if (const char* given = std::getenv("TAMSIVANE_UPDATE_URL")) return given;
  return TAMSIVANE_UPDATE_MANIFEST_URL;
}

util::Result<std::unique_ptr<http::Client>> http_client() {
  http::ClientOptions options;
  options.user_agent = std::string("Tamsivane/") + tamsivane::kVersion;
  return http::Client::create(std::move(options));
}

namespace {

http::Request get(const std::string& url) {
  http::Request request;
  request.url = url;
  request.timeout = std::chrono::seconds(600);
  request.connect_timeout = std::chrono::seconds(15);
  return request;
}

}  // namespace

util::Result<std::string> resolve_download(const std::string& manifest, const std::string& asset) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) return util::Error("out of memory");
  if (CURLUcode c = curl_url_set(u.get(), CURLUPART_URL, manifest.c_str(), 0); c != CURLUE_OK)
    return util::Error(curl_url_strerror(c));
  // A second URL set on the same handle is resolved against the first: "app.tgz" next to a
  // manifest at /rel/latest.json becomes /rel/app.tgz on its host, while a full address replaces
  // it.
  if (CURLUcode c = curl_url_set(u.get(), CURLUPART_URL, asset.c_str(), 0); c != CURLUE_OK)
    return util::Error(curl_url_strerror(c));
  // libcurl keeps the host's case; the normal form has it in lower case.
  const std::string host = lower(url_part(u.get(), CURLUPART_HOST));
  // Written back before the address is read out below, so the result carries the lower-case host
  // that is judged.
  if (CURLUcode c = curl_url_set(u.get(), CURLUPART_HOST, host.c_str(), 0); c != CURLUE_OK)
    return util::Error(curl_url_strerror(c));
  const std::string resolved = url_part(u.get(), CURLUPART_URL);
  const std::string scheme = lower(url_part(u.get(), CURLUPART_SCHEME));
  // Plain http only to a test server on this machine, judged by the parsed
  // host: a prefix test would let "http://localhost.example.test" through.
  const bool allowed =
      scheme == "https" || (scheme == "http" && (host == "127.0.0.1" || host == "localhost"));
  if (resolved.empty() || !allowed) return util::Error("Refusing a non-HTTPS download");
  return resolved;
}

util::Result<std::optional<Available>> check_for_update() {
  const std::string url = manifest_url();
  auto client = http_client();
  if (!client.ok()) return client.error();
  http::Request request = get(url);
  request.body_limit = kManifestCap;
  auto answer = client.value()->send(request);
  // The over-long body is recognised by its message, so the number here must be the request's cap;
  // otherwise it would be reported as an unreachable server.
  if (!answer.ok() && answer.error().message() == http::over_limit_message(kManifestCap))
    return util::Error("The update information is larger than 1 MiB, so it wasn't read.");
  if (!answer.ok()) return std::move(answer).error().context("Couldn't reach the update server");
  const long status = answer.value().status;
  if (status < 200 || status > 299)
    return util::Error("The update server answered " + status_text(status), status_kind(status));
  auto envelope = settings::read_record<settings::Envelope>(answer.value().body);
  if (!envelope.ok())
    return std::move(envelope).error().context("The update information is malformed");
  auto release = verify_envelope(envelope.value(), public_key());
  if (!release.ok()) return release.error();
  if (!is_newer(release.value().version, tamsivane::kVersion)) return std::optional<Available>();
  auto found = release.value().platforms.find(tamsivane::kBuildTag);
  if (found == release.value().platforms.end()) return std::optional<Available>();
  // Copied because the release is moved out below; the resolved address goes into the copy while
  // the release keeps the published one.
  settings::Asset asset = found->second;
  auto resolved = resolve_download(url, asset.url);
  if (!resolved.ok()) return resolved.error();
  asset.url = std::move(resolved).value();
  return std::optional<Available>(Available{std::move(release).value(), std::move(asset)});
}

// install.cpp keeps its log and result file here too; tidy() clears them along with older bundles
// after a download.
fs::path update_folder(const fs::path& data_dir) { return data_dir / "updates"; }

namespace {

// The part after the last slash, so the file lands directly in the update folder: "/rel/app.tgz"
// gives "app.tgz", and an address ending in a slash gives "update.bin".
std::string file_name_of(const std::string& url) {
  const size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // "." would name the folder itself.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return "update.bin";
  return name;
}

// Everything in the folder but the target goes, links removed as links.
void tidy(const fs::path& folder, const fs::path& keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    if (entry.path().filename() == keep.filename()) continue;
    std::error_code ignored;
    // remove() takes files, links and empty folders; it fails on a filled folder, which
    // remove_all() then clears.
    if (!fs::remove(entry.path(), ignored) || ignored) fs::remove_all(entry.path(), ignored);
  }
}

// Pieces of the body gather here; each full piece goes to the file, the
// hash and the progress callback together, so the file is read only once.
struct Sink {
  int fd = -1;
  util::Sha256 hash;
  std::string buffer;
  uint64_t total = 0;
  uint64_t size = 0;
  const Progress* progress = nullptr;
  // Keeps the write error, as take() can only answer false to stop the transfer.
  std::optional<util::Error> failed;

  bool flush() {
    if (buffer.empty()) return true;
    if (auto w = util::write_all(fd, buffer); !w.ok()) {
      failed = w.error();
      return false;
    }
    hash.update(buffer);
    total += buffer.size();
    buffer.clear();
    if (*progress) (*progress)(total, size);
    return true;
  }

  bool take(std::string_view piece) {
    while (!piece.empty()) {
      // The buffer never exceeds kPiece, so the subtraction can't wrap. With 200000 bytes held, a
      // piece of 100000 is split: 62144 fill the buffer and are flushed, 37856 start the next one.
      const size_t n = std::min(piece.size(), kPiece - buffer.size());
      buffer.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (buffer.size() == kPiece && !flush()) return false;
    }
    return true;
  }
};

}  // namespace

util::Result<fs::path> download_update(const settings::Asset& asset, const Progress& progress) {
  auto data = paths::data_dir();
  if (!data.ok()) return data.error();
  const fs::path folder = update_folder(data.value());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::Error(ec.message());
  const fs::path target = folder / file_name_of(asset.url);
  if (auto present = sha256_file_hex(target); present.ok() && present.value() == asset.sha256)
    return target;
  // Beside the target, so the rename stays in one file system. A broken transfer leaves it behind
  // and the next attempt truncates it.
  const fs::path part = fs::path(target.string() + ".part");

  auto client = http_client();
  if (!client.ok()) return client.error();
  Sink sink;
  sink.size = asset.size;
  sink.progress = &progress;
  sink.buffer.reserve(kPiece);
  http::Request request = get(asset.url);
  request.on_body = [&](std::string_view piece) { return sink.take(piece); };
  // Open before the transfer: an error status leaves it empty and it is
  // removed below, so only a body ever lands in it.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return util::Error(std::strerror(errno));
  sink.fd = fd;
  auto answer = client.value()->send(request);
  if (answer.ok() && (answer.value().status < 200 || answer.value().status > 299)) {
    ::close(fd);
    fs::remove(part, ec);
    const long s = answer.value().status;
    return util::Error("Download failed (" + status_text(s) + ")", status_kind(s));
  }
  // The tail: of a 600000-byte body take() has written 524288, and the last 75712 go out here.
  // Without this the hash would miss them.
  if (answer.ok() && !sink.flush()) answer = *sink.failed;
  if (!answer.ok()) {
    ::close(fd);
    if (sink.failed) return *sink.failed;
    return std::move(answer).error().context("Download failed");
  }
  // On disk before the rename, so a crash can't leave the final name on missing content. errno is
  // saved because close() may change it.
  const bool synced = ::fsync(fd) == 0;
  const int sync_error = errno;
  ::close(fd);
  if (!synced) return util::Error(std::strerror(sync_error));
  const std::string got = util::hex_lower(sink.hash.finish());
  // The published hash may have capitals, ours has none. A published size of 0 skips the size
  // check.
  if (got != lower(asset.sha256) || (asset.size != 0 && asset.size != sink.total)) {
    fs::remove(part, ec);
    return util::Error(kMismatch);
  }
  // Replaces an older file of that name in one step. Tidying waits until this has succeeded, so a
  // failed download costs no earlier bundle.
  fs::rename(part, target, ec);
  if (ec) return util::Error(ec.message());
  tidy(folder, target);
  return target;
}

// Returns 0 whether or not there is an update, so a caller tells the two apart by the printed
// line; 1 means the check or the download failed.
int run_update_check_cli(const std::vector<std::string>& args) {
  std::printf("installed %s (%s)\n", tamsivane::kVersion, tamsivane::kBuildTag);
  std::fflush(stdout);
  auto found = check_for_update();
  if (!found.ok()) {
    std::fprintf(stderr, "%s\n", found.error().full().c_str());
    return 1;
  }
  if (!found.value()) {
    std::printf("up to date (%s)\n", manifest_url().c_str());
    return 0;
  }
  const Available& a = *found.value();
  std::printf("available %s -> %s\n", a.release.version.c_str(), a.asset.url.c_str());
  std::fflush(stdout);
  if (args.empty() || args[0] != "--download") return 0;
  auto path = download_update(a.asset, [](uint64_t, uint64_t) {});
  if (!path.ok()) {
    std::fprintf(stderr, "%s\n", path.error().full().c_str());
    return 1;
  }
  std::printf("verified %s\n", path.value().c_str());
  return 0;
}

}  // namespace update
