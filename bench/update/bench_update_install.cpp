// update::install_update of a bundle of about 60 MB (gzip; 100 MB of
// program parts unpacked) up to the relaunch helper's start — the hash, the
// unpack with its checks, the swap of current — beside `tar -xzf` of the
// same bundle into an empty folder. Five rounds; medians and ranges.
// Target (Release build): under 1 s and at most 1.5 x the bare unpack.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "update/bundle.hpp"
#include "update/update.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 5;
constexpr size_t kParts = 10, kPartSize = 10'000'000;

struct Figures {
  std::vector<double> ms;
  void print(const char* what) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s median %7.1f ms  (range %.1f - %.1f)\n", what, ms[ms.size() / 2], ms.front(),
                ms.back());
  }
  double median() const { return ms[ms.size() / 2]; }
};

// Bytes that pack about as well as a program's: four bits of chance each.
std::string part_bytes(unsigned seed) {
  std::mt19937 random(seed);
  std::string out(kPartSize, '\0');
  for (char& c : out)
    c = static_cast<char>(
        "\x00\x01\x48\x89\x8b\xe8\xff\x0f\x24\x45\x20\x74\x10\x08\xc3\x90"[random() % 16]);
  return out;
}

}  // namespace

int main() {
  util::TempDir root("bench-install");
  ::setenv("HOME", root.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root.path() / "share").c_str(), 1);
  ::setenv("TAMSIVANE_DATA_DIR", (root.path() / "data").c_str(), 1);
  const fs::path app = root.path() / "share" / "Tamsivane" / "app";
  const fs::path running = app / "versions" / "0.3.6" / "bin" / "tamsivane";
  fs::create_directories(running.parent_path());
  std::ofstream(running) << "#!/bin/sh\n";
  fs::create_directories(root.path() / "data" / "updates");

  std::vector<update_test::BundleEntry> entries = {
      {"tamsivane-0.3.7/", "", 0755, AE_IFDIR},
      {"tamsivane-0.3.7/bin/", "", 0755, AE_IFDIR},
      {"tamsivane-0.3.7/bin/tamsivane", "#!/bin/sh\nexit 0\n", 0755}};
  for (size_t i = 0; i < kParts; ++i)
    entries.push_back({"tamsivane-0.3.7/bin/tamsivane-part" + std::to_string(i) + ".so",
                       part_bytes(static_cast<unsigned>(i)), 0644});
  const fs::path bundle = root.path() / "data" / "updates" / "tamsivane-0.3.7.tar.gz";
  update_test::write_bundle(bundle, entries);
  entries.clear();
  const settings::Release release{
      "0.3.7",
      "",
      "",
      {{"linux-x64",
        {"https://example.test/b", bench::must(update::sha256_file_hex(bundle), "hash"), 0}}}};

  // A process that has ended: the helper starts the (harmless) fake at once.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  update::InstallOptions options;
  options.running = running;
  options.wait_for = ended;

  Figures install, tar;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(app / "versions" / "0.3.7");
    fs::remove(app / "current");
    fs::create_directory_symlink("versions/0.3.6", app / "current");
    auto start = bench::Clock::now();
    bench::must(update::install_update(bundle, release, options), "install");
    install.ms.push_back(bench::ms_since(start));

    const fs::path plain = root.path() / "plain";
    fs::remove_all(plain);
    fs::create_directories(plain);
    start = bench::Clock::now();
    if (std::system(("tar -xzf '" + bundle.string() + "' -C '" + plain.string() + "'").c_str()) !=
        0)
      return 1;
    tar.ms.push_back(bench::ms_since(start));
  }
  std::printf("%d rounds, bundle %.1f MB (gzip), %.0f MB unpacked\n", kRounds,
              fs::file_size(bundle) / 1e6, kParts * kPartSize / 1e6);
  install.print("update::install_update");
  tar.print("tar -xzf");
  std::printf("install / tar  %.2f  (target <= 1.5; and install < 1000 ms)\n",
              install.median() / tar.median());
  return 0;
}
