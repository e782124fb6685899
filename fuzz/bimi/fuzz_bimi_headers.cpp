// Any bytes as a header block; the first line also names the From domain.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bimi/headers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  std::string_view domain = input.substr(0, nl == std::string_view::npos ? 0 : nl);
  auto headers = bimi::parse_header_block(input);
  for (const auto& [name, value] : headers)
    if (name.find('\n') != std::string::npos || value.find('\n') != std::string::npos)
      __builtin_trap();
  (void)bimi::dmarc_passed(headers, domain);
  return 0;
}
