// Plain TCP helpers for the failures a TLS fake can't stage.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

inline int bound_loopback_socket(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Accepts connections, reads the request (through its blank line, or only
// the first piece when `whole_request` is false, as for a TLS hello) and
// hangs up.
class HangUpServer {
 public:
  explicit HangUpServer(bool whole_request = true) {
    fd_ = bound_loopback_socket(&port_);
    ::listen(fd_, 8);
    thread_ = std::thread([this, whole_request] {
      while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string got;
        char buf[4096];
        do {
          ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, size_t(n));
        } while (whole_request && got.find("\r\n\r\n") == std::string::npos);
        ::close(c);
      }
    });
  }
  ~HangUpServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Closes this process's server side of the loopback connection from
// `client_port` without a word, as a server that dies after reading a
// request does; for a handler of an in-process fake.
inline void hang_up_connection_from(int client_port) {
  std::signal(SIGPIPE, SIG_IGN);  // the fake's own answer then meets a closed socket
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
        peer.sin_family != AF_INET)
      continue;
    if (ntohs(peer.sin_port) == client_port) ::shutdown(fd, SHUT_RDWR);
  }
}

// Answers the first request of each connection (keep-alive) and reads every
// later one whole before hanging up, as a server that dies mid-request does
// to a reused connection. Counts the request lines it read.
class SecondRequestDropper {
 public:
  SecondRequestDropper() {
    fd_ = bound_loopback_socket(&port_);
    ::listen(fd_, 8);
    thread_ = std::thread([this] {
      while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        current_ = c;
        for (int n = 0;; ++n) {
          std::string line = read_request(c);
          if (line.empty()) break;
          {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
          }
          if (n > 0) break;
          const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          if (::send(c, ok, sizeof ok - 1, MSG_NOSIGNAL) < 0) break;
        }
        current_ = -1;
        ::close(c);
      }
    });
  }
  ~SecondRequestDropper() {
    // The client may keep its connection open: end the wait on it too.
    if (int c = current_; c >= 0) ::shutdown(c, SHUT_RDWR);
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> request_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // The request line of one whole request (head and Content-Length body);
  // empty when the peer went first.
  static std::string read_request(int c) {
    std::string got;
    char buf[4096];
    size_t head_end;
    while ((head_end = got.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return {};
      got.append(buf, size_t(n));
    }
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "})
      if (size_t at = got.find(name); at != std::string::npos && at < head_end)
        length = std::stoul(got.substr(at + std::string(name).size()));
    while (got.size() < head_end + 4 + length) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return {};
      got.append(buf, size_t(n));
    }
    return got.substr(0, got.find("\r\n"));
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> current_{-1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace http_test
