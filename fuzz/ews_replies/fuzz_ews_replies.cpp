// Feeds arbitrary bytes to every reader of an EWS reply, and to the time
// parser the readers use on item fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ews/ews.hpp"
#include "ews/item_texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (long status : {200L, 401L, 500L})
    (void)ews::judge_answer(status, std::string(text), status == 401 && size % 2, status != 500);
  (void)ews::read_events(text, 1);
  (void)ews::read_tasks(text, 1);
  (void)ews::read_contacts(text, 1);
  // The one-pass readers, with the reply cut in two where its first byte says.
  size_t cut = size ? data[0] % (size + 1) : 0;
  ews::OnePass<model::CalEvent> events(1);
  ews::OnePass<model::Contact> contacts(1);
  for (auto piece : {text.substr(0, cut), text.substr(cut)}) {
    events.take(piece);
    contacts.take(piece);
  }
  (void)events.finish();
  (void)contacts.finish();
  (void)ews::created_item_id("local-1", text);
  (void)ews::parse_time(text);
  (void)ews::xml_escape(text);
  return 0;
}
