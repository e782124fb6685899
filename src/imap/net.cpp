/*
 * Opens a TCP connection to one of a host's addresses, can put TLS over it, and moves bytes under
 * time limits. resolve() yields the addresses, Stream::connect() tries them in order, and
 * start_tls() runs a handshake on the connected descriptor; once ssl_ is set, write_all() and
 * read_some() go through it instead of the bare socket. The sockets are non-blocking, so a call
 * that can't go on waits in poll() and is then tried again. A Stopper shared with the streams
 * keeps a list of their descriptors, and its stop() shuts these down so that a wait in another
 * thread returns.
 */
#include "imap/net.hpp"

#include "http/trust.hpp"
#include "util/base64.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

namespace imap::net {

using util::Error;

namespace {

Error io_error(std::string text) { return util::connection_error(std::move(text)); }

// Plain sends pass MSG_NOSIGNAL, but OpenSSL writes to the socket itself without that flag, so a
// peer that has gone would otherwise end the whole process with SIGPIPE. The setting is
// process-wide.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// "[::1]" becomes "::1", the form getaddrinfo and inet_pton take; a host without both brackets
// comes back unchanged. The size check keeps a lone "[" from counting as a pair.
std::string strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// The verifier of loopback hosts: the chain, dates and name are not checked
// here (the pin is, after the handshake); handshake signatures still are.
int accept_any_certificate(int, X509_STORE_CTX*) { return 1; }

// The reason of the first queued OpenSSL error, without the code prefix.
std::string openssl_reason() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return {};
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : "tls error";
}

// The trusted roots, set up once per process for each extra CA file (none:
// the system's alone) and shared by every connection; the system's are read
// from the hashed folder as handshakes need them. Null when the
// extra file can't be read; that is tried again on the next connection.
X509_STORE* trust_store(const std::string& extra_ca_file) {
  static std::mutex mutex;
  static std::map<std::string, X509_STORE*> stores;  // kept for the process's life
  std::lock_guard lock(mutex);
  // The lock is held through the loading below, so two connections that start together can't build
  // the same store twice.
  if (auto it = stores.find(extra_ca_file); it != stores.end()) return it->second;
  X509_STORE* made = X509_STORE_new();
  if (!made) return nullptr;
  http::add_system_roots(made);
  if (!extra_ca_file.empty() && X509_STORE_load_file(made, extra_ca_file.c_str()) != 1) {
    ERR_clear_error();
    X509_STORE_free(made);
    return nullptr;
  }
  // Errors left in the queue would be taken by a later openssl_reason() for the cause of an
  // unrelated failure, since it reports the oldest one.
  ERR_clear_error();
  return stores[extra_ca_file] = made;
}

// Waits until the socket is ready for `events`, at most `ms`.
Status wait_ready(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, std::max(ms, 0));
    // An error or hang-up on the socket also counts as ready: the caller's next read, write or
    // handshake step then reports what happened.
    if (n > 0) return {};
    if (n == 0) return io_error("timed out");
    if (errno != EINTR) return io_error(std::strerror(errno));
  }
}

using Clock = std::chrono::steady_clock;

// Rounded up: a poll that ends early by a fraction would fail too soon.
int ms_left(Clock::time_point until) {
  // With 0.4 ms left this gives 1, and with the moment already past it gives 0, which makes poll()
  // look once without waiting. The upper bound keeps the count within poll's int.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return int(std::clamp<int64_t>(left, 0, INT32_MAX));
}

}  // namespace

// Gives the common socket errors one fixed wording, whatever strerror would say. Zero stands for a
// connection that ended with no errno set; the TLS calls clear errno first so that an older value
// can't be mistaken for the cause.
std::string errno_text(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where the two constants are equal, a second case label with the same value would not
    // compile.
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
      return "timed out";
    case EPIPE:
      return "broken pipe";
    case ECONNRESET:
      return "connection reset by peer";
    case ECONNREFUSED:
      return "connection refused";
    case ECONNABORTED:
      return "connection aborted";
    case ENETUNREACH:
      return "network unreachable";
    case EHOSTUNREACH:
      return "host unreachable";
    case EADDRNOTAVAIL:
      return "address not available";
    case 0:
      return "unexpected eof";
    default:
      return std::strerror(err);
  }
}

