// The "Add button" menu of the ribbon customisation window: a search box
// over the command list, one button per command that matches. Its search
// text belongs to the caller (the window's state, shared by every group's
// menu); it owns nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/ribbon.hpp"
#include "ui/cmdk/commands.hpp"

namespace ui::cmdk {

// The commands whose label, lower-cased, holds the search text trimmed and
// lower-cased, in table order; every command for an empty text. Letters
// must stand together: this is not the palette's scattered match.
std::vector<const Command*> command_search_matches(std::string_view search);

// Draws the menu's content; a chosen command appends a button for it (empty
// label: the ribbon shows the command's own) and closes the menu. The same
// command may be added again.
void command_search(std::string& search, std::vector<settings::CustomButton>& buttons);

}  // namespace ui::cmdk
