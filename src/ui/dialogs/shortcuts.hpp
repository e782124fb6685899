// The Keyboard Shortcuts window's body: a fixed reference list.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// (action, keys), in the order shown.
extern const std::array<std::pair<std::string_view, std::string_view>, 29> kShortcutRows;

void shortcuts_window_body(mod::App& app);

}  // namespace ui::dialogs
