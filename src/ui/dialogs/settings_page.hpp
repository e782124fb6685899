// What every settings page is drawn with: a heading, a hint line, a
// toggle row bound to a settings key, a coloured text button and a form of
// labelled fields, and the words that name the assistant's engine in hints.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "ai_engines/engines.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::dialogs {

// The fonts the pages draw with, set each frame by the window; none: the
// toolkit's default font.
void use_settings_fonts(const theme::Fonts* fonts);
const theme::Fonts* settings_fonts();

// A toggle's state from its stored value: exactly "1" on, exactly "0" off,
// anything else (a missing key too) the row's default.
bool toggle_value(const std::optional<std::string>& stored, bool fallback);

// 12 points of space, then the text in the medium face.
void settings_heading(std::string_view text);
// The text in the secondary text colour.
void settings_hint(const theme::Palette& palette, std::string_view text);
// A check box showing `key` by the toggle rule; a click writes "1" or "0"
// (a failed write is dropped). Answers the box's value after this frame.
bool setting_toggle(mod::App& app, std::string_view key, bool fallback, std::string_view label);
// A button whose caption is the text in `colour`; true when clicked.
bool settings_section(std::string_view text, theme::Color colour);

// A two-column form: labels in a column as wide as the widest of `labels` in
// the current font, the fields in the rest. A label never wraps: a column
// fitted to text that wraps at its edge narrows frame after frame until one
// letter a line is left. Draw rows with form_label while begin_form answers
// true, then end_form.
bool begin_form(const char* id, std::initializer_list<std::string_view> labels);
// A new row showing `label`; what is drawn next goes into its field cell.
void form_label(std::string_view label);
void end_form();

// What the assistant hints say the mail goes to, by engine.
const char* engine_description(ai_engines::EngineKind kind);

}  // namespace ui::dialogs
