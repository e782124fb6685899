/*
 * Brings up the mail servers the tests talk to and takes them down again. The real Dovecot and
 * Postfix come from shell scripts given a scratch folder and ports; when the start script fails,
 * running() stays false, so callers ask it before use. The fake server works inside the test
 * process: one thread accepts, and a worker per connection runs the test's script over a plain
 * socket or TLS. AccountServers starts Dovecot before Postfix, which needs its certificates and
 * LMTP port, and tells the program where both are through environment variables.
 */
#include "servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "imap/mime.hpp"
#include "util/unicode.hpp"

#ifndef TAMSIVANE_SERVERS_DIR
#define TAMSIVANE_SERVERS_DIR TAMSIVANE_TEST_DATA "/../servers"
#endif

namespace imap::testing {

namespace fs = std::filesystem;

uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Free on every address, not only 127.0.0.1: the test servers also listen
  // on 127.0.0.2 to .5, where another test's server may hold the port.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Port 0 in the bind lets the kernel choose, so the number has to be read back. It is known to
  // be free only until the close: another process may take it, which is why the servers below try
  // again with new ports.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TestCa::TestCa(const std::string& d) : dir(d) {
  if (!run(std::string(TAMSIVANE_SERVERS_DIR) + "/make-test-ca.sh '" + dir + "'"))
    throw std::runtime_error("make-test-ca.sh failed");
}

bool Dovecot::can_run() { return geteuid() == 0 && ::access("/usr/sbin/dovecot", X_OK) == 0; }

Dovecot::Dovecot(const std::string& capability, bool lmtp, DovecotPorts ports) {
  // Made before the check below, so ca() has something to refer to even where Dovecot can't run.
  ca_ = std::make_unique<TestCa>(dir_.path() + "/certs");
  if (!can_run()) return;
  // Chosen ports are tried once: another try would only meet the same owner.
  const int attempts = ports.imap || ports.imaps ? 1 : 3;
  for (int attempt = 0; attempt < attempts && !running_; ++attempt) {
    imap_port_ = ports.imap ? ports.imap : free_port();
    imaps_port_ = ports.imaps ? ports.imaps : free_port();
    std::string cmd;
    if (lmtp) {
      lmtp_port_ = free_port();
      // An assignment in front of a command reaches that command's environment alone, so a later
      // start without LMTP doesn't inherit it.
      cmd = "LMTP_PORT=" + std::to_string(lmtp_port_) + " ";
    }
    cmd += std::string(TAMSIVANE_SERVERS_DIR) + "/dovecot-start.sh '" + dir_.path() + "' " +
           std::to_string(imap_port_) + " " + std::to_string(imaps_port_);
    if (!capability.empty()) cmd += " '" + capability + "'";
    running_ = run(cmd + " >/dev/null");
  }
}

// dir_ is destroyed only after this body, so the script still finds the folder of the server it
// has to stop.
Dovecot::~Dovecot() {
  run(std::string(TAMSIVANE_SERVERS_DIR) + "/dovecot-stop.sh '" + dir_.path() + "'");
}

