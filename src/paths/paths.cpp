#include "paths/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace paths {

namespace fs = std::filesystem;

namespace {

// The value of an environment variable, or empty when unset.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The home folder named by the user's password entry, or empty.
std::string password_entry_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

// The folder that holds per-user application data, as the XDG base directory
// rules give it: a relative XDG_DATA_HOME is ignored, as those rules ask.
std::string data_home(detail::HomeLookup password_home) {
  std::string xdg = env_text("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = detail::home_dir_with(password_home);
  if (home.empty()) return {};
  return (fs::path(home) / ".local" / "share").string();
}

// Creates the folder and its missing parents, each new one private to the
// user. Failures are dropped: the caller's first file access reports them.
void make_private_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) ::chmod(it->c_str(), 0700);  // umask may drop bits
  }
}

bool exists_following_links(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::string home_dir() { return detail::home_dir_with(password_entry_home); }

std::string detail::home_dir_with(HomeLookup password_home) {
  std::string home = env_text("HOME");
  return home.empty() ? password_home() : home;
}

util::Result<fs::path> app_dir() {
  std::string base = data_home(password_entry_home);
  if (base.empty()) return util::Error("no home directory");
  return fs::path(base) / "Tamsivane" / "app";
}

util::Result<fs::path> data_dir() { return detail::data_dir_with(password_entry_home); }

util::Result<fs::path> detail::data_dir_with(HomeLookup password_home) {
  if (const char* v = std::getenv("TAMSIVANE_DATA_DIR"); v && *v) {
    fs::path chosen(v);
    make_private_folders(chosen);
    return chosen;
  }

  std::string base = data_home(password_home);
  if (base.empty()) return util::Error("no home directory");
  const fs::path folder = fs::path(base) / "Tamsivane" / "data";
  const fs::path former = fs::path(base) / "Oskel" / "data";

  // One-time move from the former name. Whoever loses a race between two
  // processes sees the rename fail and simply uses what the winner made.
  if (exists_following_links(former) && !exists_following_links(folder)) {
    make_private_folders(folder.parent_path());
    ::rename(former.c_str(), folder.c_str());
  }

  make_private_folders(folder);
  ::chmod(folder.c_str(), 0700);  // also a folder moved from the former place
  return folder;
}

}  // namespace paths
