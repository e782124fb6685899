#include "http/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace http {

namespace {

util::Error system_error(int err) { return util::Error(std::strerror(err)); }

// Resets the caller's own variable, so close() followed by the destructor closes once. Without the
// -1, the second close could hit a descriptor the system has since given to something else.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  // Moving onto itself would otherwise close the socket that is about to be kept.
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() { close_fd(fd_); }

void LoopbackConnection::close() { close_fd(fd_); }

LoopbackConnection::FirstLine LoopbackConnection::read_first_line() {
  FirstLine out;
  char buffer[kFirstLineLimit];
  size_t used = 0;
  // Reads byte by byte so that nothing after the line feed is taken from
  // the socket; a browser's first line is short.
  while (used < sizeof buffer) {
    ssize_t n = ::recv(fd_, buffer + used, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The time-out too is reported in the system's words.
      out.failure = system_error(errno);
      break;
    }
    // The peer closed its side: the text ends without a line feed and no failure is set, so a
    // caller tells a whole line by its last byte.
    if (n == 0) break;
    if (buffer[used++] == '\n') break;
  }
  // The line ending stays in: "GET / HTTP/1.1" with CR and LF gives 16 bytes.
  out.text.assign(buffer, used);
  return out;
}

void LoopbackConnection::write(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to do about it
    // send may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(size_t(n));
  }
}

util::Result<LoopbackListener> LoopbackListener::open(LoopbackOptions options) {
  // The listener owns the socket from here on, so every early return below closes it.
  LoopbackListener l;
  l.options_ = options;
  l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd_ < 0) return system_error(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(l.fd_, 16) != 0)
    return system_error(errno);
  // Non-blocking, so that accept in next() comes back at once when nobody is waiting and the stop
  // check gets its turn.
  int flags = ::fcntl(l.fd_, F_GETFL);
  if (flags < 0 || ::fcntl(l.fd_, F_SETFL, flags | O_NONBLOCK) != 0) return system_error(errno);
  socklen_t length = sizeof address;
  // Bound to port 0, the socket got its port from the system; this reads back which one.
  if (::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return system_error(errno);
  l.port_ = ntohs(address.sin_port);
  return l;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(other.fd_), port_(other.port_), options_(other.options_) {
  other.fd_ = -1;
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    port_ = other.port_;
    options_ = other.options_;
    other.fd_ = -1;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close_fd(fd_); }

util::Result<std::optional<LoopbackConnection>> LoopbackListener::next(
    const std::function<bool()>& stop) {
  while (true) {
    if (stop && stop()) return std::optional<LoopbackConnection>();
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) {
        std::this_thread::sleep_for(options_.poll_interval);
        continue;
      }
      return system_error(err);
    }
    // Wrapped before the set-up below, so a failure there closes the descriptor.
    LoopbackConnection connection(fd);
    const auto ms = options_.read_timeout.count();
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval timeout{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
      return system_error(errno);
    return std::optional<LoopbackConnection>(std::move(connection));
  }
}

}  // namespace http
