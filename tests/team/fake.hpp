// An in-process HTTPS fake of the team service on 127.0.0.1, reached as
// https://team.example.test through a connect-to entry, with a certificate
// from the per-run test authority, so the client verifies TLS for real.
//
// It keeps shares, comments, tracks, opens and config items as the service
// would, requires the bearer it was given, records every request (method,
// path as received, bearer, body) and answers scripted faults in place of
// a route.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graph/fake.hpp"
#include "http/trust.hpp"

namespace team_test {

using nlohmann::json;

inline constexpr const char* kTeamHost = "team.example.test";
inline constexpr const char* kTeamUrl = "https://team.example.test";

struct Seen {
  std::string method, target, bearer, body, content_type, agent;
};

struct Fault {
  int status = 500;
  std::string body;  // sent as it is; empty: no body
  int delay_ms = 0;
};

class TeamFake {
 public:
  // `cert` "team" for the service's own name, "stranger" for another.
  explicit TeamFake(const std::string& cert = "team")
      : server_((graph_test::certs() + "/" + cert + ".pem").c_str(),
                (graph_test::certs() + "/" + cert + ".key").c_str()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Delete(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TeamFake() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

  // The trust record that sends the service's name here (and, given a
  // second port, Microsoft's sign-in host to the identity fake).
  http::TestTrust trust(int login_port = 0) const {
    http::TestTrust t;
    t.extra_ca_file = graph_test::certs() + "/ca.pem";
    t.connect_to.push_back({kTeamHost, 443, "127.0.0.1", uint16_t(port_)});
    if (login_port)
      t.connect_to.push_back({"login.microsoftonline.com", 443, "127.0.0.1", uint16_t(login_port)});
    return t;
  }
  // The same as TAMSIVANE_TEST_CONNECT_TO text.
  std::string connect_to() const {
    return std::string(kTeamHost) + ":443=127.0.0.1:" + std::to_string(port_);
  }

  // The ID token every request must carry.
  void expect_token(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }
  // What GET /api/me answers.
  void set_me(json me) {
    std::lock_guard lock(mutex_);
    me_ = std::move(me);
  }
  // Answers "METHOD /path" (the path as received, without its query) with
  // the fault until cleared.
  void fault(const std::string& route, Fault f) {
    std::lock_guard lock(mutex_);
    faults_[route] = std::move(f);
  }
  // Called with each request as it arrives (for tests that order requests
  // across fakes).
  void on_request(std::function<void(const httplib::Request&)> hook) {
    std::lock_guard lock(mutex_);
    on_request_ = std::move(hook);
  }
  void clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }
  // Back to a service that has seen, stored and been told nothing (the
  // token aside): one fake serves a whole run, and a test must not find
  // an earlier one's shares, tracks, opens or settings.
  void reset() {
    std::lock_guard lock(mutex_);
    seen_.clear();
    faults_.clear();
    on_request_ = nullptr;
    me_ = default_me();
    shares_.clear();
    next_share_ = 0;
    tracks_ = json::array();
    opens_.clear();
    config_ = json::object();
  }
  json tracks() {
    std::lock_guard lock(mutex_);
    return tracks_;
  }
  // An open of a registered tracking id, as a reader's picture load would
  // make it.
  void open_track(const std::string& id, int64_t at, const std::string& device) {
    std::lock_guard lock(mutex_);
    json& list = opens_[id];
    if (!list.is_array()) list = json::array();
    list.insert(list.begin(), json{{"at", at}, {"device", device}});
  }

 private:
  static std::string decode(const std::string& s) { return httplib::detail::decode_url(s, false); }

  // The path's segments as the service would route them: split on "/"
  // first, each then decoded, so an encoded "/" stays inside its segment.
  static std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 1;
    while (at <= path.size()) {
      size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      out.push_back(decode(path.substr(at, slash - at)));
      at = slash + 1;
    }
    return out;
  }

