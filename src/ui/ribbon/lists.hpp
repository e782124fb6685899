// List steps of the ribbon customisation (icons-only and group lists).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ui::ribbon {

// The ids of the (id, label) pairs whose id is none of `listed` (byte for
// byte), in their order; the labels are dropped.
std::vector<std::string> keep_unlisted_ids(
    const std::vector<std::pair<std::string, std::string>>& pairs,
    const std::vector<std::string>& listed);

}  // namespace ui::ribbon
