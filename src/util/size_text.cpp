/*
 * Picks the unit from the exact byte count, then prints the scaled value with more decimals for
 * the larger units.
 */
#include "util/size_text.hpp"

#include <cstdio>

namespace util {

std::string format_size(int64_t bytes) {
  constexpr double kKiB = 1024.0, kMiB = 1048576.0, kGiB = 1073741824.0;
  const double b = static_cast<double>(bytes);
  char text[64];
  // A negative count lands here too and is printed in plain bytes.
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  else if (bytes < 1048576)
    std::snprintf(text, sizeof text, "%.0f KB", b / kKiB);
  else if (bytes < 1073741824)
    std::snprintf(text, sizeof text, "%.1f MB", b / kMiB);
  else
    std::snprintf(text, sizeof text, "%.2f GB", b / kGiB);
  return text;
}

}  // namespace util
