#include "ai_engines/status.hpp"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "ai/gateway.hpp"
#include "util/json.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace ai_engines {

namespace fs = std::filesystem;
namespace json = util::json;

namespace {

std::mutex& timings_mutex() {
  static std::mutex m;
  return m;
}
AgentTimings& timings() {
  static AgentTimings t;
  return t;
}

bool openai(EngineKind kind) { return family(kind) == Family::OpenAI; }

// Runs the tool's status command with the given arguments and collects its
// output (and error output, when asked), polling until it ends; none when it
// can't start or is still running at the limit.
std::optional<std::string> run_status(EngineKind kind, const Install& install,
                                      std::vector<std::string> args, bool with_errors) {
  const AgentTimings t = agent_timings();
  util::ChildSpec spec = child_env(kind, install);
  for (auto& a : args) spec.argv.push_back(std::move(a));
  spec.stderr_pipe = with_errors;
  auto started = util::Child::start(spec);
  if (!started.ok()) return std::nullopt;
  util::Child child = std::move(*started);
  std::string out, err;
  const auto begun = t.clock();
  for (;;) {
    util::read_available(child.stdout_fd(), out);
    util::read_available(child.stderr_fd(), err);
    if (child.try_wait()) break;
    if (t.clock() - begun >= t.status_limit) return std::nullopt;  // killed as the child goes
    t.pause(t.status_poll);
  }
  // Whatever it left in the pipes; a grandchild still holding them doesn't
  // make us wait.
  util::read_available(child.stdout_fd(), out);
  util::read_available(child.stderr_fd(), err);
  return with_errors ? out + err : out;
}

std::optional<std::string> codex_status(const Install& install) {
  auto text = run_status(EngineKind::CodexSubscription, install, {"login", "status"}, true);
  if (!text) return std::nullopt;
  if (util::to_lower(util::repair_utf8(*text)).find("chatgpt") == std::string::npos)
    return std::nullopt;
  return std::string("ChatGPT account");
}

std::optional<std::string> claude_status(const Install& install) {
  auto text = run_status(EngineKind::ClaudeSubscription, install,
                         {"--setting-sources=", "auth", "status", "--json"}, false);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  const json::Value* logged_in = json::json_member(*parsed, "loggedIn");
  if (!logged_in || logged_in->kind != json::Kind::Bool || !logged_in->boolean) return std::nullopt;
  // Signed in on the vendor's consumer site ("claude.ai") or with its
  // subscription token; an API key doesn't count.
  auto method = json::json_str(*parsed, "authMethod");
  if (!method || (*method != "oauth_token" && *method != "claude.ai")) return std::nullopt;
  std::vector<std::string> parts;
  if (auto email = json::json_str(*parsed, "email")) parts.push_back(*email);
  if (auto org = json::json_str(*parsed, "orgName"); org && org->find('@') == std::string::npos)
    parts.push_back(*org);
  if (auto plan = json::json_str(*parsed, "subscriptionType"))
    parts.push_back(capitalize_first(*plan));
  if (parts.empty()) return std::string("Signed in");
  std::string joined;
  for (const auto& p : parts) joined += (joined.empty() ? "" : " \u00B7 ") + p;
  return joined;
}

std::string product_name(EngineKind kind) { return openai(kind) ? "Codex" : "Claude Code"; }

}  // namespace

void AgentTimings::pause(std::chrono::milliseconds d) const {
  if (sleep)
    sleep(d);
  else
    std::this_thread::sleep_for(d);
}

AgentTimings agent_timings() {
  std::lock_guard lock(timings_mutex());
  return timings();
}

void set_agent_timings(AgentTimings t) {
  std::lock_guard lock(timings_mutex());
  timings() = std::move(t);
}

std::optional<ApiKey> find_api_key(EngineKind kind, const fs::path& data_dir) {
  const bool oa = openai(kind);
  if (const char* env = std::getenv(oa ? "OPENAI_API_KEY" : "ANTHROPIC_API_KEY")) {
    std::string_view v = util::trim_white_space(env);
    if (!v.empty()) return ApiKey{std::string(v), ApiKeySource::Environment};
  }
  if (auto saved = ai::load_saved_key(data_dir, oa ? "openai" : "anthropic"))
    if (!saved->empty()) return ApiKey{*saved, ApiKeySource::KeyFile};
  if (auto folder = ai::ylvan_dir()) {
    if (auto settings = read_json_file(*folder / "user-settings.json")) {
      const json::Value* engines = json::json_member(*settings, "engines");
      const json::Value* tool = engines ? json::json_member(*engines, command_name(kind)) : nullptr;
      if (auto key = tool ? json::json_str(*tool, "apiKey") : std::nullopt) {
        std::string_view v = util::trim_white_space(*key);
        if (!v.empty()) return ApiKey{std::string(v), ApiKeySource::Ylvan};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> cli_login_status(EngineKind kind, const Install& install) {
  return openai(kind) ? codex_status(install) : claude_status(install);
}

EngineStatus engine_status(EngineKind kind, const fs::path& data_dir) {
  if (auto refused = check_policy(kind)) return {true, *refused};
  if (kind == EngineKind::Gateway) return {false, ""};
  if (kind == EngineKind::ClaudeApi || kind == EngineKind::CodexApi) {
    auto key = find_api_key(kind, data_dir);
    if (!key) return {true, "Enter an API key below."};
    switch (key->source) {
      case ApiKeySource::KeyFile:
        return {false, "Using the key saved here"};
      case ApiKeySource::Ylvan:
        return {false, "Using the key saved in Ylvan"};
      case ApiKeySource::Environment:
        break;
    }
    return {false, std::string("Using ") + (openai(kind) ? "OPENAI_API_KEY" : "ANTHROPIC_API_KEY") +
                       " from the environment"};
  }
  const std::string product = product_name(kind);
  std::optional<Install> install = load_install(kind);
  if (!install) {
    auto bins = find_cli_binary(kind);
    if (!bins.empty()) install = Install{bins.front(), std::nullopt, ""};
  }
  if (!install)
    return {true, product + " isn't installed on this computer. Guided setup can install it."};
  const std::string label = !install->name.empty() ? install->name
                            : install->home        ? display_path(*install->home)
                                                   : "";
  auto account = cli_login_status(kind, *install);
  if (!account) {
    if (!install->home)
      return {true, product + " isn't signed in with a subscription. Guided setup can sign it in."};
    return {true, product + " (" + label +
                      ") isn't signed in with a subscription. Guided setup can sign it in, or "
                      "pick another."};
  }
  if (!install->home && install->name.empty()) return {false, product + " \u00B7 " + *account};
  return {false, product + " \u00B7 " + label + " \u00B7 " + *account};
}

}  // namespace ai_engines
