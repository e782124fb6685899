/*
 * Turns a stored engine setting into a usable engine and gives the vendor calls their addresses,
 * failure sentences and choice of model. The setting's text goes through parse_engine, and
 * engine_in_use swaps the result for the gateway when check_policy refuses it. A vendor request
 * starts from api_base; if it fails, no_answer words a missing reply and status_error a bad
 * status. The only state kept here between calls is the set of warnings already printed.
 * run_engine_check takes one engine through status, model list and a short reply, in that order.
 */
#include "ai_engines/engines.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>

#include "ai/check.hpp"
#include "ai/url.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"
#include "http/reason.hpp"
#include "paths/paths.hpp"
#include "signatures/signatures.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace ai_engines {

namespace json = util::json;

namespace {

struct KindInfo {
  EngineKind kind;
  std::string_view id;
  std::string_view label;
};

// info() indexes this by the enum's value, so the rows must keep the enum's order: CodexApi is 4
// and finds the fifth row. The ids are stored in settings and form part of the model keys, so a
// changed id loses what was saved under it.
constexpr KindInfo kKinds[] = {
    {EngineKind::Gateway, "gateway", "Ylvan gateway"},
    {EngineKind::ClaudeSubscription, "claude-subscription", "Claude subscription"},
    {EngineKind::CodexSubscription, "codex-subscription", "ChatGPT subscription"},
    {EngineKind::ClaudeApi, "claude-api", "Anthropic API key"},
    {EngineKind::CodexApi, "codex-api", "OpenAI API key"},
};

// A value outside the enum gets the gateway's row. The 5 is the number of rows and must grow with
// them.
const KindInfo& info(EngineKind kind) { return kKinds[size_t(kind) < 5 ? size_t(kind) : 0]; }

// A member that is exactly the JSON value false.
bool is_false(const json::Value& features, std::string_view name) {
  const json::Value* v = json::json_member(features, name);
  return v && v->kind == json::Kind::Bool && !v->boolean;
}

}  // namespace

std::string_view identifier(EngineKind kind) { return info(kind).id; }
std::string_view label(EngineKind kind) { return info(kind).label; }

EngineKind parse_engine(std::string_view text) {
  std::string_view t = util::trim_white_space(text);
  for (const auto& k : kKinds)
    if (k.id == t) return k.kind;
  return EngineKind::Gateway;
}

// The gateway counts as Anthropic here, so code that must tell it apart has to compare the kind
// itself.
Family family(EngineKind kind) {
  return kind == EngineKind::CodexSubscription || kind == EngineKind::CodexApi ? Family::OpenAI
                                                                               : Family::Anthropic;
}

std::string_view vendor_name(EngineKind kind) {
  return family(kind) == Family::OpenAI ? "OpenAI" : "Anthropic";
}

// Each engine keeps its own choice of model, so switching back finds it again.
std::string model_setting_key(EngineKind kind) {
  if (kind == EngineKind::Gateway) return "ai_model";
  return "ai_model:" + std::string(identifier(kind));
}

namespace {

// A base set for a local test server but refused would otherwise send the
// requests, and the key, to the vendor without a word. Said once per value;
// the value itself is left out, as it may carry a sign-in.
void say_ignored(const char* variable, std::string_view value, std::string_view why,
                 std::string_view used) {
  static std::mutex mutex;
  static auto* said = new std::set<std::string>;  // outlives late callers at exit
  {
    std::lock_guard<std::mutex> lock(mutex);
    // insert() tells whether the pair is new. The variable is part of the key, so the same value
    // set in both is reported once for each.
    if (!said->insert(std::string(variable) + '\n' + std::string(value)).second) return;
  }
  std::fprintf(stderr, "%s is ignored: %.*s; using %.*s.\n", variable, static_cast<int>(why.size()),
               why.data(), static_cast<int>(used.size()), used.data());
}

}  // namespace

std::string api_base(EngineKind kind) {
  const bool openai = family(kind) == Family::OpenAI;
  const char* variable = openai ? "TAMSIVANE_OPENAI_BASE" : "TAMSIVANE_ANTHROPIC_BASE";
  const char* value = std::getenv(variable);
  const std::string_view real = openai ? kOpenAiBase : kAnthropicBase;
  constexpr std::string_view kLocal = "http://127.0.0.1:";
  if (value && *value) {
    std::string_view v = value;
    // 17 is the length of kLocal. A base that starts with "https" or names "localhost" fails here
    // and the vendor's own is used.
    if (v.size() < 17 || v.substr(0, kLocal.size()) != kLocal) {
      say_ignored(variable, v,
                  "only a test server on this computer (http://127.0.0.1: and a port) is taken",
                  real);
      return std::string(real);
    }
    // The prefix alone would pass "http://127.0.0.1:1\@elsewhere.example",
    // which libcurl sends elsewhere.
    const auto origin = ai::agreed_origin(v);
    // Returned as written, and callers append their path to it: a base ending in "/v1" becomes
    // "/v1/messages". When the two readings differ or one fails, there is no origin and the base
    // is refused.
    if (origin && origin->host == "127.0.0.1") return std::string(v);
    say_ignored(variable, v, "the address leads elsewhere than 127.0.0.1", real);
  }
  return std::string(real);
}

util::Result<ai::Client> http_client(int total_seconds) { return ai::http_client(total_seconds); }

