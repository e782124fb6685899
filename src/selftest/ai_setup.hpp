// The assistant's set-up diagnostics: what is on this computer for one
// engine kind, whether models are available, one test request, and the
// numbered checklist and plain-text report made from them. The guided set-up
// and the "ai-setup" command run the same calls; gathering and the checks
// start tools and make requests, so they run on workers or the console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "ai_engines/installs.hpp"

namespace selftest {

struct ProbeState {
  enum class Kind : uint8_t { NotRun = 0, Running = 1, Answered = 2, Failed = 3 };
  Kind kind = Kind::NotRun;
  std::string text;  // Answered: the model's name; Failed: the error
  bool operator==(const ProbeState&) const = default;
};

struct ModelCheck {
  enum class Kind : uint8_t { NotChecked, Checking, Allowed, Refused };
  Kind kind = Kind::NotChecked;
  size_t count = 0;  // Allowed
  std::string text;  // Refused
  bool operator==(const ModelCheck&) const = default;
};

struct FoundInstall {
  ai_engines::Install install;
  std::optional<std::string> account;  // none: not signed in
};

struct SetupReport {
  std::optional<size_t> selected;
  ProbeState probe;
  std::vector<FoundInstall> installs;
  std::optional<std::string> policy_refusal;
  std::optional<std::filesystem::path> ylvan_program;
  std::optional<std::string> ylvan_signed_in;
  ModelCheck models;
  std::optional<std::string> key_source;
  bool ylvan_app = false;
  bool sign_in_expired = false;
  bool manual_gateway = false;
  bool choice_needed = false;
  ai_engines::EngineKind kind = ai_engines::EngineKind::Gateway;
};

enum class StepStatus : uint8_t { Done = 0, ToDo = 1, Failed = 2, Waiting = 3, Checking = 4 };

enum class SetupAction : uint8_t {
  GetYlvan = 0,
  InstallYlvan = 1,
  SignInBrowser = 2,
  OpenYlvan = 3,
  GatewayEntry = 4,
  InstallTool = 5,
  InstallInstructions = 6,
  ToolSignIn = 7,
  EnterKey = 8,
  TryAgain = 9,
  UseSubscription = 10,
};

struct SetupStep {
  std::string title;
  std::string detail;
  std::vector<SetupAction> actions;
  StepStatus status = StepStatus::ToDo;
  bool operator==(const SetupStep&) const = default;
};

// What is on this computer; probe NotRun, models NotChecked.
SetupReport find_ylvan(ai_engines::EngineKind kind, const std::filesystem::path& data_dir,
                       const std::optional<std::string>& gateway_url);
// The models field: Allowed with the count, or Refused with why.
ModelCheck policy_texts(ai_engines::EngineKind kind, const std::filesystem::path& data_dir,
                        const std::optional<std::string>& gateway_url);
// One short request: Answered with the model's name, or Failed. An agent
// tool gets AgentTimings::background_limit.
ProbeState probe_engine(ai_engines::EngineKind kind, const std::filesystem::path& data_dir,
                        const std::optional<std::string>& gateway_url,
                        const std::optional<std::string>& saved_model);

// Whether the connection can be checked at all: the gateway with an address
// and key or a live sign-in, a signed-in install in use, an API key.
bool connection_ready(const SetupReport& report);

std::vector<SetupStep> ai_setup_checklist(const SetupReport& report);
std::string ai_install_report(const SetupReport& report, const std::vector<SetupStep>& steps);

std::string install_label(const ai_engines::Install& install);
// The error text, with where to turn when it is a spending limit.
std::string says_spending_limit(std::string_view error);
std::vector<SetupAction> error_hint(ai_engines::EngineKind kind,
                                    const std::optional<std::filesystem::path>& ylvan_program,
                                    bool manual_gateway, std::string_view error);
std::string_view status_word(StepStatus status);

// The "ai-setup [engine]" command: prints the report, 0 when every row is done.
int ai_setup_cli(const std::vector<std::string>& args);

}  // namespace selftest
