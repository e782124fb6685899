// Fakes of what a Vintrelay account reaches besides EWS, in one in-process
// cpp-httplib server on 127.0.0.1 that tells its callers apart by path and
// Host header: the two DNS-over-HTTPS resolvers, Autodiscover at any
// candidate host, and the Vintrelay service (login options, the connect page,
// the token exchange, shared mailboxes, the address book and a rule store).
// Over TLS it serves the test CA's good.pem, which names every test host, and
// is reached through connect-to entries on port 443; in plain HTTP it stands
// in for TAMSIVANE_VNR_BASE. Every request is kept for the test to read.
#pragma once

#include <httplib.h>
#include <openssl/sha.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/trust.hpp"
#include "imap/servers.hpp"
#include "util/base64.hpp"
#include "util/temp_dir.hpp"

namespace vnr_test {

// One test CA for the process, for tests that start no Dovecot.
inline const imap::testing::TestCa& test_ca() {
  static util::TempDir dir("tamsivane-vnr-ca");
  static imap::testing::TestCa ca(dir.path().string());
  return ca;
}

inline const char* const kHosts[] = {"vnr.test",
                                     "mail.vnr.test",
                                     "example.test",
                                     "mail.example.test",
                                     "autodiscover.example.test",
                                     "target.example",
                                     "cloudflare-dns.com",
                                     "dns.google"};

struct Seen {
  std::string method, host, path, query, authorization, agent, accept, content_type, body;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

inline std::string basic(const std::string& login, const std::string& password) {
  return "Basic " + util::base64_encode(login + ":" + password);
}

inline std::string base64url_sha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string b = util::base64_encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
  for (char& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!b.empty() && b.back() == '=') b.pop_back();
  return b;
}

// The answer of an Autodiscover server.
inline std::string autodiscover_xml(const std::string& ews_url,
                                    const std::string& name = "Ann Example",
                                    const std::string& as_url = "") {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Autodiscover "
      "xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\">"
      "<Response xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/"
      "responseschema/2006a\"><User>";
  if (!name.empty()) out += "<DisplayName> " + name + " </DisplayName>";
  out += "</User><Account><Protocol><Type>EXCH</Type>";
  if (!ews_url.empty()) out += "<EwsUrl>" + ews_url + "</EwsUrl>";
  if (!as_url.empty()) out += "<ASUrl>" + as_url + "</ASUrl>";
  out += "</Protocol></Account></Response></Autodiscover>";
  return out;
}

class FakeService {
 public:
  // With a CA: HTTPS with its good.pem; without: plain HTTP.
  explicit FakeService(const imap::testing::TestCa* ca = nullptr) {
    if (ca)
      server_ =
          std::make_unique<httplib::SSLServer>(ca->cert("good").c_str(), ca->key("good").c_str());
    else
      server_ = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (port_ > 0 && !server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeService() {
    server_->stop();
    thread_.join();
  }

  uint16_t port() const { return uint16_t(port_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Every test host on port 443 goes to this server.
  http::TestTrust trust(const imap::testing::TestCa& ca) const {
    http::TestTrust t;
    t.extra_ca_file = ca.ca();
    for (const char* host : kHosts) t.connect_to.push_back({host, 443, "127.0.0.1", port()});
    return t;
  }

  // The next answer to "METHOD host path" (host "*": any), before the
  // default behaviour; replies are used in order.
  void script(const std::string& key, Reply reply) {
    std::lock_guard lock(mutex_);
    scripted_[key].push_back(std::move(reply));
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seen(const std::string& path) {
    std::vector<Seen> out;
    for (auto& s : seen())
      if (s.path == path) out.push_back(s);
    return out;
  }

  // The service's state, set before use.
  std::string login = "laptop!ann@vnr.test";
  std::string password = "dev-pass-7";
  std::string code = "code-17";
  std::string token_answer;  // the token exchange's success body
  bool deny_in_browser = false;
  nlohmann::ordered_json shared = nlohmann::ordered_json::parse(
      R"({"shared": [{"address": "team@vnr.test", "name": "Team"}]})");
  nlohmann::ordered_json gal = nlohmann::ordered_json::parse(R"({"entries": []})");
  // The rule store.
  std::map<int64_t, nlohmann::ordered_json> rules;
  int64_t next_rule = 41;

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    Seen s{req.method,
           req.get_header_value("Host"),
           req.path,
           req.target.find('?') == std::string::npos ? ""
                                                     : req.target.substr(req.target.find('?') + 1),
           req.get_header_value("Authorization"),
           req.get_header_value("User-Agent"),
           req.get_header_value("accept"),
           req.get_header_value("Content-Type"),
           req.body};
    std::string host = s.host.substr(0, s.host.find(':'));
    std::optional<Reply> scripted;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(s);
      for (const std::string& key :
           {req.method + " " + host + " " + req.path, req.method + " * " + req.path}) {
        auto it = scripted_.find(key);
        if (it != scripted_.end() && !it->second.empty()) {
          scripted = it->second.front();
          it->second.pop_front();
          break;
        }
      }
    }
    if (scripted) {
      res.status = scripted->status;
      res.set_content(scripted->body, scripted->content_type.c_str());
      return;
    }
    std::lock_guard lock(mutex_);
    Reply r = answer(req, host);
    res.status = r.status;
    if (r.status == 302) {
      res.set_header("Location", r.body);
      return;
    }
    res.set_content(r.body, r.content_type.c_str());
  }

  Reply answer(const httplib::Request& req, const std::string& host) {
    const std::string& path = req.path;
    if (path == "/dns-query" || path == "/resolve") return {200, R"({"Status": 3})"};
    if (path == "/autodiscover/autodiscover.xml") return {404, ""};
    if (path == "/mail/api/login/options")
      return {200, R"({"host": "vnr.test", "microsoft": true, "passkeys": false})"};
    if (path == "/mail/connect") {
      challenge_ = req.get_param_value("code_challenge");
      std::string back = req.get_param_value("redirect_uri");
      std::string state = req.get_param_value("state");
      return {302, back + (deny_in_browser ? "?error=access_denied" : "?code=" + code) +
                       "&state=" + state};
    }
    if (path == "/mail/api/connect/token") {
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object() || body.value("code", "") != code ||
          base64url_sha256(body.value("code_verifier", "")) != challenge_)
        return {400, R"({"message": "That sign-in code isn't valid."})"};
      return {200, token_answer};
    }
    (void)host;
    if (req.get_header_value("Authorization") != basic(login, password))
      return {401, R"({"message": "Wrong login or password."})"};
    if (path == "/mail/api/app/shared") return {200, shared.dump()};
    if (path == "/mail/api/app/gal") return {200, gal.dump()};
    if (path == "/mail/api/app/rules") {
      if (req.method == "GET") {
        auto list = nlohmann::ordered_json::array();
        for (auto& [id, rule] : rules) list.push_back(rule);
        return {200, nlohmann::ordered_json{{"rules", list}}.dump()};
      }
      auto rule = nlohmann::ordered_json::parse(req.body, nullptr, false);
      if (!rule.is_object()) return {400, R"({"message": "Not a rule."})"};
      rule["id"] = next_rule;
      rules[next_rule++] = rule;
      return {200, nlohmann::ordered_json{{"rule", rule}}.dump()};
    }
    if (path.rfind("/mail/api/app/rules/", 0) == 0) {
      int64_t id = std::stoll(path.substr(20));
      auto it = rules.find(id);
      if (it == rules.end()) return {404, R"({"error": "not_found", "message": "No such rule."})"};
      if (req.method == "DELETE") {
        rules.erase(it);
        return {204, ""};
      }
      auto change = nlohmann::ordered_json::parse(req.body, nullptr, false);
      if (change.is_object())
        for (auto& [k, v] : change.items()) it->second[k] = v;
      return {200, nlohmann::ordered_json{{"rule", it->second}}.dump()};
    }
    return {404, ""};
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Reply>> scripted_;
  std::vector<Seen> seen_;
  std::string challenge_;
};

// Plays the browser with a sign-in address of a FakeService: asks the
// connect page, then follows its redirect to the loopback listener. Answers
// the listener's status (0: no answer).
inline int follow_sign_in(const std::string& address, const FakeService& fake, bool tls) {
  size_t path_at = address.find("/mail/connect");
  if (path_at == std::string::npos) return 0;
  std::string target = address.substr(path_at);
  httplib::Result got = [&] {
    if (tls) {
      httplib::SSLClient c("127.0.0.1", fake.port());
      c.enable_server_certificate_verification(
          false);  // the fake's own; the client under test verifies
      return c.Get(target.c_str());
    }
    httplib::Client c("127.0.0.1", fake.port());
    return c.Get(target.c_str());
  }();
  if (!got || got->status != 302) return 0;
  std::string location = got->get_header_value("Location");
  const std::string prefix = "http://127.0.0.1:";
  if (location.rfind(prefix, 0) != 0) return 0;
  size_t slash = location.find('/', prefix.size());
  int port = std::stoi(location.substr(prefix.size(), slash - prefix.size()));
  httplib::Client back("127.0.0.1", port);
  auto answered = back.Get(location.substr(slash).c_str());
  return answered ? answered->status : 0;
}

}  // namespace vnr_test