Result<std::vector<Address>> resolve(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  std::string name = strip_brackets(host);
  std::string service = std::to_string(port);
  int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_ADDRFAMILY || rc == EAI_NONAME) {
    // AI_ADDRCONFIG hides loopback addresses on machines without a network.
    hints.ai_flags = 0;
    rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
  }
  if (rc != 0) return Error(gai_strerror(rc));
  std::vector<Address> out;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    Address a;
    // Copied because freeaddrinfo() below releases the memory that ai_addr points to.
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    out.push_back(a);
  }
  freeaddrinfo(found);
  return out;
}

bool is_loopback_host(std::string_view host) {
  return host == "::1" || host == "[::1]" || host == "127.0.0.1" || host == "localhost";
}

// Takes IPv6 with or without brackets. The buffer has the size of an IPv6 address, so it holds the
// result of either inet_pton call.
bool is_ip_literal(std::string_view host) {
  std::string h = strip_brackets(host);
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// Shuts the sockets down but doesn't close them: each descriptor still belongs to its Stream, and
// closing it here could free the number for another socket while that Stream uses it. The stop is
// final, as stopped_ is never set back.
void Stopper::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
}

bool Stopper::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

// False means the stop came first and fd was not listed, so the caller must close it. Checking and
// adding under one lock leaves no gap in which stop() could miss a new socket.
bool Stopper::watch(int fd) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  fds_.push_back(fd);
  return true;
}

// Must come before the descriptor is closed. Otherwise the system could hand the number to a new
// socket, and stop() would shut that one down.
void Stopper::forget(int fd) {
  std::lock_guard lock(mutex_);
  fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
}

Stream::~Stream() { close(); }

// The assignment calls close() first, so the members must already hold their empty defaults when
// it runs.
Stream::Stream(Stream&& other) noexcept { *this = std::move(other); }

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    timeouts_ = other.timeouts_;
    // The descriptor keeps its number and stays on the Stopper's list, so the move needs neither
    // forget() nor watch().
    stop_ = std::move(other.stop_);
    ssl_ = other.ssl_;
    ctx_ = other.ctx_;
    accepted_unverified_ = std::move(other.accepted_unverified_);
    other.fd_ = -1;
    other.ssl_ = nullptr;
    other.ctx_ = nullptr;
  }
  return *this;
}

// Can be called more than once: the members are reset at the end, so a second call finds nothing
// to release. SSL_free leaves the descriptor open, as SSL_set_fd doesn't hand over its ownership,
// hence the separate close.
void Stream::close() {
  if (ssl_) SSL_free(ssl_);  // no close_notify: the peer may be gone
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) {
    if (stop_) stop_->forget(fd_);
    ::close(fd_);
  }
  stop_.reset();
  ssl_ = nullptr;
  ctx_ = nullptr;
  fd_ = -1;
}

// Returns the first address that connects. If none does, the error is that of the last one tried,
// or "no address" for an empty list. Each address gets connect_ms of its own, so three silent ones
// at 5000 ms can take 15 seconds.
Result<Stream> Stream::connect(const std::vector<Address>& addresses, const Timeouts& timeouts,
                               std::shared_ptr<Stopper> stop) {
  ignore_sigpipe_once();
  std::string reason = "no address";
  for (const Address& a : addresses) {
    int fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      reason = errno_text(errno);
      continue;
    }
    // Listed before connecting, so that stop() can also cut short the wait for the connection.
    if (stop && !stop->watch(fd)) {
      ::close(fd);
      return io_error("stopped");
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
    int err = rc == 0 ? 0 : errno;
    if (rc != 0 && err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, timeouts.connect_ms);
      } while (n < 0 && errno == EINTR);
      if (n == 0) {
        err = ETIMEDOUT;
      } else if (n < 0) {
        err = errno;
      } else {
        // Writable only means the attempt has ended; SO_ERROR tells how. For a closed port,
        // connect() gives EINPROGRESS, poll() returns 1, and err becomes ECONNREFUSED here.
        socklen_t len = sizeof(err);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      }
    }
    if (err != 0) {
      reason = errno_text(err);
      if (stop) stop->forget(fd);
      ::close(fd);
      // Without this check a stop would look like one failed address, and the loop would go on to
      // the next.
      if (stop && stop->stopped()) return io_error("stopped");
      continue;
    }
    // The socket stays non-blocking: a blocking read inside one TLS record
    // would wait again for each byte a server trickles, with no end.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Stream s;
    // From here the Stream owns fd, so the early return below closes it and takes it off the list
    // through the destructor.
    s.fd_ = fd;
    s.timeouts_ = timeouts;
    s.stop_ = stop;
    // Catches a stop() that arrived during the attempt without leaving an error on the socket.
    if (stop && stop->stopped()) return io_error("stopped");
    return s;
  }
  return io_error(reason);
}