std::string Dovecot::log() const {
  std::ifstream in(dir_.path() + "/dovecot.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ServerParams Dovecot::tls_params(const std::string& host) const {
  return ServerParams{host, imaps_port_, "tls", "alice", "imap"};
}

ServerParams Dovecot::starttls_params(const std::string& host) const {
  return ServerParams{host, imap_port_, "starttls", "alice", "imap"};
}

ConnectOptions Dovecot::options() const {
  ConnectOptions o;
  o.trust.extra_ca_file = ca_->ca();
  o.timeouts.read_ms = 10'000;
  o.timeouts.write_ms = 10'000;
  o.timeouts.connect_ms = 5'000;
  return o;
}

ImapSession Dovecot::admin() const {
  auto s = connect(tls_params(), "secret", options());
  if (!s.ok()) throw std::runtime_error("admin connect: " + s.error().full());
  return std::move(*s);
}

// Rewrites the passwd-file, waits until the new password signs in, then ends the user's sessions.
// False means an unknown user, a failed write or a password not taken up after 100 tries 100 ms
// apart; in that last case the file already holds the new password.
bool Dovecot::change_password(const std::string& user, const std::string& password) const {
  const std::string users = dir_.path() + "/users";
  std::ifstream in(users);
  std::string line, text;
  bool found = false;
  while (std::getline(in, line)) {
    // The colon keeps alice from matching a line for alice2, and position 0 allows a match only at
    // the line's start.
    if (line.rfind(user + ":", 0) == 0) {
      line = user + ":{PLAIN}" + password + "::::::";
      found = true;
    }
    text += line + "\n";
  }
  in.close();
  if (!found) return false;
  // Dovecot reads the file again once it has changed; a whole new file is
  // never seen half written.
  {
    std::ofstream out(users + ".new");
    out << text;
    if (!out) return false;
  }
  fs::permissions(users + ".new", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
  fs::rename(users + ".new", users);
  // Dovecot looks at the file again only now and then: the sessions go once
  // the new password signs in, or a client would sign in again the old way.
  ServerParams params = tls_params();
  params.username = user;
  bool taken = false;
  for (int attempt = 0; attempt < 100 && !taken; ++attempt) {
    taken = connect(params, password, options()).ok();
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!taken) return false;
  // Its status says only whether anyone was signed in.
  (void)run("doveadm -c '" + dir_.path() + "/dovecot.conf' kick '" + user + "' >/dev/null 2>&1");
  return true;
}

std::string must_quote(const std::string& s) {
  auto q = quote(s);
  if (!q.ok()) throw std::runtime_error("unquotable");
  return *q;
}

void append_message(ImapSession& session, const std::string& folder, const std::string& message_id,
                    const std::string& subject, const std::string& flags) {
  std::string msg =
      "From: Test <test@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
      "\r\nMessage-ID: <" + message_id +
      ">\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nHello.\r\n";
  // The message follows as a literal, so its line breaks go out as they are. Flags, when given,
  // stand in brackets between the folder and the literal.
  std::string head =
      "APPEND " + must_quote(folder) + (flags.empty() ? "" : " (" + flags + ")") + " ";
  auto r = session.client.command_with_literals({head, ""}, {msg});
  if (!r.ok()) throw std::runtime_error("append: " + r.error().full());
}

FakeConnection::~FakeConnection() { close(); }

// Frees the TLS session before the socket under it and resets what it freed, so the destructor can
// run this again after a script has closed the connection.
void FakeConnection::close() {
  if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  ssl_ = ctx_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Keeps what follows the line feed in buffer_ for the next call: from "A\r\nB" it returns A, and B
// waits for the rest of its line. A blank line and the end look alike in the return value, so
// callers ask eof(). Ten seconds of silence count as the end too, through the poll here or the
// receive limit FakeServer sets.
std::string FakeConnection::read_line() {
  for (;;) {
    size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[4096];
    int n;
    // No poll before SSL_read: OpenSSL may already hold decrypted bytes that the socket no longer
    // shows as readable.
    if (ssl_) {
      n = SSL_read(static_cast<SSL*>(ssl_), chunk, sizeof chunk);
    } else {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10'000) <= 0)
        n = 0;
      else
        n = int(::recv(fd_, chunk, sizeof chunk, 0));
    }
    if (n <= 0) {
      eof_ = true;
      return {};
    }
    buffer_.append(chunk, size_t(n));
  }
}

bool FakeConnection::write(const std::string& bytes) {
  if (bytes.empty()) return fd_ >= 0;
  // SSL_write can't be given MSG_NOSIGNAL, so tests whose client may hang up early ignore SIGPIPE
  // themselves.
  if (ssl_) return SSL_write(static_cast<SSL*>(ssl_), bytes.data(), int(bytes.size())) > 0;
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool FakeConnection::start_tls(const TestCa& ca, const std::string& name) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ctx_ = ctx;
  if (SSL_CTX_use_certificate_file(ctx, ca.cert(name).c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, ca.key(name).c_str(), SSL_FILETYPE_PEM) != 1)
    return false;
  SSL* ssl = SSL_new(ctx);
  ssl_ = ssl;
  SSL_set_fd(ssl, fd_);
  // Drops what was read in the clear, so plaintext sent ahead of the handshake is never taken for
  // a line that came through TLS.
  buffer_.clear();
  return SSL_accept(ssl) == 1;
}

FakeServer::FakeServer(Script script, const std::string& host) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 8) != 0)
    throw std::runtime_error("fake server: bind failed");
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // The socket already listens, so a client can connect as soon as the constructor returns. The 50
  // ms poll is how this thread comes to notice stop_ when nobody connects.
  thread_ = std::thread([this] {
    int index = 0;
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      ++accepted_;
      timeval limit{10, 0};  // a test that forgets a connection can't hang
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::lock_guard lock(mutex_);
      // Workers get their own copy of the index, 0, 1, 2 in order of acceptance. An exception
      // leaving a thread would end the whole process, so the worker swallows it.
      workers_.emplace_back([this, fd, i = index++] {
        FakeConnection conn(fd);
        try {
          script_(conn, i);
        } catch (...) {
        }
      });
    }
  });
}

