// Feeds arbitrary bytes to the readers behind sync and fetch: a header
// block, a stored sync token, and the ids a cached body or a server rule
// hands back later. (COPYUID answers go through the wire fuzzer.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imap/fetch.hpp"
#include "imap/sync.hpp"
#include "imap/vnr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)imap::parse_header_block(text);
  (void)imap::stored_state(std::string(text));
  (void)imap::parse_attachment_id(text);
  (void)imap::parse_rule_id(text);
  return 0;
}
