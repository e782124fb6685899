// Installing a verified bundle into the user's own folder.
//
// An installed copy lives in {app}/versions/{version}/ and {app}/current is a
// link naming the version in use. Everything happens here, on the window's
// thread, before the window closes: the bundle's hash is checked again
// against the signed release (the update folder is the user's to write, so
// the file may have changed since the download), the bundle is unpacked into
// a fresh folder that nothing else names, only plain files and folders under
// its one top folder are taken, the folder is renamed into place and
// `current` is swapped by renaming a new link over it. Any failure removes
// what was unpacked and leaves `current` as it was, so the relaunch helper,
// started last, only ever starts a finished copy.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "paths/paths.hpp"
#include "update/update.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/process.hpp"
#include "util/version.hpp"

namespace update {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPortable =
    "This is the portable version. Download the new zip from the Tamsivane website.";
constexpr const char* kMismatch =
    "The download didn't match the published checksum, so it wasn't installed.";

// Waits up to 60 s (every 500 ms) for the window's process to end, then
// starts the program the link names now. The process id and the program
// come as arguments, never as part of the text.
constexpr const char* kRelaunchScript =
    "pid=$1; exe=$2; n=0\n"
    "while [ \"$n\" -lt 120 ] && kill -0 \"$pid\" 2>/dev/null; do sleep 0.5; n=$((n + 1)); done\n"
    "exec \"$exe\"\n";

// Published hashes may come in capitals; ours are written small.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

util::Error os_error(const std::string& what, int code) {
  return util::Error(std::strerror(code)).context(what);
}

std::string random_suffix() {
  static const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 10; ++i) out += letters[rd() % 36];
  return out;
}

bool sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Removes the folder unless the install got past the point of needing it.
struct Unpacked {
  fs::path folder;
  ~Unpacked() {
    if (folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Writes the entries of the bundle into `into` with the top folder taken off.
class BundleReader {
 public:
  BundleReader(const fs::path& into, const InstallOptions& options)
      : into_(into), options_(options) {}

  util::Status unpack(const fs::path& bundle) {
    struct archive* a = archive_read_new();
    if (!a) return util::Error("out of memory");
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    util::Status result = read_all(a, bundle);
    archive_read_free(a);
    return result;
  }

  uint64_t files = 0, bytes = 0;

 private:
  static util::Error refused(const std::string& why) {
    return util::Error("The update bundle " + why + ", so it wasn't installed.");
  }

  util::Status read_all(struct archive* a, const fs::path& bundle) {
    if (archive_read_open_filename(a, bundle.c_str(), 1 << 16) != ARCHIVE_OK) return damaged(a);
    uint64_t entries = 0;
    for (;;) {
      struct archive_entry* entry = nullptr;
      const int r = archive_read_next_header(a, &entry);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) return damaged(a);
      if (++entries > options_.max_entries)
        return refused("holds more than " + std::to_string(options_.max_entries) + " entries");
      if (auto s = take(a, entry); !s.ok()) return s;
    }
    if (top_.empty()) return refused("is empty");
    return {};
  }

  util::Error damaged(struct archive* a) {
    const char* why = archive_error_string(a);
    return util::Error(why ? why : "unreadable archive")
        .context("The update bundle is damaged, so it wasn't installed.");
  }

  // The entry's place inside the top folder, or why it can't be taken.
  util::Result<fs::path> place_of(const char* raw) {
    if (!raw || !*raw) return refused("holds an entry without a name");
    const std::string_view name(raw);
    if (name.front() == '/')
      return refused("names an absolute path (\"" + std::string(name) + "\")");
    std::vector<std::string_view> parts;
    for (size_t at = 0; at <= name.size();) {
      const size_t slash = std::min(name.find('/', at), name.size());
      const std::string_view part = name.substr(at, slash - at);
      if (part == "..")
        return refused("names a path outside its folder (\"" + std::string(name) + "\")");
      if (!part.empty() && part != ".") parts.push_back(part);
      at = slash + 1;
    }
    if (parts.empty()) return refused("holds an entry without a name");
    if (top_.empty()) top_ = parts.front();
    if (parts.front() != top_) return refused("holds more than one top folder");
    fs::path place;
    for (size_t i = 1; i < parts.size(); ++i) place /= std::string(parts[i]);
    return place;
  }

  util::Status take(struct archive* a, struct archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string shown = raw ? raw : "";
    TV_ASSIGN(const fs::path place, place_of(raw));
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
      return refused("holds a link (\"" + shown + "\")");
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
      return refused("holds something other than files and folders (\"" + shown + "\")");
    if (archive_entry_perm(entry) & 07000)
      return refused("holds an entry with special permissions (\"" + shown + "\")");
    if (type == AE_IFDIR) {
      if (place.empty()) return {};  // the top folder itself
      return make_folder(into_ / place);
    }
    if (place.empty()) return refused("holds files outside its top folder");
    if (archive_entry_size_is_set(entry) &&
        bytes + static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) >
            options_.max_bytes)
      return too_big();
    const bool runnable = archive_entry_perm(entry) & 0111;
    return write_file(a, into_ / place, runnable ? 0755 : 0644);
  }

  util::Error too_big() const {
    return refused("is larger than " + std::to_string(options_.max_bytes >> 20) + " MiB");
  }

  util::Status make_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return util::Error(ec.message()).context("Couldn't unpack the update");
    ::chmod(dir.c_str(), 0755);
    return {};
  }

