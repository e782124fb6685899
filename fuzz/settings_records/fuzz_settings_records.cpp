// Run by hand (not in CI), from a clang build with -DTAMSIVANE_FUZZ=ON:
//   fuzz_settings_records <work-corpus-dir> fuzz/settings_records/corpus -max_total_time=600
// Feeds arbitrary bytes to the settings readers. Besides not crashing, a text
// that reads must write back to a text that reads to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "settings/layout.hpp"
#include "settings/lists.hpp"
#include "settings/policy.hpp"
#include "settings/ribbon.hpp"
#include "settings/sign_in.hpp"
#include "settings/update.hpp"

namespace {

template <class T>
void check(std::string_view text) {
  auto first = settings::read_record<T>(text);
  if (!first.ok()) return;
  const std::string written = util::json::to_json(*first);
  auto second = settings::read_record<T>(written);
  if (!second.ok() || !(*second == *first)) std::abort();
  if (util::json::to_json(*second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check<settings::Envelope>(text);
  check<settings::Release>(text);
  check<settings::SignInConfig>(text);
  check<settings::Tokens>(text);
  check<settings::Layout>(text);
  check<settings::Saved>(text);
  check<settings::RibbonCfg>(text);
  check<settings::Prefs>(text);
  check<std::vector<settings::Snippet>>(text);
  check<std::vector<settings::Rule>>(text);
  check<std::vector<settings::Tag>>(text);
  check<std::vector<settings::LogEntry>>(text);
  check<settings::AutoLabelConfig>(text);
  check<settings::AutoDraftConfig>(text);
  if (auto accounts = settings::read_accounts(text); accounts.ok()) {
    auto back = settings::read_accounts(settings::write_accounts(*accounts));
    if (!back.ok() || *back != *accounts) std::abort();
  }
  (void)settings::read_policy_json(text);
  (void)settings::read_policy_plist_bytes(text);
  return 0;
}
