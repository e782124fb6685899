/*
 * Draws the field buttons and passes a click to append_field.
 */
#include "ui/sigs/fields.hpp"

#include <imgui.h>

#include "signatures/signatures.hpp"
#include "ui/sigs/choices.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::sigs {

void insert_field_menu(settings::Prefs& prefs, size_t shown, bool& changed) {
  for (const auto& field : signatures::SIGNATURE_FIELDS) {
    if (!widgets::button(field.label, {})) continue;
    // A `shown` past the end leaves `changed` alone, yet the menu still closes.
    if (append_field(prefs, shown, field.key)) changed = true;
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace ui::sigs
