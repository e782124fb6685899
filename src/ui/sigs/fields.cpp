#include "ui/sigs/fields.hpp"

#include <imgui.h>

#include <string>

#include "signatures/signatures.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::sigs {

void insert_field_menu(settings::Prefs& prefs, size_t shown, bool& changed) {
  for (const auto& field : signatures::SIGNATURE_FIELDS) {
    if (!widgets::button(field.label, {})) continue;
    if (shown < prefs.items.size()) {
      prefs.items[shown].html += "{{" + std::string(field.key) + "}}";
      changed = true;
    }
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace ui::sigs
