// What the assistant keeps in the window's state: the jobs that stream
// answers into panels, the connection check, the guided set-up, the thread
// summaries, Instant Reply and Ask. App holds one of these as `assist`; the
// jobs and panels that fill it are src/ui/ai_ui, src/ui/ask_ui and
// src/ui/ai_setup_ui. Only the window's thread touches it; worker threads
// own copies of their inputs and answer over the channels kept here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/gateway.hpp"
#include "ai/models.hpp"
#include "ai_engines/engines.hpp"
#include "selftest/ai_setup.hpp"
#include "selftest/ylvan_login.hpp"
#include "store/records.hpp"
#include "util/channel.hpp"

namespace ui::mod {

struct App;

// What a job thread sends: at most one Model, any number of Text, then
// exactly one Done (the failure sentence, none on success).
struct AiJobMessage {
  struct Model {
    std::string name;
  };
  struct Text {
    std::string piece;
  };
  struct Done {
    std::optional<std::string> error;
  };
  std::variant<Model, Text, Done> value;
};

struct AiJob {
  util::Receiver<AiJobMessage> rx;
  std::string text;
  std::string model;
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  bool done = false;
};

// The one answer of a connection check.
struct ConnectionReport {
  struct Success {
    std::string status;
    std::optional<ai::GatewayConfig> gateway;
    std::vector<ai::ModelEntry> models;
  };
  std::variant<Success, std::string> value;  // the string: why it failed
};

struct ConnectionCheck {
  std::optional<util::Receiver<ConnectionReport>> running;
  std::vector<ai::ModelEntry> models;
  std::string access_key;  // typed in the manual gateway grid, not saved
  std::string status;
  std::string api_key;  // typed in the API key entry, not saved
  std::optional<ai::GatewayConfig> gateway;
  std::optional<std::string> error;
  std::optional<std::string> address;  // being edited; none shows the saved one
  std::optional<std::chrono::steady_clock::time_point> started;
};

// One report of a set-up check, tagged with the check that made it.
struct SetupMessage {
  selftest::SetupReport report;
  uint64_t generation = 0;
  bool final = false;
};

// How the set-up waits while the user is away: re-check this often, give up
// after this long, and keep frames coming this often meanwhile.
struct SetupTimings {
  std::chrono::milliseconds recheck{4'000};
  std::chrono::milliseconds give_up{900'000};
  std::chrono::milliseconds repaint{1'000};
};

// The open guided set-up. The sign-in job, the device-code page and the
// Terminal command belong to the set-up window and its actions.
struct SetupState {
  selftest::SetupReport report;
  std::optional<selftest::SignInJob> sign_in;  // dropping it ends the process
  std::optional<util::Receiver<SetupMessage>> rx;
  std::string gateway_address, gateway_key, api_key;
  std::optional<selftest::DeviceCode> sign_in_page;
  std::optional<std::string> sign_in_message;
  std::optional<std::string> terminal_command;  // shown under "Running in Terminal:"
  std::optional<std::string> problem;
  std::chrono::steady_clock::time_point next_check{};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  uint64_t generation = 0;
  bool checking = false;
  bool gateway_form_open = false;
  bool key_form_open = false;
  ai_engines::EngineKind kind = ai_engines::EngineKind::Gateway;
};

// The answer worth_summarizing gave for the last message it decided.
struct SummaryCheck {
  std::optional<std::string> message_id;
  bool answer = false;
};

// The Ask window's question and answer; whether it is open lives with the
// other window flags in ActionState (ask_open, ask_focus_pending).
struct AskState {
  std::string question;
  std::optional<uint64_t> job;
  std::string asked;
  std::vector<store::Message> sources;  // number n is sources[n - 1]
};

struct AssistState {
  std::map<uint64_t, AiJob> ai_jobs;
  uint64_t ai_job_counter = 0;  // the last id given out; never reused
  ConnectionCheck connection;
  std::optional<SetupState> setup;
  // The set-up to open at the first frame (TAMSIVANE_SETUP).
  std::optional<ai_engines::EngineKind> setup_on_open;
  SetupTimings setup_timings;
  std::map<std::string, uint64_t, std::less<>> summary_jobs;  // message id to job id
  SummaryCheck summary_check;
  std::map<std::string, uint64_t, std::less<>> instant_jobs;  // message id to job id
  AskState ask;
};

// Takes every waiting message of every unfinished job, without blocking.
void drain_ai_jobs(AssistState& assist);
// Applies the connection check's report once it has come.
void take_connection_report(ConnectionCheck& check);

}  // namespace ui::mod
