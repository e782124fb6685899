// The General settings page: the mark-read delay, new-mail notifications,
// the undo-send delay, brand logos, the way to the signatures, the updater's
// section and the start-up time. Each control writes its key in the frame
// the user changes it; nothing is written otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// The shortest decimal text that reads back as the same float ("2.5", "0").
std::string float_text(float value);
// The slider's value on its half-second steps, within 0 to 10.
float mark_read_step(float value);

// The undo-send choices in list order, and the closed combo box's text.
std::span<const uint64_t> undo_send_choices();
std::string undo_send_label(uint64_t seconds);

// The page; the Settings window's General tab.
void general_page(mod::App& app);

}  // namespace ui::dialogs
