#include "ui/dialogs/settings_page.hpp"

#include <imgui.h>

#include "store/store.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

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

bool setting_toggle(mod::App& app, std::string_view key, bool fallback, std::string_view label) {
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, key);
  bool on = toggle_value(stored, fallback);
  if (widgets::check_box(label, on) && app.store)
    (void)store::set_setting(*app.store, key, on ? "1" : "0");
  return on;
}

bool settings_section(std::string_view text, theme::Color colour) {
  widgets::ButtonLook look;
  look.text_colour = colour;
  return widgets::button(text, {}, look);
}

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
