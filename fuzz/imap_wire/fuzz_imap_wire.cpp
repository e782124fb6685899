// Feeds arbitrary bytes to the readers of server answers: one response (as
// the client assembles it, literals inline) and everything derived from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "imap/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = imap::parse_response(text);
  if (r.ok()) {
    imap::CommandResult result;
    result.untagged.push_back(*r);
    result.done = *r;
    (void)imap::list_entry(*r);
    (void)imap::status_info(*r);
    (void)imap::select_info(result);
    (void)imap::search_uids(result);
    for (const auto& rec : imap::fetch_records(result)) {
      (void)rec.uid();
      (void)rec.flags();
      (void)rec.section("BODY[");
    }
    (void)imap::capabilities(result);
    (void)imap::copy_uids(result);
  }
  (void)imap::decode_mailbox_name(text);
  (void)imap::keyword_to_tag(text);
  (void)imap::parse_message_id(text);
  (void)imap::split_folder_id(text);
  return 0;
}
