#pragma once
// The guided set-up's state and checks: `App::assist.setup` (src/ui/mod/
// assist_state.hpp). A check runs selftest's diagnostics on a thread of its
// own and reports over a channel replaced at every start; reports also
// carry the check's generation, so nothing from an earlier check or an
// earlier set-up is ever shown. The set-up window draws this state.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ai_engines/engines.hpp"
#include "engine/engine.hpp"
#include "selftest/ai_setup.hpp"
#include "ui/mod/assist_state.hpp"
#include "util/channel.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_setup_ui {

// A closed-form fresh state for the kind, next check at `now`.
mod::SetupState new_setup(ai_engines::EngineKind kind, std::chrono::steady_clock::time_point now);
// Replaces any open set-up with a fresh one for the kind (none: the
// effective engine) and starts its check.
void open_setup(mod::App& app, std::optional<ai_engines::EngineKind> kind);
// Opens the set-up TAMSIVANE_SETUP asked for, once.
void open_requested_setup(mod::App& app);
// Starts a check of the open set-up; nothing when none is open.
void start_check(mod::App& app);

struct CheckInputs {
  util::Sender<mod::SetupMessage> tx;
  uint64_t generation = 0;
  engine::Repaint repaint;
  ai_engines::EngineKind kind = ai_engines::EngineKind::Gateway;
  std::filesystem::path data_dir;
  std::optional<std::string> gateway_url;
  std::optional<std::string> model;
};
// The body of a check thread.
void setup_worker(CheckInputs inputs);
void send_report(const util::Sender<mod::SetupMessage>& tx, uint64_t generation,
                 const engine::Repaint& repaint, const selftest::SetupReport& report, bool final);

// Whether a report is ready for a test request: no policy refusal and the
// engine's own condition.
bool ready_for_test(const selftest::SetupReport& report);

// The frame's intake: reports of the current generation, then the waiting
// timer.
void poll_setup(mod::App& app);
// The user went elsewhere to install or sign in: re-check until ready.
void start_waiting(mod::App& app);

// Tests: the diagnostics a check runs.
struct Diagnostics {
  std::function<selftest::SetupReport(ai_engines::EngineKind, const std::filesystem::path&,
                                      const std::optional<std::string>&)>
      find;
  std::function<selftest::ModelCheck(ai_engines::EngineKind, const std::filesystem::path&,
                                     const std::optional<std::string>&)>
      models;
  std::function<selftest::ProbeState(ai_engines::EngineKind, const std::filesystem::path&,
                                     const std::optional<std::string>&,
                                     const std::optional<std::string>&)>
      probe;
};
void set_diagnostics(Diagnostics diagnostics);

}  // namespace ui::ai_setup_ui
