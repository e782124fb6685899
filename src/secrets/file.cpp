#include "secrets/file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "util/base64.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace secrets {

using util::Error;

namespace {

// Values stored unsealed by this program carry this mark, so that a password
// that happens to begin like a sealed value is never taken for one. Values
// without either mark are plain too (files written before sealing).
constexpr std::string_view kPlainMark = "plain:";

std::recursive_mutex& registry_mutex() {
  static std::recursive_mutex m;
  return m;
}

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::mutex& notices_mutex() {
  static std::mutex m;
  return m;
}

// File name -> the sentence said about it; the window shows the same words.
std::map<std::string, std::string, std::less<>>& notices() {
  static std::map<std::string, std::string, std::less<>> said;
  return said;
}

// Once per file name and process.
void log_unsealed_once(const std::string& path) {
  const std::string name = file_name(path);
  const std::string sentence = "No Secret Service answered: the values of " + name +
                               " are stored unsealed in a file only this user can read.";
  {
    std::lock_guard lock(notices_mutex());
    if (!notices().emplace(name, sentence).second) return;
  }
  std::fputs(util::log_line(std::time(nullptr), sentence).c_str(), stderr);
}

// The file's members as stored (sealed or not). Missing: empty.
Result<std::map<std::string, std::string>> read_stored(const std::string& path,
                                                       bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = bool(in);
  if (!in) return std::map<std::string, std::string>{};
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    auto j = nlohmann::json::parse(ss.str());
    if (!j.is_object()) return Error(file_name(path) + " isn't a JSON object");
    std::map<std::string, std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!it.value().is_string()) return Error(file_name(path) + " holds a value that isn't text");
      out[it.key()] = it.value().get<std::string>();
    }
    return out;
  } catch (const std::exception&) {
    return Error(file_name(path) + " isn't readable JSON");
  }
}

// What says a file is the one read before: an atomic replace gives a new
// inode, a change in place a new change time.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A sync pass asks for the same passwords folder after folder; the file is
// read again only once it has changed on disk (other processes write it).
struct Kept {
  Stamp stamp;
  std::map<std::string, std::string> stored;
  // File times tick coarsely and inode numbers come back: a file changed
  // just before it was read could change again under the same stamp, so
  // only a file already a while old when read is taken from memory.
  bool settled = false;
};

bool settled_when_read(const timespec& mtime) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return mtime.tv_sec + 1 < now.tv_sec;
}

struct ReadCache {
  std::mutex mutex;
  std::unordered_map<std::string, Kept> files;
  std::unordered_map<std::string, size_t> reads;
};
ReadCache& read_cache() {
  static ReadCache cache;
  return cache;
}

void forget(const std::string& path) {
  std::lock_guard lock(read_cache().mutex);
  read_cache().files.erase(path);
}

// read_stored, from memory while the file is unchanged. A missing file is
// read as empty without opening; an unreadable one is never kept.
Result<std::map<std::string, std::string>> read_stored_kept(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    forget(path);
    if (err == ENOENT) return std::map<std::string, std::string>{};
    return read_stored(path);
  }
  const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  ReadCache& cache = read_cache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.files.find(path);
    if (it != cache.files.end() && it->second.settled && it->second.stamp == stamp)
      return it->second.stored;
    ++cache.reads[path];
  }
  auto stored = read_stored(path);
  std::lock_guard lock(cache.mutex);
  if (stored.ok())
    cache.files[path] = Kept{stamp, *stored, settled_when_read(stamp.mtime)};
  else
    cache.files.erase(path);
  return stored;
}

// Moves an unreadable file out of the way, so that no write replaces the
// only copy of passwords a person may still recover by hand.
void set_aside(const std::string& path) {
  std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
}

}  // namespace

size_t file_reads(const std::string& path) {
  std::lock_guard lock(read_cache().mutex);
  auto it = read_cache().reads.find(path);
  return it == read_cache().reads.end() ? 0 : it->second;
}

std::optional<std::string> unsealed_notice(std::string_view name) {
  std::lock_guard lock(notices_mutex());
  auto it = notices().find(name);
  if (it == notices().end()) return std::nullopt;
  return it->second;
}

RegistryLock::RegistryLock(const std::string& lock_path) {
  registry_mutex().lock();
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

RegistryLock::~RegistryLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the flock
  registry_mutex().unlock();
}

Result<std::map<std::string, std::string>> read_secrets(const std::string& path,
                                                        std::vector<std::string>* unsealable) {
  if (sodium_init() < 0) return Error("libsodium can't start");
  TV_ASSIGN(auto stored, read_stored_kept(path));
  std::map<std::string, std::string> out;
  std::optional<KeyStore::Key> key;
  bool key_asked = false;
  for (auto& [name, value] : stored) {
    if (!is_sealed(value)) {
      out[name] = value.substr(0, kPlainMark.size()) == kPlainMark ? value.substr(kPlainMark.size())
                                                                   : value;
      continue;
    }
    if (!key_asked) {
      key = default_key_store()->key();
      key_asked = true;
    }
    auto plain = key ? unseal(*key, value) : std::nullopt;
    if (plain)
      out[name] = std::move(*plain);
    else if (unsealable)
      unsealable->push_back(name);
  }
  return out;
}

Result<std::optional<std::string>> read_secret(const std::string& path, const std::string& key,
                                               std::string_view unsealable_sentence) {
  std::vector<std::string> unsealable;
  TV_ASSIGN(auto values, read_secrets(path, &unsealable));
  if (std::find(unsealable.begin(), unsealable.end(), key) != unsealable.end())
    return Error(std::string(unsealable_sentence));
  auto it = values.find(key);
  if (it == values.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Status write_secret(const std::string& path, const std::string& key,
                    const std::optional<std::string>& value, WhenEmpty when_empty) {
  if (sodium_init() < 0) return Error("libsodium can't start");
  RegistryLock lock(path + ".lock");
  return write_secret_locked(path, key, value, when_empty);
}

Status write_secret_locked(const std::string& path, const std::string& key,
                           const std::optional<std::string>& value, WhenEmpty when_empty) {
  if (sodium_init() < 0) return Error("libsodium can't start");
  // A change always starts from the file as it is now, never a kept copy.
  forget(path);
  bool exists = false;
  auto stored = read_stored(path, &exists);
  std::map<std::string, std::string> members;
  if (stored.ok()) {
    members = std::move(*stored);
  } else {
    set_aside(path);
  }
  if (value)
    members[key] = std::string(kPlainMark) + *value;
  else
    members.erase(key);
  if (members.empty() && when_empty == WhenEmpty::Delete) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // already gone is as good
    return {};
  }
  auto sealing_key = default_key_store()->key();
  if (!sealing_key) log_unsealed_once(path);
  nlohmann::json j = nlohmann::json::object();
  for (auto& [name, v] : members) {
    if (is_sealed(v)) {
      j[name] = v;  // sealed values stay as they are, readable or not
      continue;
    }
    std::string plain =
        v.substr(0, kPlainMark.size()) == kPlainMark ? v.substr(kPlainMark.size()) : v;
    j[name] = sealing_key ? seal(*sealing_key, plain) : std::string(kPlainMark) + plain;
    sodium_memzero(plain.data(), plain.size());
  }
  std::string text = j.dump();
  auto written = util::write_file_atomic(path, text);
  sodium_memzero(text.data(), text.size());
  if (!written.ok()) return Error("write " + path);
  return {};
}

}  // namespace secrets