// Meant for a status outside 2xx; a 200 would be worded as an error too. 503 gets the "Try again
// later" sentence, while 418 falls through to the last one, with its kind taken from
// http_status_kind.
util::Error status_error(EngineKind kind, long status) {
  const std::string vendor(vendor_name(kind));
  if (status == 401 || status == 403)
    return util::Error(vendor + " didn't accept that API key.", util::ErrorKind::Connection);
  if (status == 404)
    return util::refusal(vendor + " doesn't offer that model to this key. Pick another.");
  if (status == 429)
    return util::connection_error(vendor +
                                  " is rate limiting this key, or it has run out of credit.");
  // The vendor did answer: a broken or busy service isn't the user's
  // connection.
  if (status >= 500 && status <= 599)
    return util::connection_error(vendor + " answered with an error (HTTP " +
                                  std::to_string(status) + "). Try again later.");
  return util::Error(
      vendor + " couldn't complete the request (error " + std::to_string(status) + ").",
      util::http_status_kind(status));
}

// The transport's message only chooses between the two sentences; its text isn't shown to the
// user.
util::Error no_answer(EngineKind kind, const util::Error& transport) {
  const std::string vendor(vendor_name(kind));
  if (http::transport_failure(transport.message()) == http::TransportFailure::TimedOut)
    return util::connection_error(vendor + " didn't answer in time.");
  return util::connection_error("Couldn't reach " + vendor +
                                ". Check your connection and try again.");
}

util::Result<http::Response> check_response(EngineKind kind, util::Result<http::Response> sent) {
  if (!sent.ok()) return no_answer(kind, sent.error());
  if (sent->status >= 200 && sent->status <= 299) return std::move(*sent);
  return status_error(kind, sent->status);
}

// With "a" and "b" listed, a request for "b" gives "b" and one for "c" gives "a". None comes back
// only for an empty list.
std::optional<std::string> pick_model(const std::vector<ai::ModelEntry>& models,
                                      const std::optional<std::string>& requested) {
  if (models.empty()) return std::nullopt;
  if (requested)
    for (const auto& m : models)
      if (m.id == *requested) return m.id;
  return models.front().id;
}

// The gateway is never refused, which lets engine_in_use and complete fall back to it. Other kinds
// must pass the loaded policy first, then managed.json, where the general switches come before
// those for one sort of account.
std::optional<std::string> check_policy(EngineKind kind) {
  if (kind == EngineKind::Gateway) return std::nullopt;
  if (signatures::load_policy().AIGatewayOnly)
    return std::string("Your IT department allows only the Ylvan gateway.");
  std::optional<json::Value> managed;
  if (auto folder = ai::ylvan_dir()) managed = read_json_file(*folder / "cache" / "managed.json");
  const json::Value* config = managed ? json::json_member(*managed, "config") : nullptr;
  const json::Value* features = config ? json::json_member(*config, "features") : nullptr;
  // A missing file or member restricts nothing. The switches below work alike: only a JSON false
  // refuses, so an absent one or the string "false" allows.
  if (!features) return std::nullopt;
  if (auto profile = json::json_str(*features, "compliance_profile")) {
    std::string lowered = util::to_lower(*profile);
    if (lowered == "regulated" || lowered == "strict")
      return std::string("Your organization requires the Ylvan gateway.");
  }
  if (is_false(*features, "subscriptionEngines") || is_false(*features, "externalEngines"))
    return std::string("Your organization requires the Ylvan gateway.");
  if (kind == EngineKind::ClaudeApi || kind == EngineKind::CodexApi) {
    if (is_false(*features, "directApiAccounts"))
      return std::string("Your organization doesn't allow direct API keys.");
    return std::nullopt;
  }
  if (is_false(*features, "subscriptionAccounts"))
    return std::string("Your organization doesn't allow subscription accounts.");
  return std::nullopt;
}

EngineKind engine_in_use(const std::optional<std::string>& stored) {
  const EngineKind kind = parse_engine(stored.value_or(""));
  return check_policy(kind) ? EngineKind::Gateway : kind;
}

// A failed step ends the check, and the lines printed before it show how far it got.
util::Status run_engine_check(EngineKind kind, const std::optional<std::string>& model) {
  ai::print_check_line("engine", fmt::format("{} ({})", identifier(kind), label(kind)));
  TV_ASSIGN(const auto data_dir, paths::data_dir());
  const EngineStatus status = engine_status(kind, data_dir);
  if (status.problem) return util::Error(status.text);
  ai::print_check_line("status", status.text);
  TV_ASSIGN(const auto models, list_models(kind, data_dir));
  for (const auto& m : models)
    ai::print_check_line(
        "model", fmt::format("{:<28} {}", m.id.empty() ? "(account default)" : m.id, m.name));
  // A model given by the caller is used even if it isn't listed, unlike in pick_model. Without
  // one, an empty list leaves the name empty.
  const std::string chosen = model ? *model : models.empty() ? "" : models.front().id;
  // Taken after the listing, so the printed time covers the reply alone.
  const auto started = std::chrono::steady_clock::now();
  // Nobody can stop the check: an agent tool gets a background run's limit.
  std::atomic<bool> never{false};
  size_t pieces = 0;
  TV_ASSIGN(const std::string reply,
            run_engine(
                kind, data_dir, chosen, "Reply with exactly: OK", "ping", never,
                [&pieces](std::string_view) { ++pieces; }, agent_timings().background_limit));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  ai::print_check_line("reply", fmt::format("{} in {:.1f}s ({} piece(s))",
                                            util::trim_white_space(reply), took.count(), pieces));
  return {};
}

}  // namespace ai_engines
