/*
 * Encrypts secrets into marked text and finds the 32-byte key for it. A caller takes a store from
 * default_key_store(), asks it for key() and hands the result to seal or unseal, which touch no
 * store themselves. The libsecret store looks up or creates its key once and remembers the
 * outcome; the default slot has its own mutex and can be swapped.
 */
#include "secrets/key_store.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <mutex>

#include "util/base64.hpp"

namespace secrets {

namespace {

std::mutex& default_store_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KeyStore>& default_store_slot() {
  static std::shared_ptr<KeyStore> store;
  return store;
}

// Lookup and store share this schema and the same purpose attribute, so a key saved by one run is
// found by the next. The null name ends the attribute list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "org.tamsivane.SealingKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  std::optional<Key> key() override {
    std::lock_guard lock(mutex_);
    if (tried_) return key_;
    // Set before any work, so a failure is remembered too: later calls return none without asking
    // the Secret Service again.
    tried_ = true;
    if (sodium_init() < 0) return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(key_schema(), nullptr, &error, "purpose",
                                               "mail-secrets", nullptr);
    if (error) {
      g_error_free(error);
      return std::nullopt;  // no Secret Service
    }
    if (found) {
      auto bytes = util::base64_decode(found);
      secret_password_free(found);
      // An item that doesn't decode to exactly 32 bytes gives none and stays in the keyring; no
      // new key replaces it.
      if (!bytes || bytes->size() != 32) return std::nullopt;
      Key k;
      std::copy(bytes->begin(), bytes->end(), k.begin());
      key_ = k;
      return key_;
    }
    Key k;
    randombytes_buf(k.data(), k.size());
    std::string text =
        util::base64_encode(std::string_view(reinterpret_cast<const char*>(k.data()), k.size()));
    gboolean stored = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT,
                                                 "Tamsivane mail passwords", text.c_str(), nullptr,
                                                 &error, "purpose", "mail-secrets", nullptr);
    sodium_memzero(text.data(), text.size());
    if (error) g_error_free(error);
    // A key that wasn't saved is dropped, since nothing could open what it sealed once the process
    // ends.
    if (stored) key_ = k;
    return key_;
  }

 private:
  std::mutex mutex_;
  bool tried_ = false;
  std::optional<Key> key_;
};

class FixedKeyStore final : public KeyStore {
 public:
  explicit FixedKeyStore(std::optional<Key> k) : key_(k) {}
  std::optional<Key> key() override { return key_; }

 private:
  std::optional<Key> key_;
};

}  // namespace

// A fresh random nonce makes equal plain texts seal differently. Five plain bytes give a 21-byte
// box (16 for the MAC), 45 bytes with the 24-byte nonce, so 60 Base64 characters follow the mark.
std::string seal(const KeyStore::Key& key, std::string_view plain) {
  std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
  randombytes_buf(nonce.data(), nonce.size());
  std::string box(plain.size() + crypto_secretbox_MACBYTES, '\0');
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        reinterpret_cast<const unsigned char*>(nonce.data()), key.data());
  return std::string(kSealedMark) + util::base64_encode(nonce + box);
}

// The mark is cut off by length, not compared, so the text must have passed is_sealed. A wrong key
// or a changed byte fails the MAC check and gives none.
std::optional<std::string> unseal(const KeyStore::Key& key, std::string_view sealed) {
  auto bytes = util::base64_decode(sealed.substr(kSealedMark.size()));
  if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes->data());
  const auto* box = nonce + crypto_secretbox_NONCEBYTES;
  size_t box_size = bytes->size() - crypto_secretbox_NONCEBYTES;
  std::string plain(box_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, box_size,
                                 nonce, key.data()) != 0)
    return std::nullopt;
  return plain;
}

bool is_sealed(std::string_view value) {
  return value.substr(0, kSealedMark.size()) == kSealedMark;
}

std::shared_ptr<KeyStore> secret_service_key_store() {
  static std::shared_ptr<KeyStore> store = std::make_shared<SecretServiceKeyStore>();
  return store;
}

std::shared_ptr<KeyStore> default_key_store() {
  std::lock_guard lock(default_store_mutex());
  // Filled on first use; after set_default_key_store(nullptr) the next call puts the libsecret
  // store back.
  if (!default_store_slot()) default_store_slot() = secret_service_key_store();
  return default_store_slot();
}

void set_default_key_store(std::shared_ptr<KeyStore> store) {
  std::lock_guard lock(default_store_mutex());
  default_store_slot() = std::move(store);
}

std::shared_ptr<KeyStore> fixed_key_store(std::optional<KeyStore::Key> key) {
  return std::make_shared<FixedKeyStore>(key);
}

}  // namespace secrets

namespace secrets {

bool start_sodium() { return sodium_init() >= 0; }

}  // namespace secrets
