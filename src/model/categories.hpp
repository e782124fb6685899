// Tags against a mailbox's master category list, shared by the engine's
// reconciliation and the tag settings: the "preset<n>" colour texts and the
// merge in which the server's categories win.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/order.hpp"
#include "util/unicode.hpp"

namespace model {

// The category colour presets are numbered 0 to 24.
inline constexpr int32_t kCategoryPresets = 25;

// "preset" and an integer 0 to 24 (a sign and leading zeros allowed) gives it;
// everything else -1.
int32_t parse_preset_color(std::string_view text);

// Merges local tags (anything with name, color and id) with the server's
// categories (anything with name, color text and id): every category the
// server lists comes in with its name and colour; a local tag without an id
// whose name (ASCII case aside) the server doesn't list is kept and also
// returned for creating on the server. A local tag with an id the server no
// longer lists was deleted there and is dropped. The merged list is in
// category order.
template <class Tag, class Category>
std::pair<std::vector<Tag>, std::vector<Tag>> merge_master_categories(const std::vector<Tag>& local,
                                                                      const std::vector<Category>& master) {
  std::vector<Tag> merged, to_create;
  for (const auto& c : master) {
    Tag t{};
    t.name = c.name;
    t.color = parse_preset_color(c.color);
    t.id = c.id;
    merged.push_back(std::move(t));
  }
  for (const auto& tag : local) {
    if (!tag.id.empty()) continue;
    const bool known = std::any_of(merged.begin(), merged.end(),
                                   [&](const Tag& m) { return util::ascii_iequals(m.name, tag.name); });
    if (known) continue;
    merged.push_back(tag);
    to_create.push_back(tag);
  }
  sort_categories(merged);
  return {std::move(merged), std::move(to_create)};
}

}  // namespace model
