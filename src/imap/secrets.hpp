// The password file "mail-secrets.json": one JSON object, account key ->
// password. Where a Secret Service answers, each value is sealed with a
// per-user key kept there (libsodium secretbox) and marked "sealed:v1:";
// without one, values are stored unsealed, marked "plain:", in a 0600 file and
// the log says so once. A marked value that can't be unsealed is an error, never a
// password; it is carried through later writes unchanged.
//
// Changes are read-modify-write under a lock held across threads (a mutex)
// and processes (flock on a lock file beside the secrets file). A file that
// exists but can't be read as the object is set aside before a write, never
// overwritten.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "secrets/key_store.hpp"
#include "util/result.hpp"

namespace imap {

using util::Result;
using util::Status;

// The key store lives below, shared with the Microsoft 365 tokens.
using secrets::default_key_store;
using secrets::fixed_key_store;
using secrets::KeyStore;
using secrets::secret_service_key_store;
using secrets::set_default_key_store;

// Every value of the file, unsealed. Missing file: empty. Unreadable file:
// an error. Values that can't be unsealed are left out and reported in
// `unsealable` when given.
Result<std::map<std::string, std::string>> read_secrets(
    const std::string& path, std::vector<std::string>* unsealable = nullptr);

// The value filed under `key`; none when absent. An error when the file
// can't be read or the value can't be unsealed.
Result<std::optional<std::string>> read_secret(const std::string& path, const std::string& key);

// Sets (or, with none, removes) one value and rewrites the file whole.
Status write_secret(const std::string& path, const std::string& key,
                    const std::optional<std::string>& value);

// Holds the registry lock (mutex + flock on `lock_path`) for its lifetime.
class RegistryLock {
 public:
  explicit RegistryLock(const std::string& lock_path);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace imap
