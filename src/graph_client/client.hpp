// The Microsoft 365 client: the signed-in user's tokens and the one road of
// every Microsoft Graph call, with its retries, throttling waits, paging and
// JSON batching.
//
// One GraphBackend is shared by every thread that talks to Microsoft. Its
// only mutable state is the token record, behind one mutex held only to copy
// or replace the record, never across a request or a file operation. Every
// call blocks on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "graph/json_read.hpp"
#include "http/client.hpp"
#include "secrets/key_store.hpp"
#include "settings/sign_in.hpp"
#include "util/result.hpp"

namespace graph {

inline constexpr std::string_view kLoginOrigin = "https://login.microsoftonline.com";
inline constexpr std::string_view kGraphRoot = "https://graph.microsoft.com/v1.0";
inline constexpr std::string_view kDefaultClientId = "5b1f3c8e-6a2d-4e7f-9c41-8d2a7e0b6f13";
inline constexpr std::string_view kDefaultTenant = "organizations";
inline constexpr std::string_view kUserAgent = "Tamsivane/0.1";
inline constexpr std::string_view SIGN_IN_SCOPES =
    "openid profile email offline_access User.Read User.ReadBasic.All Mail.ReadWrite "
    "Mail.ReadWrite.Shared Mail.Send Mail.Send.Shared Calendars.ReadWrite "
    "Calendars.ReadWrite.Shared Contacts.ReadWrite Contacts.ReadWrite.Shared Tasks.ReadWrite "
    "MailboxSettings.ReadWrite";

// The failure of one Graph call: the answer's status and body, or the
// status given to a local failure (401 no token, 429 still throttled, 503
// unreachable). Status 0 is no usable answer at all, with the reason in
// `body`: an address outside Graph, refused before anything was sent, or an
// answer too large to read.
struct GraphError {
  uint16_t status = 0;
  std::string body;
  bool operator==(const GraphError&) const = default;
};

// "HTTP {status}: {message}", the message being the body's "error"."message"
// when it has one and the whole body otherwise; for status 0 the reason alone.
std::string error_text(const GraphError& e);
// The same as an Error whose kind tells the replay what to do with it.
util::Error graph_failure(const GraphError& e);

struct GraphAnswer {
  Value json;  // null for an empty success answer
  std::optional<GraphError> error;
  // The answer's size as read: its body's bytes and (at most) its JSON values.
  size_t bytes = 0;
  size_t values = 0;
  bool ok() const { return !error; }
};

// Seals the token file's content: seal() gives the whole file text, marked
// with secrets::kSealedMark; a file with the mark is only ever read through
// unseal(). Either answers none when the key can't be had.
class TokenSealer {
 public:
  virtual ~TokenSealer() = default;
  virtual std::optional<std::string> seal(std::string_view plain) = 0;
  virtual std::optional<std::string> unseal(std::string_view sealed) = 0;
};

// The sealer over the program's key store (the desktop's Secret Service).
std::shared_ptr<TokenSealer> key_store_sealer(std::shared_ptr<secrets::KeyStore> keys);

struct GraphOptions {
  std::function<int64_t()> now;  // Unix seconds; the system clock when empty
  std::function<void(std::chrono::milliseconds)> sleep;  // std::this_thread::sleep_for when empty
  std::function<void(std::string_view)> log;             // never given a secret
  std::shared_ptr<TokenSealer> sealer;                   // none: the file is written unsealed
  http::TestTrust trust = http::test_trust();
  std::chrono::seconds renew_margin{120};
  std::chrono::milliseconds first_retry{500};
  std::chrono::milliseconds second_retry{1'000};
  std::chrono::seconds longest_wait{30};
  std::chrono::milliseconds timeout{60'000};

  // What a server can make the program hold or wait for, whatever it sends.
  // A JSON value takes far more memory parsed than as text ("[]," is three
  // bytes), so answers are also limited by their count of values.
  size_t answer_limit = http::kDefaultBodyLimit;  // bytes of one answer
  size_t answer_values = 1'000'000;                // JSON values of one answer
  // An attachment is held whole; Outlook's own limit is 150 MB.
  size_t attachment_limit = size_t(160) << 20;
  // One paging walk (a collection, the folder tree, a delta pass): at most
  // this many pages, keeping at most about this much of them in memory, done
  // within the deadline (on the monotonic clock). The page count is some 20
  // times what the largest mailbox the sync takes needs at 200 per page.
  int walk_pages = 10'000;
  size_t walk_memory = size_t(512) << 20;
  std::chrono::milliseconds walk_deadline{2 * 3'600'000};

  // The sign-in flows. The monotonic clock (milliseconds) is the steady
  // clock when empty; tests move it from their sleep.
  std::function<int64_t()> monotonic_ms;
  std::chrono::seconds shortest_poll{2};
  std::chrono::seconds slow_down_step{5};
  std::chrono::milliseconds browser_deadline{300'000};
  std::chrono::seconds id_token_margin{300};
  std::chrono::milliseconds accept_poll{150};
  std::chrono::milliseconds first_line_timeout{5'000};
};

class GraphBackend {
 public:
  // Fails only when the HTTP client can't be made.
  static util::Result<std::shared_ptr<GraphBackend>> create(std::string_view client_id,
                                                            std::string_view tenant,
                                                            std::filesystem::path token_path,
                                                            GraphOptions options = {});

  const std::string& client_id() const { return client_id_; }
  const std::string& tenant() const { return tenant_; }
  const std::filesystem::path& token_path() const { return token_path_; }
  // "{login origin}/{tenant}/oauth2/v2.0".
  std::string sign_in_base() const;

  bool is_signed_in() const;
  // The ID token, renewed first when it expires within the margin or can't
  // be read.
  util::Result<std::string> id_token();
  std::optional<settings::Tokens> tokens() const;
  // Drops the tokens and deletes the file; a missing file is fine.
  void sign_out();

  // For the calls below and the sign-in flows.
  http::Client& http() { return *http_; }
  const GraphOptions& options() const { return options_; }
  int64_t now() const;
  int64_t monotonic_ms() const;
  void sleep(std::chrono::milliseconds d) const;

 private:
  GraphBackend() = default;
  friend util::Status save_tokens(GraphBackend& g, const Value& answer);

  std::string client_id_;
  std::string tenant_;
  std::filesystem::path token_path_;
  GraphOptions options_;
  std::unique_ptr<http::Client> http_;
  mutable std::mutex mutex_;
  std::optional<settings::Tokens> tokens_;
};

// A usable access token: renewed first when less than the margin is left.
util::Result<std::string> access_token(GraphBackend& g);
// Renews the tokens through the refresh grant, with one retry on a smaller
// scope when consent is what failed; a refusal signs out.
util::Status renew_tokens(GraphBackend& g);
// One refresh-grant exchange: the endpoint's JSON answer, whatever its status.
util::Result<Value> refresh_tokens(GraphBackend& g, std::string_view refresh_token,
                                   std::string_view scope);
// A token endpoint's answer into the file and then the token state.
util::Status save_tokens(GraphBackend& g, const Value& answer);
std::string scopes_without_mailbox_settings(std::string_view scopes);

// Form fields, each value encoded, joined with "&".
std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);
// One form POST to the sign-in base plus `endpoint`; the answer's JSON,
// whatever its status.
util::Result<Value> post_form(GraphBackend& g, std::string_view endpoint, std::string body);

// Whether an absolute address lies under the v1.0 root (the only kind of
// address the pipeline sends a token to).
bool is_graph_address(std::string_view url);

// One Graph call: a path under the v1.0 root, or an absolute address the
// service gave that lies under it.
GraphAnswer request(GraphBackend& g, http::Method method, std::string_view path,
                    const std::optional<Value>& body = std::nullopt,
                    const std::vector<std::string>& prefer = {});
util::Result<Value> post(GraphBackend& g, std::string_view path, const Value& body);

// The bounds of one paging walk, which a server that pages for ever, links a
// page back to one already read or trickles its pages can't get past: see
// GraphOptions. Each failure is an error that isn't worth repeating at once,
// so a sync goes on with the next folder or mailbox.
class PageWalk {
 public:
  explicit PageWalk(const GraphBackend& g);
  // Before asking for a page, the first one included: refuses an address the
  // walk already asked for, one page too many, and a walk out of time.
  util::Status next(std::string_view url);
  util::Status in_time() const;
  // What the walk keeps of a page, or of anything else it holds on to.
  util::Status keep(const GraphAnswer& page);
  util::Status keep(size_t bytes);
  // Starts the listing again from its beginning: the addresses asked for
  // are forgotten, the pages, memory and time spent are not.
  void restart() { asked_.clear(); }

 private:
  const GraphBackend& g_;
  int64_t deadline_ms_;
  int pages_ = 0;
  size_t kept_ = 0;
  // Hashes, not the addresses: a server chooses how long they are.
  std::unordered_set<size_t> asked_;
};

// Every item of a paged collection, in a walk of its own or in a part of a
// larger one.
util::Result<std::vector<Value>> get_all_pages(GraphBackend& g, std::string_view path,
                                               const std::vector<std::string>& prefer = {});
util::Result<std::vector<Value>> get_all_pages(GraphBackend& g, PageWalk& walk,
                                               std::string_view path,
                                               const std::vector<std::string>& prefer = {});

struct BatchAnswer {
  uint16_t status = 0;  // 0: the service gave no answer for the request
  Value body;
};
// The requests through "/$batch" in chunks of 20; one answer per request, in
// request order, matched by id.
util::Result<std::vector<BatchAnswer>> batch(GraphBackend& g, const std::vector<Value>& requests);

// "/me" for the user's own mailbox, "/users/{address}" for any other.
std::string mailbox_base(std::string_view kind, std::string_view address);

}  // namespace graph
