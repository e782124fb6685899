// SHA-256 (FIPS 180-4) over OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct evp_md_ctx_st;

namespace util {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of the whole input, in the standard big-endian byte order.
Sha256Digest sha256(std::string_view bytes);

// The running form, for input that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // Ends the hash; the object can't take more input after it.
  Sha256Digest finish();

 private:
  evp_md_ctx_st* ctx_;
};

}  // namespace util