  util::Status write_file(struct archive* a, const fs::path& file, mode_t mode) {
    if (auto s = make_folder(file.parent_path()); !s.ok()) return s;
    // Exclusive and never through a link: an entry named twice is refused.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return os_error("Couldn't unpack " + file.filename().string(), errno);
    ::fchmod(fd, mode);
    std::vector<char> buffer(1 << 18);
    util::Status result;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        result = damaged(a);
        break;
      }
      bytes += static_cast<uint64_t>(n);
      if (bytes > options_.max_bytes) {
        result = too_big();
        break;
      }
      if (auto w = util::write_all(fd, std::string_view(buffer.data(), static_cast<size_t>(n)));
          !w.ok()) {
        result = std::move(w).error().context("Couldn't unpack the update");
        break;
      }
    }
    // On disk before any name points at the folder.
    if (result.ok() && ::fsync(fd) != 0) result = os_error("Couldn't unpack the update", errno);
    ::close(fd);
    ++files;
    return result;
  }

  fs::path into_;
  const InstallOptions& options_;
  std::string top_;
};

bool is_version_name(const std::string& v) {
  if (v.empty() || v.front() == '.' || v.size() > 64) return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+')
      return false;
  return true;
}

util::Status swap_current(const fs::path& app, const std::string& version) {
  const fs::path link = app / (".current-" + random_suffix());
  const std::string target = "versions/" + version;
  if (::symlink(target.c_str(), link.c_str()) != 0)
    return os_error("Couldn't make the link to the new version", errno);
  if (::rename(link.c_str(), (app / "current").c_str()) != 0) {
    const int code = errno;
    ::unlink(link.c_str());
    return os_error("Couldn't switch to the new version", code);
  }
  sync_folder(app);
  return {};
}

}  // namespace

util::Result<fs::path> installed_copy(const fs::path& program) {
  std::error_code ec;
  const fs::path exe = fs::canonical(program, ec);
  if (ec) return util::Error(ec.message());
  auto app = paths::app_dir();
  if (!app.ok()) return util::Error(kPortable);
  const fs::path versions = fs::canonical(app.value() / "versions", ec);
  if (ec) return util::Error(kPortable);
  const fs::path inside = exe.lexically_relative(versions);
  // versions/{version}/… : at least the version's folder and a file in it.
  auto first = inside.begin();
  if (inside.empty() || first == inside.end() || *first == ".." || *first == "." ||
      std::distance(inside.begin(), inside.end()) < 2)
    return util::Error(kPortable);
  return exe;
}

util::Result<fs::path> ensure_installed_copy() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return util::Error(std::strerror(errno));
  return installed_copy(std::string(buf, static_cast<size_t>(n)));
}

