// Which API key an engine would use and where it came from, whether an agent
// tool is signed in with a subscription, and the one-line status of an
// engine. Status checks start tools and can take seconds: workers and
// command-line checks only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ai_engines/engines.hpp"
#include "ai_engines/installs.hpp"

namespace ai_engines {

enum class ApiKeySource { KeyFile, Ylvan, Environment };

struct ApiKey {
  std::string key;
  ApiKeySource source = ApiKeySource::Environment;
};

// The vendor's variable, else the key file, else the Ylvan tool's settings.
std::optional<ApiKey> find_api_key(EngineKind kind, const std::filesystem::path& data_dir);

// How long the agent-tool code waits, and on what clock: the run's watcher
// poll, the sign-in checks' poll and limit, and the bound of a background
// run (and of the set-up's and ai-check's test requests, which nobody can
// stop). Tests give their own clock and sleep.
struct AgentTimings {
  std::chrono::milliseconds watch_poll{120};
  std::chrono::milliseconds status_poll{60};
  std::chrono::milliseconds status_limit{15'000};
  std::chrono::milliseconds background_limit{300'000};
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;

  std::chrono::steady_clock::time_point clock() const {
    return now ? now() : std::chrono::steady_clock::now();
  }
  void pause(std::chrono::milliseconds d) const;
};
AgentTimings agent_timings();
void set_agent_timings(AgentTimings timings);

// The signed-in subscription account ("ChatGPT account", "a@b · Max"), or
// none when not signed in with one or when the tool can't tell in time.
// Both tools get at most status_limit; a tool still running then is killed.
std::optional<std::string> cli_login_status(EngineKind kind, const Install& install);

struct EngineStatus {
  bool problem = false;
  std::string text;
  bool operator==(const EngineStatus&) const = default;
};

EngineStatus engine_status(EngineKind kind, const std::filesystem::path& data_dir);

}  // namespace ai_engines
