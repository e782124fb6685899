// A minimal scripted IMAP responder on top of FakeServer's connections: it
// answers LOGIN, CAPABILITY, LIST, STATUS, SELECT and LOGOUT from a table the
// test fills, and hands every other command to the test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "servers.hpp"

namespace imap::testing {

// Every command line the fake received, over all its connections.
struct CommandLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return lines;
  }
  void clear() {
    std::lock_guard lock(mutex);
    lines.clear();
  }
};

struct FakeImap {
  std::string capabilities = "IMAP4rev1 MOVE UIDPLUS";
  std::vector<std::string> list_lines;        // untagged lines for LIST
  std::map<std::string, std::string> status;  // quoted name -> "(MESSAGES n UNSEEN m)"
  std::vector<std::string> failing_status;    // quoted names whose STATUS answers NO
  std::vector<std::string> commands;          // every command line received, tag removed
  std::shared_ptr<CommandLog> log;            // also recorded here when set
  // Other commands: return the whole answer (untagged lines and the tagged
  // line), "{tag}" replaced by the tag; empty means "OK done".
  std::function<std::string(const std::string& command)> other;
  // Called for every command before it is answered; true closes the
  // connection instead (a server that went away).
  std::function<bool(const std::string& command)> close_before;
  // Called for every command first; true when it answered on the connection
  // itself (answers too long or too slow to return whole). The connection
  // ends when it returns true and the connection is gone.
  std::function<bool(FakeConnection& conn, const std::string& tag, const std::string& command)>
      answer;

  // Serves one connection already past its greeting until LOGOUT or EOF.
  void serve(FakeConnection& conn);
};

// A fake IMAP server over TLS (the test CA's good certificate) at 127.0.0.2.
// Each connection gets a copy of `imap`, all sharing one command log.
class FakeImapServer {
 public:
  // `cert` names one of the test CA's certificates for each connection in
  // turn (the last one repeats).
  explicit FakeImapServer(FakeImap imap, std::string host = "127.0.0.2",
                          std::vector<std::string> certs = {"good"});
  ServerParams params() const { return ServerParams{host_, server_->port(), "tls", "me", "imap"}; }
  uint16_t port() const { return server_->port(); }
  ConnectOptions options() const;
  std::vector<std::string> commands() { return log_->all(); }
  void clear_commands() { log_->clear(); }
  int connections() const { return server_->connections(); }
  FakeImap& config() { return imap_; }  // read by new connections
  const TestCa& ca() const { return ca_; }

 private:
  TempDir dir_;
  TestCa ca_;
  std::shared_ptr<CommandLog> log_ = std::make_shared<CommandLog>();
  FakeImap imap_;
  std::string host_;
  std::vector<std::string> certs_;
  std::mutex mutex_;
  std::unique_ptr<FakeServer> server_;
};

}  // namespace imap::testing
