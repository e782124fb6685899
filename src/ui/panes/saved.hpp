// The texts a saved layout keeps for each Mail tab's location, and reading
// them back against the cache. A search is never saved: the location it
// replaced is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/list_source.hpp"
#include "store/store.hpp"

namespace ui::panes {

// Between a location's text and the split-inbox tab it had selected.
inline constexpr char kSplitTabSeparator = '\x1f';

// "f:<folder>", "u:<well-known>", "flag", "q:<query>"; nothing for a search.
std::optional<std::string> location_text(const model::ListSource& source);
// The location text followed, when a tab is selected, by U+001F and its id.
std::optional<std::string> saved_location_text(const model::ListSource& source,
                                               std::string_view split_tab);
// The text before the first U+001F and the split-tab id after it.
std::pair<std::string, std::string> split_saved_text(std::string_view text);

struct RestoredLocation {
  model::ListSource source;
  std::string title;
  std::optional<int64_t> mailbox;
};
// The location a text names, titled as the folder pane would title it;
// nothing for an unknown text, a folder that is gone or a store error.
std::optional<RestoredLocation> restore_location(const store::Store& store, std::string_view text);

}  // namespace ui::panes
