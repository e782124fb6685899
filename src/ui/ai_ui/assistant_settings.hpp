#pragma once
// Settings ▸ Assistant: the switch, "Run with", the connection, the API key,
// the model and another gateway. Keeps no state of its own: the choices are
// in the settings table and the connection in `App::assist.connection`.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ai/models.hpp"
#include "ai_engines/engines.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_ui {

// Per-engine texts of the section, by kind.
std::string_view engine_description(ai_engines::EngineKind kind);
std::string_view privacy_destination(ai_engines::EngineKind kind);
// The line under the switch; `background` when auto labels or auto drafts
// are on, which do send new Inbox mail without being asked.
std::string privacy_line(ai_engines::EngineKind kind, bool background);
// "ai_enabled": on unless exactly "0"; absent is on.
bool assistant_switch_on(const std::optional<std::string>& stored);
// The count line under the model drop-down; empty for the subscriptions.
std::string model_count_line(ai_engines::EngineKind kind, size_t count);
// Whether the section should refresh the connection: never checked, or the
// last check started more than five minutes before `now`.
bool connection_stale(const std::optional<std::chrono::steady_clock::time_point>& started,
                      std::chrono::steady_clock::time_point now);

// One option row of "Run with"; records the kind in `picked` when an enabled,
// unselected option is clicked.
void engine_option(const theme::Palette& palette, ai_engines::EngineKind kind, ai_engines::EngineKind effective,
                   const std::optional<std::string>& refusal,
                   std::optional<ai_engines::EngineKind>& picked);
// The entries of the model drop-down; `picked` gets the clicked entry's id.
void model_menu(const std::vector<ai::ModelEntry>& models,
                const std::optional<std::string>& current, std::optional<std::string>& picked);
// "Guided setup…", or "Fix the connection…" after a failed check.
void fix_connection(mod::App& app);
// The whole section, each frame while it is open.
void assistant_settings(mod::App& app);

}  // namespace ui::ai_ui
