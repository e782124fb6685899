// Servers for the IMAP tests: a private Dovecot started from
// tests/servers/dovecot-start.sh in a temporary folder, the per-run test CA
// made by tests/servers/make-test-ca.sh, and a scripted fake server for what
// Dovecot won't do (odd greetings, injected plaintext, odd LIST replies, BYE
// in the middle of a command).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imap/session.hpp"
#include "servers/skip.hpp"
#include "util/temp_dir.hpp"

namespace imap::testing {

// A scratch folder whose path is text, the form these tests join paths in.
class TempDir : public util::TempDir {
 public:
  TempDir() : util::TempDir("tamsivane-imap"), text_(util::TempDir::path().string()) {}
  const std::string& path() const { return text_; }

 private:
  std::string text_;
};

uint16_t free_port();
// Runs a command line through the shell (test scripts only); true on status 0.
bool run(const std::string& command);

// The certificates of make-test-ca.sh in `dir`.
struct TestCa {
  explicit TestCa(const std::string& dir);
  std::string dir;
  std::string ca() const { return dir + "/ca.pem"; }
  std::string cert(const std::string& name) const { return dir + "/" + name + ".pem"; }
  std::string key(const std::string& name) const { return dir + "/" + name + ".key"; }
};

// Tests skip themselves with this when Dovecot can't run here (and fail
// instead under CI).
#define SKIP_WITHOUT_DOVECOT()                                                                        \
  do {                                                                                                \
    if (!::imap::testing::Dovecot::can_run()) SKIP_WITHOUT_SERVER("needs root and dovecot-imapd"); \
  } while (0)

// Listening ports of a Dovecot; 0 picks a free one.
struct DovecotPorts {
  uint16_t imap = 0;
  uint16_t imaps = 0;
};

class Dovecot {
 public:
  // Starts at once; `capability` replaces the advertised capability list;
  // with `lmtp` it also takes mail over LMTP (lmtp_port()).
  explicit Dovecot(const std::string& capability = "", bool lmtp = false, DovecotPorts ports = {});
  ~Dovecot();

  // Dovecot drops to its own users, so it must be started as root.
  static bool can_run();
  bool running() const { return running_; }
  uint16_t imap_port() const { return imap_port_; }    // plain, for STARTTLS
  uint16_t imaps_port() const { return imaps_port_; }  // TLS from the first byte
  uint16_t lmtp_port() const { return lmtp_port_; }    // 0 without LMTP
  const TestCa& ca() const { return *ca_; }
  std::string log() const;

  // Server settings for user alice (password "secret") over TLS at `host`.
  ServerParams tls_params(const std::string& host = "127.0.0.2") const;
  ServerParams starttls_params(const std::string& host = "127.0.0.2") const;
  ConnectOptions options() const;
  // A signed-in session as alice, for setting up folders and messages.
  ImapSession admin() const;
  // What a password change on the server does: the user's line of the
  // passwd-file takes the new password, and the sessions signed in with the
  // old one are ended.
  bool change_password(const std::string& user, const std::string& password) const;

 private:
  TempDir dir_;
  std::unique_ptr<TestCa> ca_;
  uint16_t imap_port_ = 0;
  uint16_t imaps_port_ = 0;
  uint16_t lmtp_port_ = 0;
  bool running_ = false;
};

// The last value of a header in a raw message; none when it has none.
std::optional<std::string> header_of(const std::string& raw, const std::string& name);

// Postfix drops to its own user, so it must be started as root.
bool postfix_can_run();

// A private Postfix on 127.0.0.2 serving the certificates in `certs`
// (tests/servers/postfix-start.sh): mail for alice, bob, carol and dave
// @example.test lands in Maildirs, no sign-in is asked for.
class Postfix {
 public:
  // `transport` replaces delivery to the Maildirs (e.g. "lmtp:inet:127.0.0.1:24").
  explicit Postfix(const std::string& certs, const std::string& transport = "");
  ~Postfix();
  bool running() const { return running_; }
  uint16_t smtps_port() const { return smtps_port_; }
  uint16_t submission_port() const { return submission_port_; }

  // Waits (for delivery, not for a timer) until `user` holds `count`
  // messages, and returns them oldest first.
  std::vector<std::string> delivered(const std::string& user, size_t count) const;
  // Waits for the message with this subject to arrive at `user`.
  std::optional<std::string> with_subject(const std::string& user,
                                          const std::string& subject) const;

 private:
  TempDir dir_;
  uint16_t smtps_port_ = 0;
  uint16_t submission_port_ = 0;
  bool running_ = false;
};

// Dovecot holding alice@example.test with `password`, Postfix beside it,
// and the program's test trust (TAMSIVANE_TEST_CA, TAMSIVANE_TEST_CONNECT_TO)
// pointing the "Other" preset's imap. and smtp.example.test at them while
// this lives. With `into_dovecot` Postfix hands its mail to Dovecot over
// LMTP (read it there over IMAP) instead of keeping it in its Maildirs.
class AccountServers {
 public:
  explicit AccountServers(const std::string& password, bool into_dovecot = false);
  ~AccountServers();
  AccountServers(const AccountServers&) = delete;
  AccountServers& operator=(const AccountServers&) = delete;
  const Dovecot& dovecot() const { return *dovecot_; }
  const Postfix& postfix() const { return *postfix_; }

 private:
  std::unique_ptr<Dovecot> dovecot_;
  std::unique_ptr<Postfix> postfix_;
};

// Appends a small message to `folder` over `session`.
void append_message(ImapSession& session, const std::string& folder, const std::string& message_id,
                    const std::string& subject, const std::string& flags = "");
std::string must_quote(const std::string& s);

// One accepted connection of the fake server, seen from the server side.
class FakeConnection {
 public:
  explicit FakeConnection(int fd) : fd_(fd) {}
  ~FakeConnection();
  // Reads one line without its CRLF; empty with `eof()` set at the end.
  std::string read_line();
  // False once the peer is gone.
  bool write(const std::string& bytes);
  // Answers a TLS handshake with the certificate `name` of the test CA.
  bool start_tls(const TestCa& ca, const std::string& name);
  bool eof() const { return eof_; }
  void close();

 private:
  int fd_;
  void* ssl_ = nullptr;
  void* ctx_ = nullptr;
  std::string buffer_;
  bool eof_ = false;
};

// Accepts connections on `host` and runs the script for each on its own
// thread; `index` counts the connections from 0.
class FakeServer {
 public:
  using Script = std::function<void(FakeConnection&, int index)>;
  FakeServer(Script script, const std::string& host = "127.0.0.1");
  ~FakeServer();
  uint16_t port() const { return port_; }
  int connections() const { return accepted_; }

 private:
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  Script script_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace imap::testing
