/*
 * Makes and checks the Ed25519 signatures on update manifests through OpenSSL, and computes
 * SHA-256 hex digests of strings and files. Signing and deriving a public key both turn the seed
 * into an OpenSSL key first, while verification starts from a Base64 public key and parses the
 * payload only once the signature has passed. Failures return as Result errors, worded by OpenSSL
 * when its error queue holds an entry and by a fixed sentence otherwise.
 */
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "update/update.hpp"
#include "util/base64.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"

namespace update {

namespace {

// The strict decoder answers nothing without a reason; this is its sentence.
constexpr const char* kBadBase64 = "invalid Base64";
constexpr const char* kNotSigned = "The update information isn't signed by Wrenfield. Ignoring it.";

// Deleters for the two OpenSSL handles, so that every early return below releases what was made
// before it.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Reports the oldest queued error, then empties the queue so that leftovers can't be blamed on a
// later call. The fallback serves failures that queue nothing, such as a wrong output length.
std::string openssl_error(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The seed's length isn't checked here: OpenSSL refuses any Ed25519 seed that isn't 32 bytes, and
// that becomes the error.
util::Result<Key> private_key(std::string_view seed) {
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()));
  if (!key) return util::Error(openssl_error("bad key file"));
  return key;
}

}  // namespace

util::Result<settings::Release> verify_envelope(const settings::Envelope& envelope,
                                                std::string_view public_key_base64) {
  auto raw = util::base64_decode(public_key_base64);
  if (!raw) return util::Error(kBadBase64);
  if (raw->size() != 32) return util::Error("bad public key");
  // OpenSSL takes any 32 bytes here; a key that is no curve point fails the
  // verification below instead.
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(*raw), raw->size()));
  if (!key) return util::Error(openssl_error("bad public key"));
  auto signature = util::base64_decode(envelope.signature);
  if (!signature) return util::Error(kBadBase64);
  if (signature->size() != 64) return util::Error("bad signature length");
  Ctx ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so the digest argument must be null and the whole message goes
  // through the one-shot call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return util::Error(openssl_error(kNotSigned));
  const int ok = EVP_DigestVerify(ctx.get(), bytes(*signature), signature->size(),
                                  bytes(envelope.payload), envelope.payload.size());
  // A failed verification may leave entries in the queue, which the next openssl_error would
  // otherwise report.
  ERR_clear_error();
  // 0 means a mismatch and a negative number another failure, so only exactly 1 passes.
  if (ok != 1) return util::Error(kNotSigned);
  return settings::read_record<settings::Release>(envelope.payload);
}

util::Result<std::string> sign(std::string_view seed, std::string_view message) {
  auto key = private_key(seed);
  if (!key.ok()) return key.error();
  Ctx ctx(EVP_MD_CTX_new());
  std::string out(64, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written.
  size_t len = out.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.value().get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes(message),
                     message.size()) != 1 ||
      len != 64)
    return util::Error(openssl_error("Couldn't sign the manifest"));
  return out;
}

util::Result<std::string> public_key_of(std::string_view seed) {
  auto key = private_key(seed);
  if (!key.ok()) return key.error();
  std::string out(32, '\0');
  size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key.value().get(), reinterpret_cast<unsigned char*>(out.data()),
                                  &len) != 1 ||
      len != 32)
    return util::Error(openssl_error("bad key file"));
  return out;
}

std::string public_key() {
  const char* given = std::getenv("TAMSIVANE_UPDATE_PUBLIC_KEY");
  if (given == nullptr) return TAMSIVANE_UPDATE_PUBLIC_KEY;
  static std::once_flag said;
  std::call_once(said, [] {
    std::fputs("Update manifests are checked against the key in TAMSIVANE_UPDATE_PUBLIC_KEY\n",
               stderr);
  });
  return given;
}

std::string sha256_hex(std::string_view data) {
  std::string out;
  util::hex_lower(data, out);
  return out;
}

util::Result<std::string> sha256_file_hex(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::Error(std::strerror(errno));
  util::Sha256 hash;
  std::string piece(262144, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return util::Error(std::strerror(e));
    }
    if (n == 0) break;
    // A read may fill only part of the buffer; beyond n lie bytes of an earlier read.
    hash.update(std::string_view(piece.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return util::hex_lower(hash.finish());
}

}  // namespace update
