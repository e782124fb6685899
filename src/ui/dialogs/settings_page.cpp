/*
 * Supplies the pieces that settings pages are assembled from, drawn in immediate mode. A toggle
 * reads its key from the store each frame and writes it on a click, so no widget state is kept
 * here. The one shared value is the font pointer, which has to be set before headings are drawn
 * for them to use the medium face. Form rows belong between a successful start of the table and
 * its end.
 */
#include "ui/dialogs/settings_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "store/store.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

// Borrowed, not owned: the fonts must outlive their use here, or be replaced by null.
const theme::Fonts* g_fonts = nullptr;

}  // namespace

void use_settings_fonts(const theme::Fonts* fonts) { g_fonts = fonts; }
const theme::Fonts* settings_fonts() { return g_fonts; }

bool toggle_value(const std::optional<std::string>& stored, bool fallback) {
  if (stored == "1") return true;
  if (stored == "0") return false;
  return fallback;
}

void settings_heading(std::string_view text) {
  ImGui::Dummy(ImVec2(0, 12));
  widgets::text(text, std::nullopt, g_fonts ? g_fonts->medium : nullptr, 13.5f);
}

void settings_hint(const theme::Palette& palette, std::string_view text) {
  widgets::text(text, palette.text_muted);
}

// Without a store the box shows its default again each frame, and a click lasts only for the
// frame's return value.
bool setting_toggle(mod::App& app, std::string_view key, bool fallback, std::string_view label) {
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, key);
  bool on = toggle_value(stored, fallback);
  // The check box changes the local value through its reference and reports the click, so the
  // store is written on a change and not every frame.
  if (widgets::check_box(label, on) && app.store)
    (void)store::set_setting(*app.store, key, on ? "1" : "0");
  return on;
}

bool settings_section(std::string_view text, theme::Color colour) {
  widgets::ButtonLook look;
  look.text_colour = colour;
  return widgets::button(text, {}, look);
}

bool begin_form(const char* id, std::initializer_list<std::string_view> labels) {
  float widest = 0;
  // A string view need not end in a null character, so both ends are passed for measuring.
  for (std::string_view label : labels)
    widest = std::max(widest, ImGui::CalcTextSize(label.data(), label.data() + label.size()).x);
  // After a false return no rows may be drawn and end_form must not be called, as there is no
  // table to end.
  if (!ImGui::BeginTable(id, 2)) return false;
  // A fixed column given its width keeps it, whatever its cells hold.
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, std::ceil(widest));
  ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
  return true;
}

// The first column step enters the label cell and the second enters the field cell. The wrap
// position of -1 turns wrapping off for the label alone, even on a page that wraps its text.
void form_label(std::string_view label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::PushTextWrapPos(-1.0f);
  widgets::text(label);
  ImGui::PopTextWrapPos();
  ImGui::TableNextColumn();
}

void end_form() { ImGui::EndTable(); }

// The phrases are written to sit in the middle of a sentence, without a full stop. The return
// after the switch covers a value outside the listed kinds.
const char* engine_description(ai_engines::EngineKind kind) {
  switch (kind) {
    case ai_engines::EngineKind::Gateway:
      return "your organization's Ylvan gateway";
    case ai_engines::EngineKind::ClaudeSubscription:
      return "Anthropic, through Claude Code on this computer";
    case ai_engines::EngineKind::CodexSubscription:
      return "OpenAI, through Codex on this computer";
    case ai_engines::EngineKind::ClaudeApi:
      return "Anthropic";
    case ai_engines::EngineKind::CodexApi:
      return "OpenAI";
  }
  return "Anthropic";
}

}  // namespace ui::dialogs
