// The Vintrelay service around EWS: finding a server from an address alone
// (DNS-over-HTTPS SRV, login options, Autodiscover), the browser sign-in
// that makes this computer a sign-in of its own, and the small REST API for
// shared mailboxes, the address book and server rules.
//
// Every call blocks on its caller's thread and builds its own HTTP client
// with the time-out of its use; nothing is kept between calls. Searches over
// candidate servers are silent: a failing candidate only moves on to the
// next, and one sentence reports the outcome. Redirects are never followed,
// since Autodiscover and REST requests carry Basic credentials.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.hpp"
#include "http/loopback.hpp"
#include "imap/ews_api.hpp"
#include "model/event.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace ews {

using util::Result;
using VintrelayServerOptions = imap::VintrelayServer;
using AutodiscoverResult = imap::Autodiscovered;
using imap::VintrelayConnection;

// Time-outs of each use, for the whole request.
inline constexpr std::chrono::milliseconds kDohTimeout{8'000};
inline constexpr std::chrono::milliseconds kLoginOptionsTimeout{10'000};
inline constexpr std::chrono::milliseconds kAutodiscoverTimeout{12'000};
inline constexpr std::chrono::milliseconds kTokenTimeout{30'000};
inline constexpr std::chrono::milliseconds kRestTimeout{40'000};

// ---- Discovery and Autodiscover

// TAMSIVANE_VNR_BASE when it names a plain-HTTP server on 127.0.0.1 with a
// port ("http://127.0.0.1:" and more), read afresh at every call.
std::optional<std::string> vnr_base_override();

// The mail domain of an address as typed: trimmed, lower-cased, the part
// after the last "@". Discovery takes an address without "@" whole and wants
// a plain host name; Autodiscover wants an "@" and a "." in the domain.
enum class DomainUse { Discovery, Autodiscover };
std::optional<std::string> mail_domain(std::string_view address, DomainUse use);

// ASCII letters, digits, "-" and "." only, not empty.
bool is_plain_host_name(std::string_view host);
// A candidate host that can't reshape the address it is put in: none of
// "/", "?", "#", "@", ":", "\", "%", white space or a control character.
bool is_candidate_host(std::string_view host);

// The hosts to try, in order, a host equal to the one before it left out.
std::vector<std::string> discovery_candidates(const std::string& domain,
                                              const std::optional<std::string>& srv);
std::vector<std::string> autodiscover_candidates(const std::string& domain,
                                                 const std::optional<std::string>& srv);

// The target of one SRV answer record: type 33, four words, port 443, a
// host name; lower-cased without its trailing dots.
std::optional<std::string> srv_target(const util::json::Value& record);
// What one resolver's answer means for the search.
struct SrvAnswer {
  std::optional<std::string> target;
  bool final = false;  // the search ends here (a target, or Status 0 or 3)
};
SrvAnswer read_srv_answer(std::string_view body);
std::optional<std::string> srv_lookup(std::string_view domain);

std::optional<VintrelayServerOptions> read_login_options(std::string_view body);
std::optional<VintrelayServerOptions> login_options(http::Client& client, const std::string& base);
Result<VintrelayServerOptions> discover_vintrelay_server(std::string_view address);

std::string autodiscover_request(std::string_view address);
// The EWS address and display name of one answer's body, or nothing.
std::optional<AutodiscoverResult> read_autodiscover(std::string_view body);
Result<AutodiscoverResult> autodiscover(std::string_view address, std::string_view password);

// The host name of an absolute URL ("" for a URL without one), or nothing
// when the text doesn't parse as one.
std::optional<std::string> url_host(std::string_view url);
std::string basic_authorization(std::string_view login, std::string_view password);

// ---- Browser sign-in

struct SignInOptions {
  http::LoopbackOptions loopback;
  std::chrono::milliseconds wait{300'000};
  // The computer's name as `hostname` prints it; gethostname(2) when empty.
  std::function<std::string()> host_name;
};

Result<VintrelayConnection> vintrelay_browser_sign_in(
    const VintrelayServerOptions& server, const std::function<void(const std::string&)>& open,
    const std::atomic<bool>& stop, const SignInOptions& options = {});

Result<VintrelayConnection> parse_connection(const util::json::Value& answer);
// The name the service lists this computer's sign-in under.
std::string device_name(std::string_view host_name);
std::string sign_in_address(std::string_view base, std::string_view redirect,
                            std::string_view state, std::string_view challenge,
                            std::string_view device);
std::string sign_in_page(std::string_view title, std::string_view text);
void write_loopback_answer(http::LoopbackConnection& connection, std::string_view page);
// base64url(SHA-256(verifier)) without padding.
std::string code_challenge(std::string_view verifier);

// ---- REST API

// The failure of vnr_request when the service answered with an error status;
// its text is `message` alone.
struct AppApiError {
  uint16_t status = 0;
  std::string message;
};

struct VnrAnswer {
  util::json::Value json;  // null for an empty body or one that isn't JSON
  std::optional<AppApiError> refused;
};

// The base of the REST API for an EWS address.
Result<std::string> rest_base(std::string_view ews_url);
bool is_method_token(std::string_view method);

// One REST call. A failure with an HTTP status comes back as `refused` with
// an error of its message, so the caller can look at the status.
Result<util::json::Value> vnr_request(const std::string& ews_url, const std::string& login,
                                      const std::string& password, const std::string& method,
                                      const std::string& path,
                                      const std::optional<std::string>& body,
                                      std::optional<AppApiError>* refused = nullptr);

Result<std::vector<imap::SharedMailboxOffer>> read_shared_mailboxes(
    const util::json::Value& answer);
Result<std::vector<imap::SharedMailboxOffer>> list_shared_mailboxes(const std::string& ews_url,
                                                                    const std::string& login,
                                                                    const std::string& password);

std::optional<model::Contact> gal_to_contact(const util::json::Value& entry, int64_t mailbox_id);
Result<std::vector<model::Contact>> read_address_book(const util::json::Value& answer,
                                                      int64_t mailbox_id,
                                                      std::string_view own_address);
// No list: the service offers no address book.
Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
    const std::string& ews_url, const std::string& login, const std::string& password,
    int64_t mailbox_id, const std::string& own_address);

Result<util::json::Value> save_vnr_rule(const std::string& ews_url, const std::string& login,
                                        const std::string& password, const std::string& rule);

}  // namespace ews
