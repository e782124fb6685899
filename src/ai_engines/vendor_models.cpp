/*
 * Builds the list of models offered for an engine kind. Subscription kinds are answered from a
 * cache file on disk without any request, while the API kinds need a key from find_api_key, fetch
 * JSON through fetch_list and turn the elements of its "data" array into entries. An element that
 * can't be read is skipped instead of failing the list, but an API list left with no entries is an
 * error. The API path blocks on the network.
 */
#include <algorithm>
#include <array>

#include "ai/gateway.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"
#include "util/json_get.hpp"

namespace ai_engines {

namespace fs = std::filesystem;
namespace json = util::json;

namespace {

constexpr int kListSeconds = 20;

// A failed client set-up or checked response returns early with its own error. A body that isn't
// JSON is reported as a connection error, and the parser's detail is dropped.
util::Result<json::Value> fetch_list(EngineKind kind, http::Request request) {
  TV_ASSIGN(ai::Client client, http_client(kListSeconds));
  request.timeout = client.total;
  request.connect_timeout = client.connect;
  // 16 << 20 is 16,777,216 bytes, or 16 MiB.
  request.body_limit = 16 << 20;
  TV_ASSIGN(http::Response answer, check_response(kind, client.http->send(request)));
  auto parsed = json::parse(answer.body);
  if (!parsed.ok())
    return util::connection_error("Couldn't reach " + std::string(vendor_name(kind)) +
                                  ". Check your connection and try again.");
  return std::move(*parsed);
}

// The reference points into `body`, or to the static empty list when there is no "data" array, so
// `body` must outlive any loop over the result.
const std::vector<json::Value>& data_of(const json::Value& body) {
  static const std::vector<json::Value> none;
  const json::Value* data = json::json_array(body, "data");
  return data ? data->items : none;
}

// Never empty: the entry with the empty id comes first whatever the cache holds. A missing folder,
// file or "models" array just leaves `cached` empty.
std::vector<ai::ModelEntry> subscription_models(EngineKind kind) {
  std::vector<ai::ModelEntry> out{{"", "Account default"}};
  std::vector<ai::ModelEntry> cached;
  if (auto folder = ai::ylvan_dir()) {
    const fs::path file =
        *folder / "cache" / "engine-models" / (std::string(identifier(kind)) + ".json");
    if (auto list = read_json_file(file)) {
      if (const json::Value* models = json::json_array(*list, "models")) {
        for (const auto& element : models->items) {
          const json::Value* specialty = json::json_member(element, "specialty");
          // A missing or null "specialty" lets the element through; any other value drops it.
          if (specialty && !specialty->is_null()) continue;
          if (auto entry = read_model_named(element)) cached.push_back(std::move(*entry));
        }
      }
    }
  }
  // Cached models replace the built-in names instead of joining them. `cached` is kept apart from
  // `out` because `out` already holds one entry and could not show that the cache gave nothing.
  if (!cached.empty()) {
    out.insert(out.end(), cached.begin(), cached.end());
  } else if (kind == EngineKind::ClaudeSubscription) {
    out.push_back({"opus", "Claude Opus"});
    out.push_back({"sonnet", "Claude Sonnet"});
    out.push_back({"haiku", "Claude Haiku"});
  }
  return out;
}

std::optional<ai::ModelEntry> read_with_name_member(const json::Value& element,
                                                    std::string_view member) {
  auto id = json::json_str(element, "id");
  if (!id) return std::nullopt;
  auto name = json::json_str(element, member);
  return ai::ModelEntry{*id, name ? *name : ai::model_display_name(*id)};
}

}  // namespace

std::optional<ai::ModelEntry> read_model_named(const json::Value& element) {
  return read_with_name_member(element, "name");
}

std::optional<ai::ModelEntry> read_model_display_named(const json::Value& element) {
  return read_with_name_member(element, "display_name");
}

// Without a "created" number the model counts as 0, so it sorts after those with a positive time.
std::optional<OpenAiModel> read_openai_model(const json::Value& element) {
  auto id = json::json_str(element, "id");
  if (!id || !is_chat_model(*id)) return std::nullopt;
  return OpenAiModel{json::json_int(element, "created").value_or(0), *id};
}

bool is_chat_model(std::string_view id) {
  // The digit test accepts "o3-mini" but not "omni"; the size test must come first, as it guards
  // id[1].
  const bool chat_family = id.rfind("gpt-", 0) == 0 || id.rfind("chatgpt-", 0) == 0 ||
                           (id.size() >= 2 && id[0] == 'o' && id[1] >= '0' && id[1] <= '9');
  if (!chat_family) return false;
  static constexpr std::array<std::string_view, 10> kOther = {
      "audio",     "realtime", "tts",      "transcribe", "image",
      "embedding", "search",   "instruct", "moderation", "codex"};
  // The words match anywhere in the id: "gpt-4o-audio-preview" passes the family test but is
  // dropped here for "audio".
  return std::none_of(kOther.begin(), kOther.end(),
                      [&](std::string_view w) { return id.find(w) != std::string_view::npos; });
}

void sort_models_newest_first(std::vector<OpenAiModel>& models) {
  // Stable, so models with equal times keep the order of the answer.
  std::stable_sort(models.begin(), models.end(), [](const OpenAiModel& a, const OpenAiModel& b) {
    return a.created > b.created;
  });
}

util::Result<std::vector<ai::ModelEntry>> list_models(EngineKind kind, const fs::path& data_dir) {
  switch (kind) {
    case EngineKind::Gateway:
      return util::Error("the gateway lists its own models");
    case EngineKind::ClaudeSubscription:
    case EngineKind::CodexSubscription:
      return subscription_models(kind);
    case EngineKind::ClaudeApi: {
      auto key = find_api_key(kind, data_dir);
      if (!key) return util::Error("Enter an Anthropic API key first.");
      http::Request r;
      // One request for at most 100 models; no further page is fetched.
      r.url = api_base(kind) + "/models?limit=100";
      r.headers = {{"x-api-key", key->key}, {"anthropic-version", "2023-06-01"}};
      TV_ASSIGN(const json::Value body, fetch_list(kind, std::move(r)));
      std::vector<ai::ModelEntry> out;
      for (const auto& element : data_of(body))
        if (auto entry = read_model_display_named(element)) out.push_back(std::move(*entry));
      if (out.empty()) return util::Error("Anthropic returned no models for this key.");
      return out;
    }
    case EngineKind::CodexApi: {
      auto key = find_api_key(kind, data_dir);
      if (!key) return util::Error("Enter an OpenAI API key first.");
      http::Request r;
      r.url = api_base(kind) + "/models";
      r.headers = {{"Authorization", "Bearer " + key->key}};
      TV_ASSIGN(const json::Value body, fetch_list(kind, std::move(r)));
      std::vector<OpenAiModel> models;
      for (const auto& element : data_of(body))
        if (auto m = read_openai_model(element)) models.push_back(std::move(*m));
      if (models.empty()) return util::Error("OpenAI returned no chat models for this key.");
      // Sort before the conversion below, which carries over only the id and a name, not the time.
      sort_models_newest_first(models);
      std::vector<ai::ModelEntry> out;
      for (auto& m : models) out.push_back({m.id, ai::model_display_name(m.id)});
      return out;
    }
  }
  return util::Error("the gateway lists its own models");
}

}  // namespace ai_engines
