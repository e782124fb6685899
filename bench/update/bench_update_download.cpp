// A 200 MB asset from a loopback fake through update::download_update (with
// its running hash and file writes), beside the same body read through the
// bare http::Client into a receiver that drops it; then
// update::sha256_file_hex of the file beside sha256sum. Five rounds; medians
// and ranges in MB/s.
// Targets: download >= 150 MB/s and >= 0.8 x the bare read; the file hash
// within 1.2 x sha256sum's time.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "update/update.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

namespace {

constexpr size_t kSize = 200'000'000;
constexpr int kRounds = 5;

// Speeds of one contestant, one entry per round. print sorts them in place and median only takes
// the middle entry, so print must come first, after at least one add.
struct Figures {
  std::vector<double> mbps;
  // Decimal megabytes: 200 MB in 1.25 s is 160 MB/s.
  void add(double seconds) { mbps.push_back(kSize / 1e6 / seconds); }
  void print(const char* what) {
    std::sort(mbps.begin(), mbps.end());
    std::printf("%-34s median %7.1f MB/s  (range %.1f - %.1f)\n", what, mbps[mbps.size() / 2],
                mbps.front(), mbps.back());
  }
  double median() const { return mbps[mbps.size() / 2]; }
};

}  // namespace

int main() {
  std::string body(kSize, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Taken from the bytes in memory, so it serves both as the asset's expected hash and as the
  // check on the file written to disk.
  const std::string hash = util::hex_lower(util::sha256(body));

  httplib::Server server;
  server.Get("/bundle.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/gzip",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Sends at most 1 MiB a call; the server asks again from the next
                               // offset, 191 calls for the whole body. The body is captured by
                               // reference and must outlive the server thread.
                               sink.write(body.data() + offset, std::min<size_t>(length, 1 << 20));
                               return true;
                             });
  });
  // Binding first makes the port known before the thread starts; listening blocks, hence the
  // thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/bundle.tar.gz";

  util::TempDir data("bench-update");
  ::setenv("TAMSIVANE_DATA_DIR", data.path().c_str(), 1);
  const settings::Asset asset{url, hash, kSize};
  auto client = bench::must(update::http_client(), "client");

  Figures download, bare, file_hash, sha256sum;
  std::filesystem::path target;
  for (int round = 0; round < kRounds; ++round) {
    // Done before the clock starts, so that no round finds the file of the one before.
    std::filesystem::remove_all(data.path() / "updates");
    auto start = bench::Clock::now();
    target = bench::must(update::download_update(asset, [](uint64_t, uint64_t) {}), "download");
    download.add(bench::seconds_since(start));

    http::Request r;
    r.url = url;
    size_t got = 0;
    // Only counts the bytes, so the bare read bears neither hash nor file write.
    r.on_body = [&](std::string_view piece) {
      got += piece.size();
      return true;
    };
    start = bench::Clock::now();
    auto answer = bench::must(client->send(r), "bare read");
    bare.add(bench::seconds_since(start));
    // An answer with another status or a short body would give a false speed, so it ends the
    // bench.
    if (answer.status != 200 || got != kSize) {
      std::fprintf(stderr, "bare read got %zu bytes\n", got);
      return 1;
    }

    start = bench::Clock::now();
    if (bench::must(update::sha256_file_hex(target), "hash") != hash) {
      std::fprintf(stderr, "file hash differs\n");
      return 1;
    }
    file_hash.add(bench::seconds_since(start));

    start = bench::Clock::now();
    // Its time includes starting a shell and the program, which the in-process hash does not have.
    if (std::system(("sha256sum '" + target.string() + "' >/dev/null").c_str()) != 0) return 1;
    sha256sum.add(bench::seconds_since(start));
  }
  // Lets the listening call return; the join would wait for ever without it.
  server.stop();
  thread.join();

  std::printf("%d rounds of %zu MB over loopback\n", kRounds, kSize / 1'000'000);
  download.print("update::download_update");
  bare.print("bare http::Client, body dropped");
  file_hash.print("update::sha256_file_hex");
  sha256sum.print("sha256sum");
  std::printf("download / bare read      %.2f  (target >= 0.8; and >= 150 MB/s)\n",
              download.median() / bare.median());
  // Time is the inverse of speed, so the speeds are divided the other way round: 480 MB/s for
  // sha256sum over 400 for ours means 1.2 times its time.
  std::printf("sha256_file_hex time / sha256sum time  %.2f  (target <= 1.2)\n",
              sha256sum.median() / file_hash.median());
  return 0;
}
