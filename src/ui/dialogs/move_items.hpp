// The Move Items window: a filter box and the folders of the mailboxes the
// messages come from; a click or Enter picks the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// The mailboxes, in the App's order, holding at least one of the loaded
// messages among `ids`.
std::vector<int64_t> move_source_mailboxes(const mod::App& app,
                                           const std::vector<std::string>& ids);

// One line of the target list: a mailbox heading, or a folder entry.
struct MoveTarget {
  bool heading = false;
  std::string text;       // the heading's name, or the indent and the folder's name
  std::string folder_id;  // empty for a heading
  bool operator==(const MoveTarget&) const = default;
};
// The lines for `filter` (lower-cased inside): indents of four spaces per
// level with no filter, none with one.
std::vector<MoveTarget> move_targets(const mod::App& app, const std::vector<int64_t>& sources,
                                     const std::string& filter);

// The window's body; the picked folder, if any this frame.
std::optional<std::string> move_items_form(mod::App& app, mod::MoveItemsDialog& dialog,
                                           const std::vector<int64_t>& sources);

}  // namespace ui::dialogs
