// A secrets file: one JSON object, name -> value. Where a Secret Service
// answers, each value is sealed with the per-user key kept there (libsodium
// secretbox) and marked "sealed:v1:"; without one, values are stored
// unsealed, marked "plain:", in a 0600 file and the log says so once per
// file. An unmarked value is plain (files written before sealing) and the
// next write seals it. A marked value that can't be unsealed is never taken
// for the plain value; it is carried through later writes unchanged.
//
// Changes are read-modify-write under a lock held across threads (a mutex)
// and processes (flock on a lock file beside the secrets file). A file that
// exists but can't be read as the object is set aside before a write, never
// overwritten. Every write replaces the file atomically.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/key_store.hpp"
#include "util/result.hpp"

namespace secrets {

using util::Result;
using util::Status;

// Every value of the file, unsealed. Missing file: empty. Unreadable file:
// an error. Values that can't be unsealed are left out and reported in
// `unsealable` when given.
Result<std::map<std::string, std::string>> read_secrets(
    const std::string& path, std::vector<std::string>* unsealable = nullptr);

// The value filed under `key`; none when absent. An error when the file
// can't be read, or `unsealable_sentence` when the value can't be unsealed.
Result<std::optional<std::string>> read_secret(const std::string& path, const std::string& key,
                                               std::string_view unsealable_sentence);

// How often this process has read the file at `path` from disk. Reads come
// from memory while the file is unchanged, so a pass asking for one
// password per folder reads it once.
size_t file_reads(const std::string& path);

// What a write that removes the last value leaves: an empty object, or no
// file at all.
enum class WhenEmpty { KeepFile, Delete };

// Sets (or, with none, removes) one value and rewrites the file whole.
Status write_secret(const std::string& path, const std::string& key,
                    const std::optional<std::string>& value,
                    WhenEmpty when_empty = WhenEmpty::KeepFile);
// The same for a caller already holding RegistryLock on path + ".lock".
Status write_secret_locked(const std::string& path, const std::string& key,
                           const std::optional<std::string>& value,
                           WhenEmpty when_empty = WhenEmpty::KeepFile);

// The sentence standard error gave when this process stored the values of
// the file of that name ("mail-secrets.json") unsealed; none until then.
std::optional<std::string> unsealed_notice(std::string_view file_name);

// Holds the registry lock (mutex + flock on `lock_path`) for its lifetime.
// A holder writes with write_secret_locked (a second flock would wait on
// the first).
class RegistryLock {
 public:
  explicit RegistryLock(const std::string& lock_path);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace secrets
