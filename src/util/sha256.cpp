#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace util {

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest out{};
  unsigned int len = 0;
  // EVP_Digest fails only when the library itself is broken (no SHA-256
  // provider, out of memory); a wrong digest would silently corrupt caches
  // and sign-ins, so stop instead.
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != out.size())
    std::abort();
  return out;
}

}  // namespace util