util::Status install_update(const fs::path& bundle, const settings::Release& release,
                            const InstallOptions& options) {
  auto running = options.running ? installed_copy(*options.running) : ensure_installed_copy();
  if (!running.ok()) return running.error();
  TV_ASSIGN(const fs::path data, paths::data_dir());
  const fs::path folder = update_folder(data);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::Error(ec.message());
  fs::remove(folder / "install-result.txt", ec);
  const fs::path log = folder / "install.log";
  auto failed = [&log](util::Error e) {
    util::append_log(log, "Install failed: " + e.full());
    return e;
  };
  util::append_log(log, "Installing " + release.version + " from " + bundle.string());

  const auto platform = release.platforms.find(tamsivane::kBuildTag);
  if (platform == release.platforms.end())
    return failed(util::Error("The release has no bundle for this computer."));
  if (!is_version_name(release.version))
    return failed(util::Error("The release's version \"" + release.version +
                              "\" can't name a folder, so it wasn't installed."));
  auto hash = sha256_file_hex(bundle);
  if (!hash.ok()) return failed(hash.error());
  if (hash.value() != lower(platform->second.sha256)) return failed(util::Error(kMismatch));
  util::append_log(log, "Checksum verified");

  TV_ASSIGN(const fs::path app, paths::app_dir());
  const fs::path versions = app / "versions";
  fs::create_directories(versions, ec);
  if (ec) return failed(util::Error(ec.message()));
  std::string scratch = (versions / ".unpack-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return failed(os_error("Couldn't unpack the update", errno));
  Unpacked unpacked{scratch};
  ::chmod(scratch.c_str(), 0755);
  BundleReader reader(scratch, options);
  if (auto s = reader.unpack(bundle); !s.ok()) return failed(s.error());
  struct stat st {};
  const fs::path program = fs::path(scratch) / "bin" / "tamsivane";
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return failed(
        util::Error("The update bundle has no bin/tamsivane program, so it wasn't installed."));
  util::append_log(log, "Unpacked " + std::to_string(reader.files) + " files (" +
                            std::to_string(reader.bytes) + " bytes)");

  const fs::path target = versions / release.version;
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    // A folder of that version from an earlier install: exchanged whole, so
    // a link naming it never dangles; the old content goes with the scratch.
    if ((errno != EEXIST && errno != ENOTEMPTY) ||
        ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
      return failed(os_error("Couldn't put the new version in place", errno));
  } else {
    unpacked.folder = target;  // until current names it
  }
  sync_folder(versions);
  if (auto s = swap_current(app, release.version); !s.ok()) return failed(s.error());
  if (unpacked.folder == target) unpacked.folder.clear();
  util::append_log(log, "current now names versions/" + release.version);

  if (auto w = util::write_file_atomic(folder / "install-result.txt", "0\n"); !w.ok())
    util::append_log(log, "Couldn't record the result: " + w.error().full());

  if (!options.relaunch) return {};
  const int pid = options.wait_for.value_or(static_cast<int>(::getpid()));
  const fs::path next = app / "current" / "bin" / "tamsivane";
  auto started = util::spawn_detached(
      {"/bin/sh", "-c", kRelaunchScript, "tamsivane-relaunch", std::to_string(pid), next.string()});
  if (!started.ok())
    return failed(std::move(started).error().context("starting the relaunch helper"));
  util::append_log(log, "Relaunch helper started for process " + std::to_string(pid));
  return {};
}

std::optional<std::string> take_install_result() {
  auto data = paths::data_dir();
  if (!data.ok()) return std::nullopt;
  const fs::path folder = update_folder(data.value());
  const fs::path file = folder / "install-result.txt";
  auto text = util::read_regular_file(file);
  if (!text.ok()) return std::nullopt;
  std::error_code ignored;
  fs::remove(file, ignored);
  std::string_view t = text.value();
  const char* blanks = " \t\r\n\f\v";
  const size_t b = t.find_first_not_of(blanks);
  t = b == std::string_view::npos ? std::string_view()
                                  : t.substr(b, t.find_last_not_of(blanks) - b + 1);
  const bool plus = !t.empty() && t.front() == '+';
  if (plus) t.remove_prefix(1);
  int64_t code = -1;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
  if (t.empty() || (plus && t.front() == '-') || ec != std::errc() || end != t.data() + t.size())
    code = -1;
  switch (code) {
    case 0:
      return std::nullopt;
    case 1602:
      return "The update was cancelled. You can install it again from Settings \xe2\x96\xb8 "
             "General "
             "\xe2\x96\xb8 Updates.";
    case 1641:
    case 3010:
      return "The update is installed. Restart Windows to finish it.";
    default:
      return "The update didn't install (installer error " + std::to_string(code) +
             "). Details: " + (folder / "install.log").string();
  }
}

void remove_old_versions() {
  auto app = paths::app_dir();
  if (!app.ok()) return;
  const fs::path versions = app.value() / "versions";
  std::error_code ec;
  const fs::path current = fs::read_symlink(app.value() / "current", ec);
  const std::string in_use = ec ? std::string() : current.filename().string();
  std::vector<std::string> others;
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(versions, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".unpack-", 0) == 0)
      leftovers.push_back(entry.path());
    else if (name != in_use && entry.is_directory(ec) && !entry.is_symlink(ec))
      others.push_back(name);
  }
  if (in_use.empty()) return;  // without a link nothing says which copy is kept
  std::sort(others.begin(), others.end(),
            [](const std::string& a, const std::string& b) { return is_newer(b, a); });
  // The newest other may still be running: the copy that installed this one.
  if (!others.empty()) others.pop_back();
  for (const auto& name : others) leftovers.push_back(versions / name);
  for (const auto& p : leftovers) fs::remove_all(p, ec);
}

}  // namespace update
