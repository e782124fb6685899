// Any bytes as a resolver's JSON answer and as a TXT text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bimi/dns.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto json = util::json::parse(input); json.ok()) {
    (void)bimi::answer_status(*json);
    // Valid JSON can also be an array or a bare number, so "Answer" is looked up only in an
    // object.
    if (const auto* answer =
            json->kind == util::json::Kind::Object ? json->find("Answer") : nullptr)
      (void)bimi::txt_answers(*answer);
  }
  const std::string text = bimi::unquote_txt(input);
  // Unquoting must never lengthen its input; a longer result traps, which the fuzzer reports as a
  // crash.
  if (text.size() > input.size()) __builtin_trap();
  (void)bimi::record_tags(text);
  (void)bimi::first_bimi_record({text}, "example.com");
  if (auto tags = bimi::first_dmarc_tags({text})) (void)bimi::enforces(*tags, true);
  return 0;
}
