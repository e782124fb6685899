// A mail server that hangs: it accepts connections and never sends a byte.
// It counts the connections it took and those the other side ended.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace ui::accounts_ui::testing {

class SilentServer {
 public:
  // On a loopback address, at a port of the system's choosing.
  explicit SilentServer(const std::string& address = "127.0.0.1") {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t size = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    done_ = true;
    thread_.join();
    ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  uint16_t port() const { return port_; }  // 0: it couldn't listen
  int accepted() const { return accepted_; }
  int ended() const { return ended_; }  // by the client: its socket closed

 private:
  void serve() {
    std::vector<int> open;
    while (!done_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int fd : open) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          open.push_back(fd);
          ++accepted_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        // What the client says (a TLS hello) is read and never answered.
        char buffer[4096];
        if (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) continue;
        ::close(fds[i].fd);
        std::erase(open, fds[i].fd);
        ++ended_;
      }
    }
    for (int fd : open) ::close(fd);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> accepted_{0}, ended_{0};
  std::thread thread_;
};

}  // namespace ui::accounts_ui::testing
