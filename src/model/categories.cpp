/*
 * Reads a category colour text digit by digit for merge_master_categories, which stores the -1 of
 * an unreadable text as the tag's colour.
 */
#include "model/categories.hpp"

namespace model {

int32_t parse_preset_color(std::string_view text) {
  constexpr std::string_view kPrefix = "preset";
  if (text.substr(0, kPrefix.size()) != kPrefix) return -1;
  std::string_view rest = text.substr(kPrefix.size());
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return -1;
  int64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return -1;
    // Capping at each step prevents overflow: "preset999" goes 9, 25, 25 and ends as -1.
    value = std::min<int64_t>(value * 10 + (c - '0'), kCategoryPresets);  // past the range is enough
  }
  if (negative) value = -value;
  return value >= 0 && value < kCategoryPresets ? static_cast<int32_t>(value) : -1;
}

}  // namespace model
