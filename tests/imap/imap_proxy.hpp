// Stands between the program and a private Dovecot, for tests that need a
// connection cut, or an answer held back, at one command. It takes the
// client's TLS with the server's own test certificate, reads each command
// line in the clear and passes it on over a TLS connection of its own, then
// hands the whole answer back before it reads the next command. Commands
// with literals of their own are not passed on (sync and replay send none).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "servers.hpp"

namespace imap::testing {

class ImapProxy {
 public:
  enum class Action {
    Pass,
    HoldAnswer,  // the answer waits for release()
    Cut,         // the connection ends instead
  };
  // Asked for every command line (tag removed), with the number of the
  // connection it came on, counted from 0.
  using Decide = std::function<Action(int connection, const std::string& command)>;

  ImapProxy(const Dovecot& server, Decide decide);
  ~ImapProxy();  // lets held answers go
  uint16_t port() const { return server_->port(); }
  // Waits, at most `limit`, for an answer to be held back.
  bool wait_held(std::chrono::milliseconds limit);
  // Lets every held answer go on, and the later ones too.
  void release();

 private:
  void relay(FakeConnection& client, int index);

  const Dovecot& dovecot_;
  Decide decide_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  // Last: its connections use everything above.
  std::unique_ptr<FakeServer> server_;
};

}  // namespace imap::testing
