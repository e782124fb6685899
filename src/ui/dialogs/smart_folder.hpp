// The smart-folder window: shown while the App holds a working copy of a
// smart folder, titled for a new one or an edit. Its form comes later; the
// window's life (opening, closing, a newer copy replacing it) is here.
#pragma once

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::dialogs {

const char* smart_folder_window_title(const store::SmartFolder& copy);
// Once per frame, from the modal host.
void smart_folder_window(mod::App& app);

}  // namespace ui::dialogs
