// The SMTP client of a password account, over libcurl. Only prepared here:
// each send or connection test builds its own transfer from the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/trust.hpp"
#include "imap/session.hpp"
#include "settings/accounts.hpp"
#include "util/result.hpp"

namespace imap {

struct SmtpTransport {
  std::string host;
  uint16_t port = 0;
  bool starttls = false;  // required when set; otherwise TLS from the first byte
  std::string username;
  std::string password;
  bool loopback = false;      // a bridge: its key is pinned instead of verified
  std::string pinned_sha256;  // "sha256//..." for loopback hosts
  http::TestTrust trust;  // test trust: an extra CA, connect-to entries
  long step_timeout_s = 60;
  std::shared_ptr<net::Stopper> stop;  // set: its sockets are watched by it
  std::string helo;  // the computer's host name, or 127.0.0.1

  std::string url() const;
};

Result<SmtpTransport> smtp_transport(const settings::Account& account, const std::string& password,
                                     const ConnectOptions& options = {});

// Sets on a curl handle what every SMTP transfer of the account shares: the
// server, TLS (required; TLS 1.2 minimum; a bridge's pinned key), the
// per-step time-outs (never a whole-transfer one) and the sign-in with PLAIN,
// else LOGIN. `errbuf` (CURL_ERROR_SIZE bytes) receives curl's message;
// `connect_to_list` receives the test trust's curl list, freed by the caller
// after the transfer.
void configure_smtp(void* curl, const SmtpTransport& transport, char* errbuf,
                    curl_slist** connect_to_list);

// What smtp_sign_in's error carries when the server didn't answer in time.
inline constexpr const char* kSmtpDetail = "smtp";
inline constexpr int64_t kSmtpTimedOut = 1;

// Connects, secures and signs in once, then hangs up. The error is curl's
// text, never the password; a time-out carries {kSmtpDetail, kSmtpTimedOut}.
util::Status smtp_sign_in(const SmtpTransport& transport);

}  // namespace imap
