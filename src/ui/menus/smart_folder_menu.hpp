// The folder pane's smart-folder row menu. Drawing fills one slot per kind of
// choice; the pane carries the slots out after its rows.
#pragma once

#include <optional>
#include <string>

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::mail {

struct SmartFolderSlots {
  std::optional<store::SmartFolder> edit, open;
  std::optional<std::string> rule;    // the smart folder's query
  std::optional<std::string> remove;  // its id
};

// The menu's entries, drawn inside the open pop-up.
void smart_folder_menu(const store::SmartFolder& folder, SmartFolderSlots& slots);

// Edit opens the smart-folder editor, open a new pane on its query, rule the
// rule editor on its conditions; delete drops it from the stored list (never
// while that list can't be read) and reloads the section.
void carry_out_smart_folder_slots(mod::App& app, SmartFolderSlots& slots);

}  // namespace ui::mail
