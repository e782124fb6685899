#include "model/digest.hpp"

#include "util/sha256.hpp"

namespace model {

std::array<uint8_t, 32> sha256(std::string_view bytes) { return util::sha256(bytes); }

}  // namespace model
