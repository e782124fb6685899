// Any bytes as a Markdown body (and as plain text), and as unsubscribe
// header values and an HTML body to search. Nothing may crash, and no raw
// markup typed by the user may come out as a tag.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "markdown/markdown.hpp"
#include "unsub/unsub.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string html = markdown::to_html(input);
  if (html.find("<script") != std::string::npos) __builtin_trap();
  (void)markdown::body_to_html(input, false);
  size_t cut = input.find('\n');
  std::string_view first = input.substr(0, cut);
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  unsub::UnsubscribeInfo info = unsub::parse_list_unsubscribe(first, rest);
  if (info.mailto) {
    for (char c : info.mailto->subject) {
      if (c == '\r' || c == '\n') __builtin_trap();
    }
  }
  (void)unsub::find_unsubscribe_link(input);
  return 0;
}
