#include "team/client.hpp"

#include <fmt/format.h>

#include "graph/address.hpp"
#include "graph/json_read.hpp"
#include "team/team.hpp"
#include "util/json_tree.hpp"
#include "util/version.hpp"

namespace team {

namespace {

// The client with the service's settings, or else a plain one that waits as
// long as any other would.
std::unique_ptr<http::Client> make_http(const TeamOptions& options,
                                        std::chrono::milliseconds& timeout) {
  http::ClientOptions wanted;
  wanted.user_agent = std::string("Tamsivane/") + tamsivane::kVersion;
  wanted.protocols = "https";
  wanted.trust = options.trust;
  if (auto client = http::Client::create(std::move(wanted)); client.ok()) return std::move(*client);
  timeout = std::chrono::milliseconds(30'000);
  http::ClientOptions plain;
  plain.trust = options.trust;
  if (auto client = http::Client::create(std::move(plain)); client.ok()) return std::move(*client);
  return nullptr;
}

// 401 (the token), 408 and 429 (slow down) and server faults may pass on a
// later try; any other 4xx is the service refusing this request.
util::ErrorKind status_kind(long status) {
  if (status == 401 || status == 408 || status == 429 || status >= 500)
    return util::ErrorKind::Connection;
  if (status >= 400 && status <= 499) return util::ErrorKind::Refused;
  return util::ErrorKind::Other;
}

// One id as one path segment. "." and ".." would still walk the path after
// encoding, since address normalisation removes dot segments.
util::Result<std::string> segment(std::string_view id) {
  if (id.empty() || id == "." || id == "..")
    return util::refusal(
        fmt::format("The team service id \"{}\" can't be used in an address.", id));
  return graph::path_segment(id);
}

}  // namespace

IdTokenSource id_token_of(graph::GraphBackend& graph) {
  return [&graph] { return graph.id_token(); };
}

TeamClient::TeamClient(std::string base_url, TeamOptions options)
    : base_(std::move(base_url)), timeout_(options.timeout), http_(make_http(options, timeout_)) {}

TeamClient::~TeamClient() = default;
TeamClient::TeamClient(TeamClient&&) noexcept = default;

util::Result<TeamClient::Answer> TeamClient::exchange(const IdTokenSource& id_token,
                                                      http::Method method, std::string_view path,
                                                      const std::optional<Value>& body) {
  auto token = id_token ? id_token() : util::Result<std::string>(util::Error("Not signed in"));
  if (!token.ok()) return std::move(token).error();
  if (!http_) return util::connection_error("Couldn't start the HTTP client.");

  http::Request request;
  request.method = method;
  request.url = base_ + std::string(path);
  request.headers.push_back({"Authorization", "Bearer " + *token});
  if (body) {
    request.body = util::json::write_sorted(*body);
    request.content_type = "application/json";
  }
  request.timeout = timeout_;
  auto response = http_->send(request);
  if (!response.ok()) return std::move(response).error();

  Answer answer{response->status, Value()};
  if (!response->body.empty()) {
    if (auto parsed = util::json::parse(response->body); parsed.ok())
      answer.json = std::move(*parsed);
  }
  return answer;
}

util::Error service_error(long status, const Value& reply) {
  const Value* error = graph::json_member(reply, "error");
  std::string text =
      error && error->kind == util::json::Kind::String
          ? error->text
          : fmt::format("team service: HTTP {} {}", status, http::reason_phrase(status));
  return util::Error(std::move(text), status_kind(status));
}

util::Result<Value> TeamClient::request(const IdTokenSource& id_token, http::Method method,
                                        std::string_view path, const std::optional<Value>& body) {
  auto answer = exchange(id_token, method, path, body);
  if (!answer.ok()) return std::move(answer).error();
  if (answer->status < 200 || answer->status > 299)
    return service_error(answer->status, answer->json);
  return std::move(answer->json);
}

util::Result<Value> TeamClient::get_config(const IdTokenSource& id_token) {
  auto reply = request(id_token, http::Method::Get, "/api/config");
  if (!reply.ok()) return std::move(reply).error();
  const Value* items = graph::json_member(*reply, "items");
  return items ? *items : Value();
}

util::Result<PutOutcome> TeamClient::put_config(const IdTokenSource& id_token,
                                                std::string_view family, std::string_view value,
                                                int64_t base_rev, std::string_view device) {
  auto path = config_path(family);
  if (!path.ok()) return std::move(path).error();
  Value body = util::json::make_object();
  util::json::set_member(body, "value", util::json::make_string(value));
  util::json::set_member(body, "base_rev", util::json::make_int(base_rev));
  util::json::set_member(body, "device", util::json::make_string(device));
  auto answer = exchange(id_token, http::Method::Put, *path, body);
  if (!answer.ok()) return std::move(answer).error();
  if (answer->status == 409) return PutOutcome(Conflict{});
  if (answer->status < 200 || answer->status > 299)
    return service_error(answer->status, answer->json);
  if (auto rev = graph::json_int(answer->json, "rev")) return PutOutcome(*rev);
  return PutOutcome(Conflict{});
}

util::Status TeamClient::register_track(const IdTokenSource& id_token, std::string_view track_id,
                                        std::string_view subject,
                                        const std::vector<std::string>& recipients) {
  std::vector<Value> addresses;
  addresses.reserve(recipients.size());
  for (const auto& address : recipients) addresses.push_back(util::json::make_string(address));
  Value body = util::json::make_object();
  util::json::set_member(body, "id", util::json::make_string(track_id));
  util::json::set_member(body, "subject", util::json::make_string(subject));
  util::json::set_member(body, "recipients", util::json::make_array(std::move(addresses)));
  auto reply = request(id_token, http::Method::Post, "/api/tracks", body);
  if (!reply.ok()) return std::move(reply).error();
  return {};
}

util::Result<std::string> register_and_picture(store::Store& store, const IdTokenSource& id_token,
                                               std::string_view track_id, std::string_view subject,
                                               const std::vector<std::string>& recipients,
                                               TeamOptions options) {
  const std::string base = base_url(store);
  TeamClient client(base, std::move(options));
  auto registered = client.register_track(id_token, track_id, subject, recipients);
  if (!registered.ok()) return std::move(registered).error();
  return tracking_pixel_html(base, track_id);
}

util::Result<std::string> share_path(std::string_view share_id) {
  auto id = segment(share_id);
  if (!id.ok()) return std::move(id).error();
  return "/api/shares/" + *id;
}

util::Result<std::string> share_comments_path(std::string_view share_id) {
  auto path = share_path(share_id);
  if (!path.ok()) return std::move(path).error();
  return *path + "/comments";
}

util::Result<std::string> config_path(std::string_view family) {
  auto name = segment(family);
  if (!name.ok()) return std::move(name).error();
  return "/api/config/" + *name;
}

std::string opens_path(std::string_view track_id) {
  // A query value: "&", "=" and "+" would change the query, so the form
  // encoding, which leaves hex ids as they are.
  return "/api/opens?ids=" + graph::url_encode(track_id);
}

}  // namespace team
