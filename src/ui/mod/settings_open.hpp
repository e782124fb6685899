// Opening the Settings window on a tab, from anywhere in the window.
#pragma once

#include "ui/mod/app.hpp"

namespace ui::mod {

// Shown this frame when the dialog host hasn't run yet, else the next.
inline void open_settings(App& app, SettingsTab tab) {
  app.settings_tab = tab;
  app.settings_open = true;
}

}  // namespace ui::mod
