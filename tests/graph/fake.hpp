// In-process HTTPS fakes of Microsoft's sign-in and Graph services. One
// server answers for login.microsoftonline.com, graph.microsoft.com and a
// stranger, other.tamsivane.test, each reached on port 443 through a
// connect-to entry, so the client uses its real origins over verified TLS.
// Every request is recorded; answers come from per-route scripts.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/trust.hpp"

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
  int delay_ms = 0;  // longer than the client's time-out: an answer that never came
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
    handler_ = nullptr;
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
      if (handler_ && handler_(req, reply)) {
        // answered by the model
      } else if (it != scripts_.end() && !it->second.empty()) {
        reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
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

  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Reply>> scripts_;
  Handler handler_;
  std::vector<Seen> seen_;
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
};

}  // namespace graph_test