std::string pinned_key_mismatch(const std::string& host, uint16_t port) {
  return "The server on " + host + ":" + std::to_string(port) +
         " shows a different certificate from the one trusted when the account was added. "
         "If you reinstalled the mail bridge, remove the account and add it again.";
}

// Needs a connected stream. After a failure ctx_ and ssl_ stay set until close() or the destructor
// frees them.
Status Stream::start_tls(const TlsOptions& options) {
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) return io_error(openssl_reason());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // Read what the socket holds in one call instead of each record's header
  // and then its body: a first sync is some thousand records a second.
  // Nothing here polls the socket, so bytes read ahead are never missed.
  SSL_CTX_set_read_ahead(ctx_, 1);
  SSL_CTX_set_default_read_buffer_len(ctx_, 64 * 1024);
  X509_STORE* roots = trust_store(options.extra_ca_file);
  if (!roots) return io_error("can't read the test certificate authority");
  // The context takes a reference of its own, so freeing it in close() leaves the shared store
  // alive.
  SSL_CTX_set1_cert_store(ctx_, roots);
  http::observe_context(ctx_);
  ssl_ = SSL_new(ctx_);
  if (!ssl_) return io_error(openssl_reason());
  SSL_set_fd(ssl_, fd_);
  SSL_set_mode(ssl_, SSL_MODE_AUTO_RETRY);

  std::string host = strip_brackets(options.host);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  // An address is matched against the certificate's IP entries and sent without a server name,
  // since SNI carries host names only.
  if (is_ip_literal(options.host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return io_error(openssl_reason());
  } else {
    if (SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1) return io_error(openssl_reason());
    // Refuses a wildcard that is only part of a label: "*.example.org" can match,
    // "ma*.example.org" can't.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1) return io_error(openssl_reason());
  }
  // A callback that returns 1 lets the handshake go on but doesn't clear the recorded error, so
  // SSL_get_verify_result() below still tells whether the certificate passed. With nullptr a
  // failed check ends the handshake.
  SSL_set_verify(ssl_, SSL_VERIFY_PEER, options.loopback ? accept_any_certificate : nullptr);

  // One deadline for the whole handshake: with read_ms at 30000, a first wait of 20 seconds leaves
  // 10 for the rest.
  const auto until = Clock::now() + std::chrono::milliseconds(timeouts_.read_ms);
  int rc;
  for (;;) {
    ERR_clear_error();
    errno = 0;
    rc = SSL_connect(ssl_);
    if (rc == 1) break;
    int kind = SSL_get_error(ssl_, rc);
    if (kind != SSL_ERROR_WANT_READ && kind != SSL_ERROR_WANT_WRITE) break;
    TV_TRY(wait_ready(fd_, kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ms_left(until)));
  }
  if (rc != 1) {
    int kind = SSL_get_error(ssl_, rc);
    int err = errno;
    long verify = SSL_get_verify_result(ssl_);
    std::string reason = openssl_reason();
    if (verify != X509_V_OK)
      return io_error(std::string("certificate verify failed: ") +
                      X509_verify_cert_error_string(verify));
    if (kind == SSL_ERROR_SYSCALL) return io_error(errno_text(err));
    if (kind == SSL_ERROR_ZERO_RETURN) return io_error("close_notify");
    return io_error(reason.empty() ? "tls handshake failed" : reason);
  }
  if (options.loopback && SSL_get_verify_result(ssl_) != X509_V_OK) {
    X509* cert = SSL_get1_peer_certificate(ssl_);
    if (!cert) return io_error("the server sent no certificate");
    // The pin is the public key's SHA-256 in the form curl takes for its
    // pinned public key, so the SMTP side of a bridge can check it too.
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer, which OPENSSL_free releases below. The key
    // is only borrowed from cert, so it has to be encoded before X509_free.
    int der_size = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    X509_free(cert);
    if (der_size <= 0) return io_error("unreadable server certificate");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(der, size_t(der_size), digest, &size, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    std::string seen =
        "sha256//" + util::base64_encode(std::string_view(reinterpret_cast<char*>(digest), size));
    // With no pin yet, the key is accepted and kept in accepted_unverified_, which tells the
    // caller that the certificate failed the usual checks and which key it showed.
    if (options.pinned_sha256.empty()) {
      accepted_unverified_ = seen;
    } else if (seen != options.pinned_sha256) {
      return io_error(pinned_key_mismatch(options.host, options.port));
    }
  }
  return {};
}

Status Stream::write_all(std::string_view data) {
  while (!data.empty()) {
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      // SSL_write takes an int length, hence slices of at most 1 MiB. data moves on only after a
      // success, so a retry passes the same pointer and length, as OpenSSL requires.
      int n = SSL_write(ssl_, data.data(), int(std::min<size_t>(data.size(), 1 << 20)));
      if (n <= 0) {
        int kind = SSL_get_error(ssl_, n);
        int err = errno;
        std::string reason = openssl_reason();
        // Tried again with the same bytes once the socket is ready.
        if (kind == SSL_ERROR_WANT_WRITE || kind == SSL_ERROR_WANT_READ) {
          TV_TRY(wait_ready(fd_, kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                            timeouts_.write_ms));
          continue;
        }
        // Zero would read as "unexpected eof"; for a write, a lost peer is reported as "broken
        // pipe".
        if (kind == SSL_ERROR_SYSCALL) return io_error(errno_text(err == 0 ? EPIPE : err));
        return io_error(reason.empty() ? "io error" : reason);
      }
      data.remove_prefix(size_t(n));
    } else {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          // Each wait gets the full write_ms, so the limit is on one stall and not on the whole of
          // data. After an error, part of data may already have been sent.
          TV_TRY(wait_ready(fd_, POLLOUT, timeouts_.write_ms));
          continue;
        }
        return io_error(errno_text(errno));
      }
      data.remove_prefix(size_t(n));
    }
  }
  return {};
}

