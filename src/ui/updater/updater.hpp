// Draws `ui::mod::App::updates`: the "Updates" section of the General page,
// the top bar's button while an update is ready, and the "Update Tamsivane"
// dialog. The checks, the download and the install are in src/ui/mod/updates.*.
// Each frame draws from a copy of the state; the plain functions below are
// what the drawing decides.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::updater {

// The publisher's page for copies that can't update themselves.
inline constexpr const char* kDownloadPage = "https://tamsivane.org/download";

// Received × 100 ÷ size, rounded down; 0 for an unknown (0) size.
uint64_t download_percent(uint64_t done, uint64_t total);

// The section's row for a state.
struct SectionRow {
  bool spinner = false;    // a spinner before the text
  bool check_now = false;  // the "Check now" button first
  bool install = false;    // the "Install…" button after the text
  std::string text;
  enum class Tone { Secondary, Danger, Strong } tone = Tone::Secondary;
};
SectionRow section_row(const mod::UpdateState& state);

// The release notes as the dialog shows them: trimmed; empty shows no frame.
std::string shown_notes(const std::string& notes);
// The notes area's largest height in a window of that height.
float notes_height(float window_height);

// The top bar's caption: only while an update is ready.
std::optional<std::string> ready_button_label(const mod::UpdateState& state);

// Whether the dialog shows this frame: clears the flag when the state is no
// longer Ready.
bool dialog_shown(mod::Updates& updates);

// The section; the General page draws it. `fonts` may be null.
void updates_section(mod::App& app, const theme::Fonts* fonts);

// The top bar's button, its right edge at `right`, centred on `mid`;
// answers the width it took with the space after it (0 when not shown).
float update_ready_button(mod::App& app, const theme::Fonts& fonts, float right, float mid);

// The dialog, begun with the host's dialog window (centred, with a close
// button; ImGui::End follows whatever it answers).
using BeginWindow = std::function<bool(const char* title, bool* open)>;
void update_dialog(mod::App& app, const theme::Fonts* fonts, const BeginWindow& begin);

}  // namespace ui::updater
