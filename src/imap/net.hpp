// A blocking TCP stream with time-outs, plain or secured with TLS, for the
// IMAP connection. Error texts are fixed lower-case phrases ("timed out",
// "broken pipe", "connection reset by peer", "unexpected eof", ...) so that
// callers, and the test that decides whether a connection dropped, see the
// same words on every machine. Every I/O failure is a connection error.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

struct ssl_st;
struct ssl_ctx_st;

namespace imap::net {

using util::Result;
using util::Status;

struct Timeouts {
  int connect_ms = 15'000;  // per resolved address
  int read_ms = 120'000;
  int write_ms = 60'000;
};

// Lets one thread end another's connections at once: stop() marks them
// stopped and shuts down every socket watched, which ends any wait on it.
class Stopper {
 public:
  void stop();
  bool stopped() const;
  // Watches a socket until forget(); false once stopped (the caller then
  // gives up without using it).
  bool watch(int fd);
  // Before the socket is closed, so that stop() never reaches a number
  // another socket took since.
  void forget(int fd);

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::vector<int> fds_;
};

struct TlsOptions {
  std::string host;  // as configured; also the name checked and sent as SNI
  // A mail bridge on this computer serves its own certificate: one that
  // doesn't verify is accepted when it matches `pinned_sha256`, or, with no
  // pin yet, accepted and reported through Stream::accepted_unverified().
  bool loopback = false;
  std::string pinned_sha256;  // "sha256//" + Base64 of the public key's SHA-256
  std::string extra_ca_file;  // test-only: one more trusted root (PEM)
  uint16_t port = 0;          // for the changed-certificate sentence
};

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The system resolver. The error's text is the resolver's own.
Result<std::vector<Address>> resolve(const std::string& host, uint16_t port);

// What a loopback server showing another key than the pinned one is told
// with.
std::string pinned_key_mismatch(const std::string& host, uint16_t port);

// "::1", "[::1]", "127.0.0.1" or "localhost", exactly.
bool is_loopback_host(std::string_view host);
// A numeric IPv4 or IPv6 literal (brackets allowed), which gets no SNI.
bool is_ip_literal(std::string_view host);

class Stream {
 public:
  Stream() = default;
  ~Stream();
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Tries the addresses in order, each with the connect time-out; the error
  // is the last attempt's reason, or "no address". The read and write
  // time-outs hold for the stream's whole life. With `stop`, stopping it
  // ends the connection ("stopped" before it is made).
  static Result<Stream> connect(const std::vector<Address>& addresses, const Timeouts& timeouts,
                                std::shared_ptr<Stopper> stop = nullptr);

  // TLS handshake over the connected socket (TLS 1.2 minimum). The error is
  // the TLS library's reason, a verification reason, or an I/O phrase.
  Status start_tls(const TlsOptions& options);

  Status write_all(std::string_view data);
  // Some bytes (at least one); end of stream is the error "unexpected eof".
  // Waits at most `wait_ms` in all (never longer than the read time-out;
  // negative: the read time-out), then fails with "timed out".
  Result<size_t> read_some(char* buffer, size_t size, int wait_ms = -1);

  bool is_tls() const { return ssl_ != nullptr; }
  bool is_open() const { return fd_ >= 0; }
  // Loopback only: the certificate didn't verify and there was no pin; its
  // fingerprint is here for the caller to remember.
  const std::string& accepted_unverified() const { return accepted_unverified_; }
  void close();

 private:
  int fd_ = -1;  // non-blocking: every wait is a poll with its own time-out
  Timeouts timeouts_;
  std::shared_ptr<Stopper> stop_;
  ::ssl_st* ssl_ = nullptr;
  ::ssl_ctx_st* ctx_ = nullptr;
  std::string accepted_unverified_;
};

// The fixed phrase for an errno value of a socket call.
std::string errno_text(int err);

}  // namespace imap::net