// Returns as soon as some bytes are there, often fewer than size. A negative wait_ms means
// read_ms, and a larger one is cut to it: with read_ms at 30000, 500 waits 500 ms and 60000 waits
// 30000. Reading comes before waiting, so even 0 returns bytes that have already arrived.
Result<size_t> Stream::read_some(char* buffer, size_t size, int wait_ms) {
  if (fd_ < 0) return io_error("connection lost");
  const int limit = wait_ms < 0 ? timeouts_.read_ms : std::min(wait_ms, timeouts_.read_ms);
  const auto until = Clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      int n = SSL_read(ssl_, buffer, int(std::min<size_t>(size, 1 << 20)));
      if (n > 0) return size_t(n);
      int kind = SSL_get_error(ssl_, n);
      int err = errno;
      std::string reason = openssl_reason();
      if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
        // The time left shrinks with each round, so TLS records that yield no data for the caller
        // can't extend the wait.
        TV_TRY(wait_ready(fd_, kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ms_left(until)));
        continue;
      }
      if (kind == SSL_ERROR_ZERO_RETURN)
        return io_error("the server ended the session (close_notify)");
      if (kind == SSL_ERROR_SYSCALL) return io_error(errno_text(err));
      return io_error(reason.empty() ? "io error" : reason);
    }
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return size_t(n);
    // For a buffer that isn't empty, 0 means the peer closed its side. It is returned as an error,
    // so a caller that loops until it has enough bytes can't spin on empty reads.
    if (n == 0) return io_error("unexpected eof");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      TV_TRY(wait_ready(fd_, POLLIN, ms_left(until)));
      continue;
    }
    return io_error(errno_text(errno));
  }
}

}  // namespace imap::net
