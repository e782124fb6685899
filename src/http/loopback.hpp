// The socket half of a browser sign-in: a listener on 127.0.0.1 with a port
// the system chooses, to which the browser comes back with a code. The
// sign-ins own their paths, states and pages; this owns only the socket.
//
// The listener is polled, not blocked on: one accept attempt, then a sleep,
// with the caller's stop check on every pass, so a cancel or a deadline is
// seen within one poll without another thread. Its socket is close-on-exec,
// since the browser is started while it is open.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace http {

struct LoopbackOptions {
  std::chrono::milliseconds poll_interval{150};
  std::chrono::milliseconds read_timeout{5'000};
};

// One accepted browser connection, blocking, with the read time-out.
class LoopbackConnection {
 public:
  static constexpr size_t kFirstLineLimit = 8'192;

  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  ~LoopbackConnection();

  struct FirstLine {
    std::string text;  // up to and including its line feed; at most kFirstLineLimit bytes
    std::optional<util::Error> failure;  // a read failure or time-out; `text` is what came first
  };
  // Reads the request's first line; nothing after it is read.
  FirstLine read_first_line();
  // Writes an answer; a peer that has gone is no failure and raises no signal.
  void write(std::string_view bytes);
  void close();

 private:
  friend class LoopbackListener;
  explicit LoopbackConnection(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class LoopbackListener {
 public:
  // The error is the system's text.
  static util::Result<LoopbackListener> open(LoopbackOptions options = {});

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  ~LoopbackListener();

  uint16_t port() const { return port_; }

  // Waits for the next connection, asking `stop` before every accept
  // attempt. No value: `stop` said so. The error is the system's text for an
  // accept failure other than nothing waiting, or for a connection that
  // can't be made blocking with its read time-out.
  util::Result<std::optional<LoopbackConnection>> next(const std::function<bool()>& stop);

 private:
  LoopbackListener() = default;
  int fd_ = -1;
  uint16_t port_ = 0;
  LoopbackOptions options_;
};

}  // namespace http
