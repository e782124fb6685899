// In-process HTTPS fakes standing in for the public resolvers under their
// real host names: the test trust sends cloudflare-dns.com:443 and
// dns.google:443 to loopback ports, and the client checks the per-run
// certificate for real.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/trust.hpp"
#include "util/files.hpp"

namespace bimi_test {

// Served by the first resolver's fake under /files/.
inline constexpr const char* kLogoHost = "logo.tamsivane.test";
inline std::string file_url(const std::string& name) {
  return std::string("https://") + kLogoHost + "/files/" + name;
}

inline const std::string& certs() {
  static const std::string dir = [] {
    std::string d = BIMI_TEST_CERTS;
    if (!std::filesystem::exists(d + "/server.pem"))
      (void)std::system(("bash '" BIMI_TEST_SCRIPTS "/make-certs.sh' '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

// One resolver: answers from a table of name -> JSON body ("Status": 3 for
// names it doesn't hold), or with a fixed status and body when `fail` is set.
class Resolver {
 public:
  explicit Resolver(std::string path)
      : path_(std::move(path)),
        server_((certs() + "/server.pem").c_str(), (certs() + "/server.key").c_str()) {
    server_.Get(path_, [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      asked.push_back(req.get_param_value("name"));
      if (req.get_header_value("accept") != "application/dns-json" ||
          req.get_param_value("type") != "TXT") {
        res.status = 400;
        return;
      }
      if (fail_status) {
        res.status = fail_status;
        res.set_content(fail_body, "application/json");
        return;
      }
      auto it = answers.find(req.get_param_value("name"));
      res.set_content(it != answers.end() ? it->second : R"({"Status":3})", "application/dns-json");
    });
    // Files of the logo host, which shares the server.
    server_.Get("/files/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++fetched;
      auto it = files.find(req.matches[1]);
      if (it == files.end()) {
        res.status = 404;
        return;
      }
      if (it->second.announce) {
        res.set_content(it->second.body, "application/octet-stream");
        return;
      }
      std::string body = it->second.body;
      res.set_chunked_content_provider("application/octet-stream",
                                       [body](size_t offset, httplib::DataSink& sink) {
                                         if (offset < body.size())
                                           sink.write(body.data() + offset, body.size() - offset);
                                         else
                                           sink.done();
                                         return true;
                                       });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Resolver() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return asked;
  }

  struct File {
    std::string body;
    bool announce = true;  // a Content-Length, or chunked without one
  };
  std::map<std::string, File> files;
  int fetched = 0;  // requests for files
  std::map<std::string, std::string> answers;
  int fail_status = 0;
  std::string fail_body;

 private:
  std::string path_;
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> asked;
};

// A JSON answer holding TXT records (each given as its DNS "data" text).
inline std::string txt_answer(const std::vector<std::string>& data, int status = 0) {
  std::string body = "{\"Status\":" + std::to_string(status) + ",\"Answer\":[";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) body += ",";
    std::string quoted;
    for (char c : data[i]) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    body += "{\"name\":\"x\",\"type\":16,\"TTL\":300,\"data\":\"" + quoted + "\"}";
  }
  return body + "]}";
}

inline std::string cert_file(const std::string& name) {
  auto text = util::read_regular_file(certs() + "/" + name);
  return text.ok() ? *text : std::string();
}

inline http::TestTrust trust_for(int cloudflare_port, int google_port) {
  http::TestTrust t;
  t.extra_ca_file = certs() + "/ca.pem";
  t.connect_to.push_back({"cloudflare-dns.com", 443, "127.0.0.1", uint16_t(cloudflare_port)});
  t.connect_to.push_back({"dns.google", 443, "127.0.0.1", uint16_t(google_port)});
  t.connect_to.push_back({kLogoHost, 443, "127.0.0.1", uint16_t(cloudflare_port)});
  return t;
}

}  // namespace bimi_test
