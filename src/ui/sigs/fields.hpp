// The signature editor's "Insert field" drop-down, drawn inside the menu its
// button opens. The editor (the Settings window's Signatures page) owns the
// signature set, which one is shown and the page's changed flag, which makes
// the page save the set at the end of the frame.
#pragma once

#include <cstddef>

#include "settings/signatures.hpp"

namespace ui::sigs {

// One button per field of signatures::SIGNATURE_FIELDS, by its label. A
// choice appends "{{key}}" to the end of the shown signature's HTML (never at
// a cursor), sets `changed` and closes the menu.
void insert_field_menu(settings::Prefs& prefs, size_t shown, bool& changed);

}  // namespace ui::sigs
