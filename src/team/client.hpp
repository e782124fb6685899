// The team service's client: one blocking HTTPS request per call, each sent
// with the signed-in user's Microsoft 365 ID token as its bearer.
//
// A TeamClient is made for one job, sync pass or command and dropped after
// it; it keeps nothing between requests and retries nothing. Replies are
// untyped JSON read key by key by the callers (graph::json_str and its
// kin), so a member that is missing or of another type reads as empty.
//
// Failures keep the texts the user sees ("team service: HTTP 404 Not Found",
// or the service's own `error` text) and say what kind they are: a transport
// failure, a 401, 408, 429 or 5xx is a Connection failure that a later try
// may pass; any other 4xx is a refusal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph_client/client.hpp"
#include "http/client.hpp"
#include "store/store.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace team {

using util::json::Value;

// Hands out the ID token for one request (renewing it first when it is
// close to expiry); its error ends the call before anything is sent.
using IdTokenSource = std::function<util::Result<std::string>()>;
IdTokenSource id_token_of(graph::GraphBackend& graph);

struct TeamOptions {
  std::chrono::milliseconds timeout{15'000};  // the whole exchange
  http::TestTrust trust = http::test_trust();
};

// The conflict answer of a settings push: the service holds a newer revision.
struct Conflict {
  bool operator==(const Conflict&) const = default;
};
using PutOutcome = std::variant<int64_t, Conflict>;

class TeamClient {
 public:
  // Falls back to a plain HTTP client (no User-Agent, 30 s) when one with
  // these settings can't be made; reports nothing.
  explicit TeamClient(std::string base_url, TeamOptions options = {});
  ~TeamClient();
  TeamClient(TeamClient&&) noexcept;

  const std::string& base() const { return base_; }

  // One request to the base address plus `path`; the parsed reply (null
  // when the body is empty or not JSON) of a 2xx answer.
  util::Result<Value> request(const IdTokenSource& id_token, http::Method method,
                              std::string_view path,
                              const std::optional<Value>& body = std::nullopt);

  // The reply's `items`, or null when it has none.
  util::Result<Value> get_config(const IdTokenSource& id_token);
  // The revision now stored, or a conflict (409 first; a 2xx without an
  // integer `rev` counts as one too).
  util::Result<PutOutcome> put_config(const IdTokenSource& id_token, std::string_view family,
                                      std::string_view value, int64_t base_rev,
                                      std::string_view device);
  // Registers a tracking id with the message's subject and its To, Cc and
  // Bcc addresses in that order; the reply is dropped.
  util::Status register_track(const IdTokenSource& id_token, std::string_view track_id,
                              std::string_view subject, const std::vector<std::string>& recipients);

 private:
  struct Answer {
    long status = 0;
    Value json;
  };
  util::Result<Answer> exchange(const IdTokenSource& id_token, http::Method method,
                                std::string_view path, const std::optional<Value>& body);

  std::string base_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<http::Client> http_;
};

// The engine's step for a tracked Send: registers the id at the address the
// store names and answers the picture element for the end of the signature.
util::Result<std::string> register_and_picture(store::Store& store, const IdTokenSource& id_token,
                                               std::string_view track_id, std::string_view subject,
                                               const std::vector<std::string>& recipients,
                                               TeamOptions options = {});

// The error of a non-2xx answer: the reply's `error` when it is text, else
// "team service: HTTP {code} {reason}", with the kind its status gives.
util::Error service_error(long status, const Value& reply);

// Paths that carry an id from the service or the user. Each id goes in as
// one path segment (encoded only where it would change the path, so the
// service's own ids go out unchanged); "." and ".." are refused, as is an
// empty id.
util::Result<std::string> share_path(std::string_view share_id);
util::Result<std::string> share_comments_path(std::string_view share_id);
util::Result<std::string> config_path(std::string_view family);
std::string opens_path(std::string_view track_id);

}  // namespace team
