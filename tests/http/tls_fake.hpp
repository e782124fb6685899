// An in-process HTTPS server on 127.0.0.1 for the client's tests and its
// benchmark. It serves one of the per-run certificates of make-certs.sh and
// is reached as api.tamsivane.test through a connect-to entry, so the client
// checks the certificate and the name for real.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "http/trust.hpp"

namespace http_test {

inline constexpr const char* kHost = "api.tamsivane.test";

// The certificate folder; made here when the CTest fixture hasn't run
// (the test program started by hand).
inline const std::string& certs() {
  static const std::string dir = [] {
    std::string d = HTTP_TEST_CERTS;
    if (!std::filesystem::exists(d + "/good.pem"))
      (void)std::system(("bash '" HTTP_TEST_SCRIPTS "/make-certs.sh' '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

inline std::string cert(const std::string& name) { return certs() + "/" + name; }

class TlsFake {
 public:
  // `name` picks NAME.pem and NAME.key; `routes` adds the handlers.
  explicit TlsFake(const std::string& name = "good",
                   const std::function<void(httplib::Server&)>& routes = {})
      : TlsFake(cert(name + ".pem"), cert(name + ".key"), routes) {}
  // A certificate and key from elsewhere (another test CA's).
  TlsFake(const std::string& cert_file, const std::string& key_file,
          const std::function<void(httplib::Server&)>& routes)
      : server_(cert_file.c_str(), key_file.c_str()) {
    server_.set_keep_alive_max_count(100'000);
    server_.set_tcp_nodelay(true);  // no waiting on delayed acknowledgements
    if (routes) routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ > 0 && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsFake() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return port_ > 0 && server_.is_valid(); }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return std::string("https://") + kHost + ":" + std::to_string(port_) + path;
  }
  // Sends the test host name on this port to the fake.
  http::TestTrust trust(bool with_ca = true) const {
    http::TestTrust t;
    if (with_ca) t.extra_ca_file = cert("ca.pem");
    t.connect_to.push_back({kHost, uint16_t(port_), "127.0.0.1", uint16_t(port_)});
    return t;
  }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace http_test
