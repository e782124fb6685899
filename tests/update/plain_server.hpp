// A plain http server on 127.0.0.1 for the update tests, serving the routes
// it is given on a thread of its own until it goes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace update_test {

class PlainServer {
 public:
  explicit PlainServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PlainServer() {
    server_.stop();
    thread_.join();
  }
  PlainServer(const PlainServer&) = delete;
  PlainServer& operator=(const PlainServer&) = delete;
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace update_test
