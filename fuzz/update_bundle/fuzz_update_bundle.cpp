// Any bytes as an update bundle whose hash the release vouches for, into a
// scratch user folder. Whatever the bundle holds, an install either leaves
// versions/0.3.7 holding only plain files and folders with a runnable
// bin/tamsivane and current naming it, or fails leaving versions/0.3.6 and
// current as they were; nothing is written anywhere else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/update.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  util::TempDir root{"fuzz-bundle"};
  fs::path app = root.path() / "share" / "Tamsivane" / "app";
  fs::path running = app / "versions" / "0.3.6" / "bin" / "tamsivane";
  fs::path bundle = root.path() / "data" / "updates" / "b.tar.gz";
  Scratch() {
    ::setenv("HOME", (root.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root.path() / "share").c_str(), 1);
    ::setenv("TAMSIVANE_DATA_DIR", (root.path() / "data").c_str(), 1);
    fs::create_directories(running.parent_path());
    std::ofstream(running) << "#!/bin/sh\n";
    fs::create_directories(bundle.parent_path());
    reset();
  }
  void reset() const {
    std::error_code ec;
    fs::remove_all(app / "versions" / "0.3.7", ec);
    fs::remove(app / "current", ec);
    fs::create_directory_symlink("versions/0.3.6", app / "current");
  }
  // Only what the install may make: the two versions and current.
  bool tidy(bool installed) const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(app / "versions")) {
      const auto name = e.path().filename().string();
      if (name != "0.3.6" && !(installed && name == "0.3.7")) return false;
      ++n;
    }
    for (const auto& e : fs::directory_iterator(root.path()))
      if (e.path().filename() != "share" && e.path().filename() != "data") return false;
    return n == (installed ? 2u : 1u) &&
           fs::read_symlink(app / "current") == (installed ? "versions/0.3.7" : "versions/0.3.6");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch s;
  std::ofstream(s.bundle, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::string hash = update::sha256_file_hex(s.bundle).value();
  const settings::Release release{"0.3.7", "", "", {{"linux-x64", {"https://x.test/b", hash, 0}}}};
  update::InstallOptions options;
  options.running = s.running;
  options.relaunch = false;
  options.max_bytes = 1 << 24;
  options.max_entries = 2000;
  const bool installed = update::install_update(s.bundle, release, options).ok();
  if (!s.tidy(installed)) __builtin_trap();
  if (installed) {
    const fs::path top = s.app / "versions" / "0.3.7";
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      const auto st = e.symlink_status();
      if (!fs::is_regular_file(st) && !fs::is_directory(st)) __builtin_trap();
      const auto perms = st.permissions();
      if ((perms & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit)) !=
          fs::perms::none)
        __builtin_trap();
    }
    if (!fs::is_regular_file(fs::symlink_status(top / "bin" / "tamsivane"))) __builtin_trap();
  }
  s.reset();
  return 0;
}
