// A byte count as people read it in attachment lists and messages.
#pragma once

#include <cstdint>
#include <string>

namespace util {

// "512 B", "12 KB" (no decimals), "3.3 MB" (one), "1.25 GB" (two); units of
// 1,024.
std::string format_size(int64_t bytes);

}  // namespace util
