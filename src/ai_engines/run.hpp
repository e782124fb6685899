// Model lists and runs of the engines other than the gateway: the vendor
// APIs with the user's key (streamed server-sent events) and the agent tools
// with the user's subscription (one JSON event a line from a child process
// that a stop ends), and the one blocking call background work makes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/models.hpp"
#include "ai_engines/engines.hpp"
#include "http/client.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/result.hpp"

namespace store {
class Store;
}

namespace ai_engines {

using OnText = std::function<void(std::string_view)>;

// ---- model lists

// The vendor's list for an API engine, the cached or built-in list behind
// "Account default" for a subscription engine. 20 s per request.
util::Result<std::vector<ai::ModelEntry>> list_models(EngineKind kind,
                                                      const std::filesystem::path& data_dir);

struct OpenAiModel {
  int64_t created = 0;
  std::string id;
};
std::optional<ai::ModelEntry> read_model_named(const util::json::Value& element);
std::optional<ai::ModelEntry> read_model_display_named(const util::json::Value& element);
std::optional<OpenAiModel> read_openai_model(const util::json::Value& element);
bool is_chat_model(std::string_view id);
// Newest first; equal times keep their order.
void sort_models_newest_first(std::vector<OpenAiModel>& models);

// ---- runs

// One prompt to a vendor API or an agent tool; each non-empty piece goes to
// on_text as it arrives and the whole answer is returned. An empty model is
// the tool's account default. `agent_limit`: an agent tool still running
// after it is killed and the run fails "{tool} didn't answer in time.".
util::Result<std::string> run_engine(EngineKind kind, const std::filesystem::path& data_dir,
                                     std::string_view model, std::string_view system,
                                     std::string_view user, const std::atomic<bool>& stop,
                                     const OnText& on_text,
                                     std::optional<std::chrono::milliseconds> agent_limit = {});

// An event's piece of text, nothing, or the run's failure.
using EventFunction = std::function<util::Result<std::optional<std::string>>(
    EngineKind kind, const util::json::Value& event)>;
util::Result<std::optional<std::string>> on_anthropic_event(EngineKind kind,
                                                            const util::json::Value& event);
util::Result<std::optional<std::string>> on_openai_chunk(EngineKind kind,
                                                         const util::json::Value& event);

// Sends the streaming request and reads its "data:" lines through `on_event`:
// the vendor's sentence for an answer that isn't 2xx (its body unread),
// Stopped once the stop flag is seen, "The answer was cut off..." for a
// stream that ends before the vendor's end, "The model returned nothing..."
// for a blank answer.
util::Result<std::string> read_event_stream(EngineKind kind, http::Client& client,
                                            http::Request request, const std::atomic<bool>& stop,
                                            const OnText& on_text, const EventFunction& on_event);

// The tool's child, shared by a run and its watcher.
struct SharedChild {
  std::mutex lock;
  util::Child child;
};

// The watcher of one agent run: every watch_poll, ends when `done` is set;
// kills the child's group when `stop` is set, or when the deadline (if any)
// has passed, and then sets `timed_out`.
void watch_stop(SharedChild& shared, const std::atomic<bool>& done, const std::atomic<bool>& stop,
                std::optional<std::chrono::steady_clock::time_point> deadline,
                std::atomic<bool>& timed_out);

// ---- background work

// The whole answer of the engine the settings choose (the gateway when the
// policy refuses it), for the background features. An agent tool gets
// AgentTimings::background_limit.
util::Result<std::string> complete(const store::Store& store, const std::filesystem::path& data_dir,
                                   std::string_view system, std::string_view user,
                                   const std::atomic<bool>& stop);

}  // namespace ai_engines
