/*
 * Filters recipients against a list of addresses by linear search, ignoring ASCII case at least on
 * the recipients' side; kept pairs retain their spelling, and duplicates stay.
 */
#include "mcp/recipients.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace mcp {

std::vector<std::pair<std::string, std::string>> other_recipients(
    const std::vector<std::pair<std::string, std::string>>& recipients,
    const std::vector<std::string>& addresses) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : recipients) {
    const std::string lower = util::to_lower(r.second);
    if (std::find(addresses.begin(), addresses.end(), lower) == addresses.end()) out.push_back(r);
  }
  return out;
}

}  // namespace mcp
