// One signed-in IMAP connection and the way it is made: resolve, connect with
// time-outs, TLS from the first byte or STARTTLS, LOGIN, CAPABILITY, and
// CONDSTORE switched on where offered.
//
// Every failure of a connection, its TLS, or the sign-in is a connection
// error (util::ErrorKind::Connection): the queue replay counts no attempt
// for them. A password never appears in an error text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/trust.hpp"
#include "imap/net.hpp"
#include "imap/wire.hpp"
#include "util/result.hpp"

namespace imap {

// What a connection needs of an account.
struct ServerParams {
  std::string host;
  uint16_t port = 0;
  std::string security;  // exactly "starttls" for STARTTLS, anything else TLS from the first byte
  std::string username;
  std::string provider;  // picks the sign-in failure sentence
};

struct ConnectOptions {
  net::Timeouts timeouts;
  // How large and how slow the server's answers may be (tests set small ones).
  AnswerLimits answers;
  // Test trust (an extra CA, connect-to entries); empty in normal use.
  http::TestTrust trust = http::test_trust();
  // Loopback hosts: the public key accepted when the account was added
  // ("sha256//" + Base64, as curl takes it).
  std::string pinned_sha256;
  // Tests: every command line of the session, redacted (see Client).
  Client::Transcript transcript;
  // Set: stopping it ends the connection at once (the IMAP and SMTP ones).
  std::shared_ptr<net::Stopper> stop;
};

struct ImapSession {
  Client client;
  std::optional<std::string> selected;  // as sent in SELECT
  SelectInfo selected_info;             // that SELECT's answer
  uint32_t selected_tag = 0;            // the next tag right after it
  bool condstore = false;
  bool has_move = false;
  bool uidplus = false;
  bool unselect = false;  // RFC 3691: leave a folder without expunging it
  // Loopback only: an unverifiable certificate accepted because no pin was
  // known yet; the caller remembers it.
  std::string accepted_certificate;
  // Which account settings and password made this session (see the backend).
  uint64_t generation = 0;

  // Whether `folder` is selected and nothing was sent since the SELECT, so
  // its answer is what the server last told this session of the folder.
  bool selection_untouched(const std::string& folder) const {
    return selected == folder && client.next_tag() == selected_tag;
  }
};

Result<ImapSession> connect(const ServerParams& server, const std::string& password,
                            const ConnectOptions& options = {});

// True when any sentence of the failure says the connection broke.
bool is_connection_dropped(const util::Error& error);

// The sign-in failure sentence of a provider ("gmail", "zoho", ...).
std::string sign_in_sentence(std::string_view provider);

}  // namespace imap
