/*
 * Filters the pairs with a linear search of `listed` for each, so an id that occurs twice among
 * them is kept twice.
 */
#include "ui/ribbon/lists.hpp"

#include <algorithm>

namespace ui::ribbon {

std::vector<std::string> keep_unlisted_ids(
    const std::vector<std::pair<std::string, std::string>>& pairs,
    const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  for (const auto& [id, label] : pairs) {
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) out.push_back(id);
  }
  return out;
}

}  // namespace ui::ribbon
