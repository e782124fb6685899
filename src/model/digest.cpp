/*
 * Passes hashing and hex writing on to the util helpers; the array overload first views its digest
 * as a span.
 */
#include "model/digest.hpp"

#include "util/hex.hpp"
#include "util/sha256.hpp"

namespace model {

std::array<uint8_t, 32> sha256(std::string_view bytes) { return util::sha256(bytes); }

void to_hex(std::string& out, std::string_view bytes) { util::hex_lower(bytes, out); }
void to_hex(std::string& out, const std::array<uint8_t, 32>& digest) {
  util::hex_lower(std::span<const uint8_t>(digest), out);
}

}  // namespace model
