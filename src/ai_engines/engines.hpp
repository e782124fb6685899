// The engines the assistant can run on, and what every vendor-API call
// shares: base addresses, the client, sentences for failed answers, the
// choice of a model and the organisation's policy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/gateway.hpp"
#include "ai/models.hpp"
#include "ai/request.hpp"
#include "http/client.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace ai_engines {

enum class EngineKind : uint8_t {
  Gateway = 0,
  ClaudeSubscription = 1,
  CodexSubscription = 2,
  ClaudeApi = 3,
  CodexApi = 4,
};

enum class Family { Anthropic, OpenAI };

inline constexpr std::string_view kOpenAiBase = "https://api.openai.com/v1";
inline constexpr std::string_view kAnthropicBase = "https://api.anthropic.com/v1";

// The stored identifier ("gateway", "codex-api", ...).
std::string_view identifier(EngineKind kind);
// Trimmed and compared exactly; anything else is the gateway.
EngineKind parse_engine(std::string_view text);
Family family(EngineKind kind);
// "OpenAI" or "Anthropic".
std::string_view vendor_name(EngineKind kind);
// "Ylvan gateway", "Claude subscription", ...
std::string_view label(EngineKind kind);
// The settings key of the kind's chosen model: "ai_model", "ai_model:codex-api".
std::string model_setting_key(EngineKind kind);

// The family's API base, or $TAMSIVANE_OPENAI_BASE / $TAMSIVANE_ANTHROPIC_BASE
// when it is a local test server ("http://127.0.0.1:" and a port).
std::string api_base(EngineKind kind);

// 15 s to connect, the given total per request, no redirects.
util::Result<ai::Client> http_client(int total_seconds);
// The answer when 2xx; otherwise the vendor's sentence.
util::Result<http::Response> check_response(EngineKind kind, util::Result<http::Response> sent);
util::Error status_error(EngineKind kind, long status);
// A request that got no answer: "{vendor} didn't answer in time." for a
// time-out, else "Couldn't reach {vendor}. ...".
util::Error no_answer(EngineKind kind, const util::Error& transport);
// The requested id when listed, else the first entry's.
std::optional<std::string> pick_model(const std::vector<ai::ModelEntry>& models,
                                      const std::optional<std::string>& requested);
// The same reader as ai::read_json_file.
inline std::optional<util::json::Value> read_json_file(const std::filesystem::path& path) {
  return ai::read_json_file(path);
}

// None when the organisation lets this engine be used, else why not.
std::optional<std::string> check_policy(EngineKind kind);
// The engine the assistant talks to for the stored "ai_engine" text: that
// one, or the gateway when the policy refuses it (an absent setting is the
// gateway too).
EngineKind engine_in_use(const std::optional<std::string>& stored);

// The check of another engine for "ai-check --engine": its status, its
// models and one timed reply, printed to standard output. An agent tool
// gets AgentTimings::background_limit for the reply.
util::Status run_engine_check(EngineKind kind, const std::optional<std::string>& model);

}  // namespace ai_engines
