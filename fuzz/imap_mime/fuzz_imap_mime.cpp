// Feeds arbitrary bytes, as a server could send them, to everything that
// reads fetched mail: the header row, the whole-message body with its
// attachments and their bytes, the preview, and the reply context.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imap/headers.hpp"
#include "imap/mime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  imap::HeaderItem item{1,
                        {"\\Seen", std::string(bytes.substr(0, 16))},
                        std::string(bytes.substr(0, 26)),
                        std::string(bytes)};
  store::Folder folder;
  (void)imap::message_from_header(item, 1, 1, "INBOX", folder, imap::flags_summary(item.flags),
                                  true, {}, 0);
  (void)imap::parse_fetched_message("m", bytes);
  if (auto parsed = imap::ParsedMessage::parse(bytes)) {
    for (size_t i = 0; i < parsed->part_count(); ++i) {
      (void)imap::attachment_of_part(*parsed, i);
      (void)parsed->part_text(i);
    }
  }
  (void)imap::preview_text(bytes, true);
  (void)imap::preview_text(bytes, false);
  (void)imap::reply_context(bytes, model::ReplyKind::Forward);
  return 0;
}
