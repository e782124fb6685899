// Sealing of secrets at rest: a per-user key kept in the desktop's Secret
// Service (libsecret) seals values with libsodium's secretbox. Sealed texts
// carry kSealedMark; a marked text that can't be unsealed is never taken for
// the plain value. The mail passwords and the Microsoft 365 tokens both use it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace secrets {

inline constexpr std::string_view kSealedMark = "sealed:v1:";

// Where the sealing key lives. key() is none when no Secret Service answers.
class KeyStore {
 public:
  using Key = std::array<uint8_t, 32>;
  virtual ~KeyStore() = default;
  virtual std::optional<Key> key() = 0;
};

// The desktop's Secret Service through libsecret; the key is made on first
// use and kept for the life of the process.
std::shared_ptr<KeyStore> secret_service_key_store();
// The key store the program uses; tests replace it so that they never reach
// the user's keyring.
std::shared_ptr<KeyStore> default_key_store();
void set_default_key_store(std::shared_ptr<KeyStore> store);

// A fixed key, or none: for tests.
std::shared_ptr<KeyStore> fixed_key_store(std::optional<KeyStore::Key> key);

// kSealedMark and the Base64 of nonce and box. libsodium must be started
// (sodium_init) by the caller's module or by start_sodium().
std::string seal(const KeyStore::Key& key, std::string_view plain);
// None when the text isn't sealed with this key.
std::optional<std::string> unseal(const KeyStore::Key& key, std::string_view sealed);
bool is_sealed(std::string_view value);
// False when libsodium can't start.
bool start_sodium();

}  // namespace secrets
