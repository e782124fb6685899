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

#include "secrets/file.hpp"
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

// The file layer lives below too; the passwords name their own sentence.
using secrets::read_secrets;
using secrets::RegistryLock;
using secrets::write_secret;

// The password filed under `key`; none when absent. An error when the file
// can't be read or the value can't be unsealed.
inline Result<std::optional<std::string>> read_secret(const std::string& path,
                                                      const std::string& key) {
  return secrets::read_secret(
      path, key, "The saved password can't be unlocked on this computer. Enter it again.");
}

}  // namespace imap
