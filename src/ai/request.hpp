// Every request to the gateway: one client recipe, one sending step that
// renews a refused Ylvan key once, and the streamed chat completion.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ai/gateway.hpp"
#include "http/client.hpp"
#include "util/process.hpp"
#include "util/result.hpp"

namespace ai {

// An http::Client with the gateway's time-outs: 15 s to connect and the
// given total for each request.
struct Client {
  std::shared_ptr<http::Client> http;
  std::chrono::milliseconds total{300'000};
  std::chrono::milliseconds connect{15'000};
};

inline constexpr int kChatSeconds = 300;
inline constexpr int kModelListSeconds = 20;
// What is kept of an error answer's body for its classification.
inline constexpr size_t kErrorBodyCap = 1 << 20;

util::Result<Client> http_client(int total_seconds);

http::Request models_request(const GatewayConfig& config, const std::string& key);
http::Request model_groups_request(const GatewayConfig& config, const std::string& key);
http::Request chat_request(const GatewayConfig& config, const std::string& key,
                           std::string_view model, std::string_view system, std::string_view user);
// The chat body: compact, members sorted.
std::string chat_body(std::string_view model, std::string_view system, std::string_view user);

// Builds the same request for any key.
using Recipe = std::function<http::Request(const std::string& key)>;

// A gateway answer. With a stream receiver, a 2xx body went to it and
// `body` is empty; any other body is here, cut at kErrorBodyCap.
// `read_failed`: the answer came but its body broke off.
struct Answer {
  http::Response response;
  bool read_failed = false;
  std::string key;  // the key that was sent
};

// Sends the request; a 401 for a Ylvan key is retried once with a newer key
// from the sign-in file, after running the tool when the file has none.
// Fails with Insecure, sending nothing, for an address that may not carry
// the key, and with Unreachable or Gateway 0 when no answer came. `stream` takes
// the pieces of a 2xx body as they arrive; answering false ends it.
util::Result<Answer> send_with_sign_in_refresh(
    Client& client, const GatewayConfig& config, const Recipe& recipe,
    const std::function<bool(std::string_view)>& stream = {});

// Streams one chat answer: each non-empty piece of text goes to on_text on
// this thread as it arrives; the whole text is returned once the stream
// ends with its end marker or a finish reason, and a stream that stops
// before either fails ("The answer was cut off"). The stop flag ends the
// call with Stopped, also while the gateway sends nothing.
util::Result<std::string> stream_chat(const GatewayConfig& config, std::string_view model,
                                      std::string_view system, std::string_view user,
                                      const std::atomic<bool>& stop,
                                      const std::function<void(std::string_view)>& on_text);

// Tests: how the renewal waits for the Ylvan tool (the clock and the sleep).
void set_tool_wait(util::PollOptions options);

}  // namespace ai
