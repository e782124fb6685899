#pragma once
// The assistant connection check and the connection entries of Settings ▸
// Assistant: a check thread that loads the engine's connection and lists its
// models into `App::assist.connection` (src/ui/mod/assist_state.hpp; the
// frame takes its report in ui::mod::take_connection_report), its status
// row, the API key entry and the manually entered gateway.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ai_engines/engines.hpp"
#include "ai_engines/status.hpp"
#include "engine/engine.hpp"
#include "ui/mod/assist_state.hpp"
#include "ui/theme/palette.hpp"
#include "util/channel.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_ui {

struct CheckInputs {
  util::Sender<mod::ConnectionReport> tx;
  std::filesystem::path data_dir;
  std::optional<std::string> gateway_url;
  engine::Repaint repaint;
  ai_engines::EngineKind kind = ai_engines::EngineKind::Gateway;
};

// Starts a check; a running one is abandoned (its report is lost).
void start_model_listing(mod::App& app);
// Starts a check of the open guided set-up; nothing when none is open.
void start_connection_check(mod::App& app);
// Stores the engine choice, forgets what the last check found and checks anew.
void set_engine(mod::App& app, ai_engines::EngineKind kind);
void connection_check_thread(CheckInputs inputs);

// "Connected to {address}" for a key typed here, else the Ylvan sign-in's
// line with its user and organisation.
std::string connected_text(const ai::GatewayConfig& config);
// The key file's name for the engine's vendor.
std::string_view provider_name(ai_engines::EngineKind kind);
std::string api_key_hint(ai_engines::EngineKind kind,
                         const std::optional<ai_engines::ApiKeySource>& source);

// The manual gateway's buttons without the drawing: "Save and connect" is
// enabled for an address with a key typed or saved; saving refuses an
// address that may not carry the key, storing the address as typed; both
// give a message for an error toast, or none when saved.
bool gateway_save_enabled(std::string_view address, std::string_view key, bool key_saved);
std::optional<std::string> save_manual_gateway(mod::App& app, const std::string& address,
                                               const std::string& key);
void remove_manual_gateway(mod::App& app);
// After a save or removal: typed texts forgotten and a new check.
void gateway_saved(mod::App& app);

// Drawing: the status row, the API key row (sets `changed` when a key was
// saved or removed) and the body of "Use another gateway".
void connection_status(mod::App& app, ai_engines::EngineKind kind);
void api_key_entry(mod::App& app, const std::optional<ai_engines::ApiKeySource>& source,
                   ai_engines::EngineKind kind, bool& changed);
void manual_gateway(mod::App& app, theme::Color text);
// The two-row grid of address and access key, shared with the set-up
// window's gateway step (its own id, width and placeholder).
void gateway_grid(const char* id, float field_width, std::string& address, std::string& key,
                  bool key_saved, const char* key_placeholder);

}  // namespace ui::ai_ui