// The accepting thread is joined first: after that nothing adds to workers_, so the loop needs no
// lock. A script waiting on a silent client holds this up until its read limit passes.
FakeServer::~FakeServer() {
  stop_ = true;
  thread_.join();
  for (auto& w : workers_) w.join();
  ::close(listen_fd_);
}

std::optional<std::string> header_of(const std::string& raw, const std::string& name) {
  auto parsed = ParsedMessage::parse(raw);
  std::optional<std::string> out;
  if (parsed)
    for (const auto& [n, v] : parsed->headers())
      if (util::ascii_iequals(n, name)) out = v;
  return out;
}

bool postfix_can_run() { return geteuid() == 0 && ::access("/usr/sbin/postfix", X_OK) == 0; }

Postfix::Postfix(const std::string& certs, const std::string& transport) {
  run("cp -r '" + certs + "' '" + dir_.path() + "/certs'");
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
    smtps_port_ = free_port();
    submission_port_ = free_port();
    running_ = run(std::string(TAMSIVANE_SERVERS_DIR) + "/postfix-start.sh '" + dir_.path() +
                   "' " + std::to_string(smtps_port_) + " " + std::to_string(submission_port_) +
                   (transport.empty() ? "" : " '" + transport + "'") + " >/dev/null");
  }
}

Postfix::~Postfix() {
  run(std::string(TAMSIVANE_SERVERS_DIR) + "/postfix-stop.sh '" + dir_.path() + "'");
}

// Looks up to 200 times, 25 ms apart, so for about 5 seconds, then returns whatever is there;
// callers check the size. A count of 0 returns at the first look. A folder that doesn't exist yet
// reads as no mail, because the error code keeps the iterator from throwing.
std::vector<std::string> Postfix::delivered(const std::string& user, size_t count) const {
  std::vector<std::string> out;
  for (int i = 0; i < 200; ++i) {
    out.clear();
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.path() + "/mail/" + user + "/new", ec))
      files.push_back(e.path());
    // Maildir file names begin with the delivery time in seconds, so sorting by name puts the
    // oldest first.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f);
      std::stringstream ss;
      ss << in.rdbuf();
      out.push_back(ss.str());
    }
    if (out.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return out;
}

std::optional<std::string> Postfix::with_subject(const std::string& user,
                                                 const std::string& subject) const {
  // With two other messages already there, counts 1 and 2 return at once without a match, and
  // count 3 waits for the next arrival.
  for (size_t count = 1; count < 100; ++count) {
    auto all = delivered(user, count);
    for (const auto& m : all)
      if (header_of(m, "Subject") == subject) return m;
    if (all.size() < count) return std::nullopt;  // nothing more arrived
  }
  return std::nullopt;
}

AccountServers::AccountServers(const std::string& password, bool into_dovecot) {
  ::setenv("DOVECOT_EXTRA_USERS", ("alice@example.test:{PLAIN}" + password + "::::::").c_str(), 1);
  // The start script inherits this process's environment, so the extra user is set only around
  // this one start and later servers don't get it.
  dovecot_ = std::make_unique<Dovecot>("", into_dovecot);
  ::unsetenv("DOVECOT_EXTRA_USERS");
  postfix_ = std::make_unique<Postfix>(
      dovecot_->ca().dir,
      into_dovecot ? "lmtp:inet:127.0.0.1:" + std::to_string(dovecot_->lmtp_port()) : "");
  ::setenv("TAMSIVANE_TEST_CA", dovecot_->ca().ca().c_str(), 1);
  ::setenv("TAMSIVANE_TEST_CONNECT_TO",
           ("imap.example.test:993=127.0.0.2:" + std::to_string(dovecot_->imaps_port()) +
            ",smtp.example.test:465=127.0.0.2:" + std::to_string(postfix_->smtps_port()))
               .c_str(),
           1);
}

AccountServers::~AccountServers() {
  ::unsetenv("TAMSIVANE_TEST_CA");
  ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
}

}  // namespace imap::testing
