// Test trust: how the fakes of the tests are reached under the real names of
// the services they stand in for, over TLS that is verified for real.
//
// One record serves every TLS client of the program (IMAP, SMTP and HTTP):
// an extra certificate authority trusted in addition to the system roots
// (never instead of them), and connect-to entries that send connections for
// one host and port to a loopback address while the name in the address
// stays the one sent as SNI and checked against the certificate.
// Verification is never turned off by anything here.
//
// The record is filled once at start-up from TAMSIVANE_TEST_CA and
// TAMSIVANE_TEST_CONNECT_TO (honoured in every build, like OpenSSL's own
// SSL_CERT_FILE); in-process tests set it through set_test_trust().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

struct ssl_ctx_st;
struct x509_store_st;
struct curl_slist;

namespace http {

struct ConnectTo {
  std::string host;  // as written in addresses; compared without regard to ASCII case
  uint16_t port = 0;
  std::string address;  // a loopback literal: "127.0.0.2" or "::1" (no brackets)
  uint16_t target_port = 0;
};

struct TestTrust {
  std::string extra_ca_file;  // PEM; empty: the system roots alone
  std::vector<ConnectTo> connect_to;

  bool empty() const { return extra_ca_file.empty() && connect_to.empty(); }
  // The entry for a host and port, if one redirects it.
  const ConnectTo* target(std::string_view host, uint16_t port) const;
};

// The process-wide record. Every TLS client's options start from a copy of
// it, so it must be set before the clients are made.
TestTrust test_trust();
void set_test_trust(TestTrust trust);

// "host:port=address:port" entries separated by commas, blanks around an
// entry allowed. Only loopback targets (127.0.0.0/8, [::1]) are accepted; the
// error names the first entry refused.
util::Result<std::vector<ConnectTo>> parse_connect_to(std::string_view text);

// The file must be readable and hold at least one PEM certificate.
util::Status check_ca_file(const std::string& path);

// Reads the two variables (either may be unset) and checks them.
util::Result<TestTrust> trust_from_environment();

// Process start-up, before any thread: libcurl's global set-up and the
// record from the environment. When either variable is set, `log` receives
// one line saying so. A refused setting is an error naming it; the program
// ends on it before it makes any connection.
util::Status start_up(const std::function<void(std::string_view)>& log);

// libcurl's global set-up, once; start_up() does it, and clients made
// without it (tests) do it on first use.
void global_init();

// Adds the record to a curl easy handle: the extra CA goes into the
// verification store from CURLOPT_SSL_CTX_FUNCTION (CURLOPT_CAINFO would
// replace the system bundle), the entries become CURLOPT_CONNECT_TO. The
// record and `connect_to_list` (which receives the curl list; free it with
// curl_slist_free_all after the transfer) must outlive the transfer.
void apply_to_curl(void* curl, const TestTrust& trust, curl_slist** connect_to_list);

// Adds the extra CA of the record to an OpenSSL context whose store already
// holds the system roots. The error names the file.
util::Status add_extra_ca(ssl_ctx_st* ctx, const TestTrust& trust);

// The system's roots as OpenSSL's hashed folder ($SSL_CERT_DIR's first entry,
// else OpenSSL's default), where it holds hashed names: a handshake then
// reads only the issuers its chain needs, where loading the bundle parses
// every root (most of a short run's start-up). Empty where there is no such
// folder, or $SSL_CERT_FILE names a bundle other than the system's.
const std::string& system_roots_dir();
// The same from the two variables' values and OpenSSL's default bundle.
std::string roots_dir_from(const std::string& cert_file, const std::string& cert_dir,
                           const std::string& default_file);

// Puts the system's roots in `store`: the hashed folder where there is one,
// else OpenSSL's default bundle and folder.
void add_system_roots(x509_store_st* store);

// Tests: called with every TLS context a client of the program has set up,
// after the trust is in place, so a test can look at its verification store.
using ContextObserver = std::function<void(ssl_ctx_st*)>;
void set_context_observer(ContextObserver observer);
void observe_context(ssl_ctx_st* ctx);

}  // namespace http
