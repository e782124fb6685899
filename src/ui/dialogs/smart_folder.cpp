#include "ui/dialogs/smart_folder.hpp"

#include <imgui.h>

#include <optional>
#include <utility>

#include "ui/dialogs/modal.hpp"

namespace ui::dialogs {

const char* smart_folder_window_title(const store::SmartFolder& copy) {
  return copy.id.empty() ? "New smart folder" : "Edit smart folder";
}

void smart_folder_window(mod::App& app) {
  auto& slot = app.mail_views.smart_folder_editor;
  // The menus' "New smart folder…" starts an empty copy over any open one.
  if (std::exchange(app.menus.new_smart_folder, false)) slot = store::SmartFolder{};
  if (!slot) return;
  store::SmartFolder copy = std::move(*slot);
  slot.reset();
  bool open = true;
  const bool close_requested = false;  // raised by the form once it exists
  modal_window(smart_folder_window_title(copy), &open, 560);
  ImGui::End();
  // Something that opened another copy meanwhile wins over this one.
  if (open && !close_requested && !slot) slot = std::move(copy);
}

}  // namespace ui::dialogs
