// Any bytes as certificate DER for the logo and organisation searches.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bimi/mark.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view der(reinterpret_cast<const char*>(data), size);
  if (auto svg = bimi::certificate_logo(der); svg && svg->size() > bimi::kSvgCap) __builtin_trap();
  if (bimi::issuer_organisation(der).size() > der.size()) __builtin_trap();
  return 0;
}
