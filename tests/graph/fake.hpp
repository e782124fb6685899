// In-process HTTPS fakes of Microsoft's sign-in and Graph services. One
// server answers for login.microsoftonline.com, graph.microsoft.com and a
// stranger, other.tamsivane.test, each reached on port 443 through a
// connect-to entry, so the client uses its real origins over verified TLS.
// Every request is recorded; answers come from per-route scripts.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graph/address.hpp"
#include "graph_client/client.hpp"
#include "graph_client/sign_in.hpp"
#include "http/sockets.hpp"
#include "http/trust.hpp"
#include "util/sha256.hpp"

namespace graph_test {

inline const std::string& certs() {
  static const std::string dir = [] {
    std::string d = GRAPH_TEST_CERTS;
    if (!std::filesystem::exists(d + "/server.pem"))
      (void)std::system(("bash '" GRAPH_TEST_SCRIPTS "/make-certs.sh' '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;      // longer than the client's time-out: an answer that never came
  bool hang_up = false;  // the request is read whole and the connection closed unanswered
};

struct Seen {
  std::string host, method, target, authorization, prefer, content_type, agent, body;
};

class Fake {
 public:
  // `tls` false: plain HTTP, for a TLS front of its own (the HTTP/2 proxy).
  explicit Fake(bool tls = true)
      : server_(tls ? std::make_unique<httplib::SSLServer>((certs() + "/server.pem").c_str(),
                                                           (certs() + "/server.key").c_str())
                    : std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Patch(".*", handle);
    server_->Delete(".*", handle);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (port_ > 0 && !server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Fake() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // How long an idle connection stays open; the toolkit closes it after 5 s,
  // where the real service keeps it for minutes.
  void keep_idle_connections(std::chrono::seconds how_long) {
    server_->set_keep_alive_timeout(static_cast<time_t>(how_long.count()));
  }

  // Answers for "METHOD host/path" (the path without its query), taken in
  // turn; the last one repeats.
  void script(const std::string& route, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[route] = {replies.begin(), replies.end()};
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seen(const std::string& route) {
    std::lock_guard lock(mutex_);
    std::vector<Seen> out;
    for (const auto& s : seen_)
      if (s.method + " " + s.host + path_of(s.target) == route) out.push_back(s);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
    scripts_.clear();
    codes_.clear();
    code_tokens_.reset();
    handler_ = nullptr;
  }

  // The authorization-code grant as Microsoft's service runs it: each GET of
  // /authorize answers a 302 to its redirect_uri with a new code bound to that
  // redirect and the request's code_challenge; the token endpoint redeems a
  // code once, with the verifier whose digest is the challenge, for `tokens`.
  // Any other redemption answers invalid_grant. Other grants keep their
  // scripts.
  void issue_codes(std::string tokens) {
    std::lock_guard lock(mutex_);
    code_tokens_ = std::move(tokens);
  }

  // Asked before the scripts, e.g. by a model of a mailbox; false leaves
  // the request to them.
  using Handler = std::function<bool(const httplib::Request&, Reply&)>;
  void handle(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  // The hosts on port 443 sent to this fake, or to `port` in front of it.
  http::TestTrust trust(int port = 0) const {
    http::TestTrust t;
    t.extra_ca_file = certs() + "/ca.pem";
    for (const char* host :
         {"graph.microsoft.com", "login.microsoftonline.com", "other.tamsivane.test"})
      t.connect_to.push_back({host, 443, "127.0.0.1", uint16_t(port ? port : port_)});
    return t;
  }

 private:
  static std::string path_of(const std::string& target) {
    return target.substr(0, target.find('?'));
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    host = host.substr(0, host.find(':'));
    Reply reply{404, R"({"error":{"code":"NotScripted","message":"no script"}})"};
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({host, req.method, req.target, req.get_header_value("Authorization"),
                       req.get_header_value("Prefer"), req.get_header_value("Content-Type"),
                       req.get_header_value("User-Agent"), req.body});
      auto it = scripts_.find(req.method + " " + host + path_of(req.target));
      if (auto granted = code_grant(req, host)) {
        reply = *granted;
      } else if (handler_ && handler_(req, reply)) {
        // answered by the model
      } else if (it != scripts_.end() && !it->second.empty()) {
        reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
    }
    if (reply.hang_up) {
      http_test::hang_up_connection_from(req.remote_port);
      return;
    }
    if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    res.status = reply.status;
    // "{redirect_uri}" and "{state}" in a header stand for the request's own
    // parameters: the authorization endpoint's 302 back to the sign-in.
    for (auto [name, value] : reply.headers) {
      for (const char* param : {"redirect_uri", "state"}) {
        std::string mark = std::string("{") + param + "}";
        if (auto at = value.find(mark); at != std::string::npos)
          value.replace(at, mark.size(), req.get_param_value(param));
      }
      res.set_header(name.c_str(), value);
    }
    if (!reply.body.empty()) res.set_content(reply.body, "application/json");
  }

  struct IssuedCode {
    std::string redirect_uri, challenge;
    bool redeemed = false;
  };

  // The authorization-code grant's two steps, when issue_codes() is on;
  // none for any other request. Called with the mutex held.
  std::optional<Reply> code_grant(const httplib::Request& req, const std::string& host) {
    if (!code_tokens_ || host != "login.microsoftonline.com") return std::nullopt;
    const std::string path = path_of(req.target);
    auto ends_with = [&](std::string_view tail) {
      return path.size() >= tail.size() &&
             path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (req.method == "GET" && ends_with("/oauth2/v2.0/authorize")) {
      const std::string code = "code-" + std::to_string(++issued_) + "-of-this-fake";
      codes_[code] = {req.get_param_value("redirect_uri"), req.get_param_value("code_challenge")};
      return Reply{302,
                   "",
                   {{"Location", req.get_param_value("redirect_uri") + "/?code=" + code +
                                     "&state=" + graph::url_encode(req.get_param_value("state"))}}};
    }
    if (req.method != "POST" || !ends_with("/oauth2/v2.0/token")) return std::nullopt;
    std::map<std::string, std::string> form;
    graph::parse_query_pairs(req.body, form);
    if (form["grant_type"] != "authorization_code") return std::nullopt;
    auto refuse = [](const char* description) {
      return Reply{400, std::string(R"({"error":"invalid_grant","error_description":")") +
                            description + "\"}"};
    };
    auto issued = codes_.find(form["code"]);
    if (issued == codes_.end())
      return refuse("AADSTS70000: The provided value for the 'code' parameter is not valid.");
    if (issued->second.redeemed)
      return refuse(
          "AADSTS54005: OAuth2 Authorization code was already redeemed, please retry with a new "
          "valid code or use an existing refresh token.");
    issued->second.redeemed = true;
    const auto digest = util::sha256(form["code_verifier"]);
    const std::string expected = graph::base64url(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    if (issued->second.challenge != expected)
      return refuse(
          "AADSTS501481: The Code_Verifier does not match the code_challenge supplied in the "
          "authorization request.");
    if (issued->second.redirect_uri != form["redirect_uri"])
      return refuse("AADSTS50148: The redirect_uri doesn't match the authorization request.");
    return Reply{200, *code_tokens_};
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Reply>> scripts_;
  Handler handler_;
  std::vector<Seen> seen_;
  std::optional<std::string> code_tokens_;
  std::map<std::string, IssuedCode> codes_;
  int issued_ = 0;
};

// A test suite whose cases share one fake.
class FakeSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new Fake; }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  static inline Fake* fake = nullptr;

  // A client signed in through a fresh token file at `tokens` (access token
  // "AT-{tag}", valid well past the fixed clock), talking to the fake.
  // `adjust` changes the options first (smaller limits, a clock).
  static std::shared_ptr<graph::GraphBackend> signed_in(
      const std::filesystem::path& tokens, const std::string& tag, const std::string& scope = "",
      const std::function<void(graph::GraphOptions&)>& adjust = nullptr) {
    std::ofstream(tokens) << R"({"access":"AT-)" << tag << R"(","refresh":"RT-)" << tag
                          << R"(","expires_at":1700009999,"scope":")" << scope
                          << R"(","id_token":""})";
    graph::GraphOptions o;
    o.trust = fake->trust();
    o.now = [] { return int64_t(1'700'000'000); };
    o.sleep = [](std::chrono::milliseconds) {};
    if (adjust) adjust(o);
    return *graph::GraphBackend::create("", "", tokens, o);
  }
};

// Starts `bin service run` on `data_dir` against `fake` under the real host
// names, its output written (or appended, with `mode` "a") to
// data_dir/output.txt. Answers the child's pid, or -1 when fork fails.
inline pid_t spawn_service(const char* bin, const std::filesystem::path& data_dir, const Fake& fake,
                           const char* mode) {
  std::string connect;
  for (const auto& c : fake.trust().connect_to)
    connect +=
        (connect.empty() ? "" : ",") + c.host + ":443=127.0.0.1:" + std::to_string(fake.port());
  const std::string output = (data_dir / "output.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TAMSIVANE_DATA_DIR", data_dir.c_str(), 1);
    setenv("TAMSIVANE_TEST_CA", (certs() + "/ca.pem").c_str(), 1);
    setenv("TAMSIVANE_TEST_CONNECT_TO", connect.c_str(), 1);
    if (FILE* out = std::fopen(output.c_str(), mode)) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    execl(bin, bin, "service", "run", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace graph_test