  static void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }
  static void refuse(httplib::Response& res, int status, const std::string& text) {
    reply(res, status, json{{"error", text}});
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.target.substr(0, req.target.find('?'));
    std::optional<Fault> fault;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.method, req.target, req.get_header_value("Authorization"), req.body,
                       req.get_header_value("Content-Type"), req.get_header_value("User-Agent")});
      if (auto it = faults_.find(req.method + " " + path); it != faults_.end()) fault = it->second;
      if (on_request_) on_request_(req);
    }
    if (fault) {
      if (fault->delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
      res.status = fault->status;
      if (!fault->body.empty()) res.set_content(fault->body, "application/json");
      return;
    }
    std::lock_guard lock(mutex_);
    if (req.get_header_value("Authorization") != "Bearer " + token_)
      return refuse(res, 401, "invalid token");
    const auto parts = segments(path);
    if (parts.size() < 2 || parts[0] != "api") return refuse(res, 404, "no such endpoint");
    const std::string& what = parts[1];
    json body = json::parse(req.body.empty() ? "null" : req.body, nullptr, false);
    if (body.is_discarded()) return refuse(res, 400, "bad JSON");

    if (what == "me" && parts.size() == 2 && req.method == "GET") return reply(res, 200, me_);
    if (what == "shares") return shares(req, res, parts, body);
    if (what == "opens" && req.method == "GET") {
      if (parts.size() == 3 && parts[2] == "recent")
        return reply(res, 200, json{{"opens", recent()}});
      json out = json::object();
      const std::string ids = req.get_param_value("ids");
      if (opens_.count(ids))
        out[ids] = json{{"owner", me_.value("email", "")}, {"opens", opens_[ids]}};
      return reply(res, 200, out);
    }
    if (what == "tracks" && parts.size() == 2 && req.method == "POST") {
      tracks_.push_back(body);
      opens_.emplace(body.value("id", ""), json::array());
      return reply(res, 200, json{{"ok", true}});
    }
    if (what == "config") return config(req, res, parts, body);
    return refuse(res, 404, "no such endpoint");
  }

  json recent() {
    json out = json::array();
    for (const auto& track : tracks_)
      for (const auto& open : opens_[track.value("id", "")]) {
        json o = open;
        o["subject"] = track.value("subject", "");
        o["recipients"] = track.value("recipients", json::array());
        out.push_back(o);
      }
    return out;
  }

  void shares(const httplib::Request& req, httplib::Response& res,
              const std::vector<std::string>& parts, const json& body) {
    if (parts.size() == 2 && req.method == "GET") {
      json list = json::array();
      for (const auto& [id, share] : shares_)
        list.push_back({{"id", id},
                        {"subject", share["subject"]},
                        {"owner_name", share["owner_name"]},
                        {"updated", share["at"]},
                        {"comments", share["comments"].size()}});
      return reply(res, 200, json{{"team", me_.value("team", "")}, {"shares", list}});
    }
    if (parts.size() == 2 && req.method == "POST") {
      const std::string id = "sh-" + std::to_string(++next_share_);
      shares_[id] = {{"subject", body.value("subject", "")},
                     {"owner", me_.value("email", "")},
                     {"owner_name", "Me"},
                     {"at", now()},
                     {"note", body.value("note", "")},
                     {"body", body.value("messages", json::array())},
                     {"comments", json::array()}};
      return reply(res, 200, json{{"id", id}});
    }
    if (parts.size() < 3) return refuse(res, 404, "no such endpoint");
    auto share = shares_.find(parts[2]);
    if (share == shares_.end()) return refuse(res, 404, "no such share");
    if (parts.size() == 3 && req.method == "GET") return reply(res, 200, share->second);
    if (parts.size() == 3 && req.method == "DELETE") {
      shares_.erase(share);
      res.status = 204;
      return;
    }
    if (parts.size() == 4 && parts[3] == "comments" && req.method == "POST") {
      share->second["comments"].push_back(
          {{"author_name", "Me"}, {"at", now()}, {"text", body.value("text", "")}});
      return reply(res, 200, json::object());
    }
    refuse(res, 404, "no such endpoint");
  }

  void config(const httplib::Request& req, httplib::Response& res,
              const std::vector<std::string>& parts, const json& body) {
    if (parts.size() == 2 && req.method == "GET") return reply(res, 200, json{{"items", config_}});
    if (parts.size() != 3 || req.method != "PUT") return refuse(res, 404, "no such endpoint");
    json& item = config_[parts[2]];
    const int64_t stored = item.is_object() ? item["rev"].get<int64_t>() : 0;
    if (body.value("base_rev", int64_t(-1)) != stored) {
      if (item.is_null()) config_.erase(parts[2]);
      return refuse(res, 409, "conflict");
    }
    item = {{"value", body.value("value", "")}, {"rev", stored + 1}, {"updated", now()}};
    reply(res, 200, json{{"rev", stored + 1}});
  }

  static int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::string token_;
  static json default_me() { return json{{"email", "me@example.test"}, {"team", "Support"}}; }
  json me_ = default_me();
  std::map<std::string, Fault> faults_;
  std::function<void(const httplib::Request&)> on_request_;
  std::vector<Seen> seen_;
  std::map<std::string, json> shares_;
  int next_share_ = 0;
  json tracks_ = json::array();
  std::map<std::string, json> opens_;
  json config_ = json::object();
};

// A signed-in user's token file, written through the client's own token
// saving: an unsigned JWT whose expiry lies `expires_in` seconds ahead.
inline std::string unsigned_jwt(int64_t exp, const std::string& who = "me") {
  return "eyJhbGciOiJub25lIn0." +
         graph::base64url(R"({"exp":)" + std::to_string(exp) + R"(,"sub":")" + who + "\"}") + ".";
}

}  // namespace team_test
