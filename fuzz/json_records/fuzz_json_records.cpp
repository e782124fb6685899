// Run by hand (not in CI), from a clang build with -DTAMSIVANE_FUZZ=ON:
//   fuzz_json_records <work-corpus-dir> fuzz/json_records/corpus -max_total_time=600
// Feeds arbitrary bytes to every record reader. Besides not crashing, a text
// that reads must write back to a text that reads to an equal value, since
// the store relies on writer and reader agreeing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"
#include "model/event.hpp"
#include "model/message.hpp"
#include "model/op.hpp"
#include "model/sync_state.hpp"
#include "model/task.hpp"
#include "util/json.hpp"

namespace {

template <class T>
void check(std::string_view text) {
  auto first = util::json::from_json<T>(text);
  if (!first.ok()) return;
  const std::string written = util::json::to_json(*first);
  auto second = util::json::from_json<T>(written);
  if (!second.ok() || !(*second == *first)) std::abort();
  if (util::json::to_json(*second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check<model::Op>(text);
  check<model::Outgoing>(text);
  check<model::CalEvent>(text);
  check<model::Contact>(text);
  check<model::Task>(text);
  check<model::State>(text);
  check<std::vector<model::Recipient>>(text);
  check<std::vector<model::Attachment>>(text);
  check<model::Importance>(text);
  check<model::EventResponse>(text);
  if (auto contact = util::json::from_json<model::Contact>(text); contact.ok())
    (void)contact->to_json_value().dump();
  return 0;
}
