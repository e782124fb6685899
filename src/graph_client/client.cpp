/*
 * Sends Microsoft Graph calls with the signed-in user's token and keeps that token fresh. A call
 * goes through request(), which checks the address, gets a token from access_token(), sends, and
 * repeats after a 401, throttling or a lost connection. Renewal runs from access_token() through
 * renew_tokens() and post_form() to save_tokens(), which writes the file before it replaces the
 * shared record under the mutex. Paged reads and batches are loops over request(), and a PageWalk
 * must approve each page address before it is asked for. Failures travel as GraphError inside a
 * call and become util::Error through graph_failure().
 */
#include "graph_client/client.hpp"

#include <algorithm>
#include <charconv>
#include <thread>
#include <variant>

#include "graph/address.hpp"
#include "graph/mappers.hpp"
#include "http/reason.hpp"
#include "util/files.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace graph {

namespace {

using util::json::Kind;

// Whole seconds, optionally "+"-signed, of visible ASCII only.
std::optional<int64_t> retry_after_seconds(const std::optional<std::string>& header) {
  // None means no usable number, and request() then falls back to its own doubling wait. The date
  // form of the header ends up here too, since its letters fail the digit check.
  if (!header) return std::nullopt;
  std::string_view v = *header;
  for (unsigned char c : v)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // Eighteen digits at most stay below the int64_t maximum of about 9.2e18, so the from_chars
  // below can't overflow and its result needs no check.
  if (v.empty() || v.size() > 18) return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

}  // namespace

bool is_graph_address(std::string_view url) {
  // The character after the root must end it or start a path or query; a bare prefix test would
  // also take an address that goes on as "v1.0x". A url shorter than the root just compares
  // unequal.
  return url.substr(0, kGraphRoot.size()) == kGraphRoot &&
         (url.size() == kGraphRoot.size() || url[kGraphRoot.size()] == '/' ||
          url[kGraphRoot.size()] == '?');
}

namespace {

// The absolute address of a path, or the error for an address outside Graph.
std::variant<std::string, GraphError> target_of(std::string_view path) {
  // Whatever doesn't start with "http" is taken as a path and appended as it stands, so the caller
  // supplies the leading slash: "/me/messages" lands directly after "v1.0".
  if (path.size() < 4 || path.substr(0, 4) != "http")
    return std::string(kGraphRoot) + std::string(path);
  if (is_graph_address(path)) return std::string(path);
  // Scheme and host only: the rest may hold a token of its own.
  size_t start = path.find("://");
  size_t end = start == std::string_view::npos ? std::string_view::npos
                                               : path.find_first_of("/?#", start + 3);
  // Status 0 makes graph_failure() give the kind Other instead of one derived from an HTTP status.
  // Without "://" in the text, end is npos and the whole text is quoted.
  return GraphError{0, "Refused an address outside Microsoft Graph: " +
                           util::repair_utf8(path.substr(0, std::min(end, path.size())))};
}

bool is_idempotent_call(http::Method m, std::string_view path) {
  // The batch path is compared literally, so only the short form that batch() passes counts, not
  // the absolute address of the same endpoint.
  return m != http::Method::Post || path == "/$batch";
}

// At least the count of JSON values in the text, without parsing it: each
// value but the first follows a comma or opens a container.
size_t json_values_at_most(std::string_view text) {
  // Traced: "[1,2]" starts at 1, the bracket makes 2 and the comma 3, which is the array and its
  // two numbers. An empty container is counted one too high, as in "[]", which gives 2 for one
  // value.
  size_t count = 1;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that \" doesn't end the string early and let commas in the
      // text count as values.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == '[' || c == '{') {
      ++count;
    }
  }
  return count;
}

// What a parsed value costs in memory beyond its text, about.
constexpr size_t kValueBytes = 160;

std::string size_words(size_t bytes) {
  constexpr size_t kMB = size_t(1) << 20;
  // Only exact multiples are shortened, so the limit named in a message is never rounded:
  // 536870912 gives "512 MB", 1500000 stays "1500000 bytes".
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::string duration_words(std::chrono::milliseconds d) {
  const int64_t ms = d.count();
  // The largest unit that divides evenly wins: 7200000 gives "120 minutes", 90000 gives "90
  // seconds" and 1500 gives "1500 ms".
  if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + " minutes";
  if (ms >= 1'000 && ms % 1'000 == 0) return std::to_string(ms / 1'000) + " seconds";
  return std::to_string(ms) + " ms";
}

}  // namespace

namespace {

// Asks the key store at each call and holds no key itself. None from seal() makes save_tokens()
// write plain text, while none from unseal() makes create() start signed out.
class KeyStoreSealer final : public TokenSealer {
 public:
  explicit KeyStoreSealer(std::shared_ptr<secrets::KeyStore> keys) : keys_(std::move(keys)) {}
  std::optional<std::string> seal(std::string_view plain) override {
    auto key = keys_->key();
    // Without a key or a working libsodium nothing is attempted; start_sodium() has to succeed
    // before the sealing calls are used.
    if (!key || !secrets::start_sodium()) return std::nullopt;
    return secrets::seal(*key, plain);
  }
  std::optional<std::string> unseal(std::string_view sealed) override {
    auto key = keys_->key();
    if (!key || !secrets::start_sodium()) return std::nullopt;
    return secrets::unseal(*key, sealed);
  }

 private:
  std::shared_ptr<secrets::KeyStore> keys_;
};

}  // namespace

std::shared_ptr<TokenSealer> key_store_sealer(std::shared_ptr<secrets::KeyStore> keys) {
  return std::make_shared<KeyStoreSealer>(std::move(keys));
}

// --- errors -----------------------------------------------------------------

std::string error_text(const GraphError& e) {
  // The raw body is the fallback and is replaced only when it parses as an object holding "error"
  // with a text "message". Proxy pages and plain text therefore reach the user unchanged.
  std::string message = e.body;
  auto parsed = util::json::parse(e.body);
  if (parsed.ok()) {
    const Value* error = json_member(*parsed, "error");
    if (error && error->kind == Kind::Object) {
      const Value* m = error->find("message");
      if (m && m->kind == Kind::String) message = m->text;
    }
  }
  if (e.status == 0) return message;
  return "HTTP " + std::to_string(e.status) + ": " + message;
}

util::Error graph_failure(const GraphError& e) {
  // The kind comes from the status, including the ones request() assigns to local failures, so
  // changing a status there changes how callers treat the error.
  return util::Error(error_text(e),
                     e.status == 0 ? util::ErrorKind::Other : http::failure_kind(e.status));
}

// --- the object and its tokens ----------------------------------------------

util::Result<std::shared_ptr<GraphBackend>> GraphBackend::create(std::string_view client_id,
                                                                 std::string_view tenant,
                                                                 std::filesystem::path token_path,
                                                                 GraphOptions options) {
  // These fields are copied out of options before it is moved into the object further down;
  // reading them after that move would give moved-from values.
  http::ClientOptions client_options;
  client_options.user_agent = std::string(kUserAgent);
  client_options.protocols = "https";
  client_options.trust = options.trust;
  client_options.body_limit = options.answer_limit;
  auto client = http::Client::create(std::move(client_options));
  if (!client.ok()) return std::move(client).error();

  // The constructor is private, which rules out std::make_shared. No lock is taken in this
  // function because no other thread has the object yet.
  std::shared_ptr<GraphBackend> g(new GraphBackend());
  g->http_ = std::move(*client);
  g->options_ = std::move(options);
  g->token_path_ = std::move(token_path);

  // Trouble with the token file doesn't fail create(): an unreadable file, a seal that won't open
  // or text that won't parse each leave tokens_ empty, which means signed out.
  if (auto bytes = settings::read_file(g->token_path_)) {
    std::string_view text = *bytes;
    std::optional<std::string> plain;
    if (secrets::is_sealed(text)) {
      if (g->options_.sealer) plain = g->options_.sealer->unseal(text);
      // Never read as plain text, never removed: a keyring that is locked
      // now may open later.
      if (!plain && g->options_.log)
        g->options_.log(
            "The Microsoft 365 tokens are sealed and their key isn't available; starting signed "
            "out.");
    } else {
      plain = std::string(text);
    }
    if (plain) {
      auto tokens = settings::read_tokens(*plain);
      if (tokens.ok()) g->tokens_ = std::move(*tokens);
    }
  }

  std::string id(util::trim_white_space(client_id));
  // An id of nothing but white space is empty after the trim and gets the default as well.
  g->client_id_ = id.empty() ? std::string(kDefaultClientId) : id;
  g->tenant_ = tenant.empty() ? std::string(kDefaultTenant) : std::string(tenant);
  return g;
}

std::string GraphBackend::sign_in_base() const {
  return std::string(kLoginOrigin) + "/" + path_segment(tenant_) + "/oauth2/v2.0";
}

bool GraphBackend::is_signed_in() const {
  std::lock_guard lock(mutex_);
  return tokens_.has_value();
}

std::optional<settings::Tokens> GraphBackend::tokens() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers work on a snapshot that another thread's
  // renewal or sign-out can't change under them.
  return tokens_;
}

void GraphBackend::sign_out() {
  {
    // The inner block releases the mutex before the file is touched, so that threads asking for
    // tokens don't wait on the disk.
    std::lock_guard lock(mutex_);
    tokens_.reset();
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of sign_out().
  std::filesystem::remove(token_path_, ignored);
}

int64_t GraphBackend::now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t GraphBackend::monotonic_ms() const {
  if (options_.monotonic_ms) return options_.monotonic_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void GraphBackend::sleep(std::chrono::milliseconds d) const {
  if (options_.sleep)
    options_.sleep(d);
  else
    std::this_thread::sleep_for(d);
}

util::Status save_tokens(GraphBackend& g, const Value& answer) {
  settings::Tokens old;
  {
    std::lock_guard lock(g.mutex_);
    if (g.tokens_) old.refresh = g.tokens_->refresh;
  }
  {
    std::lock_guard lock(g.mutex_);
    if (g.tokens_) old.id_token = g.tokens_->id_token;
  }
  settings::Tokens t;
  t.access = json_str(answer, "access_token");
  // Checked before anything is written, so an answer without an access token leaves both the file
  // and the current record as they were.
  if (t.access.empty()) return util::Error("token endpoint returned no access token");
  // The endpoint may leave out the refresh token when the old one stays valid. Storing an empty
  // one instead would end the session at the next renewal.
  t.refresh = json_has(answer, "refresh_token") &&
                      json_member(answer, "refresh_token")->kind == Kind::String
                  ? json_str(answer, "refresh_token")
                  : old.refresh;
  int64_t lifetime = json_int(answer, "expires_in").value_or(3600);
  // Kept as an absolute time: at now 1000000 with 3600 seconds given, this is 1003600, and with
  // the default margin of 120 access_token() renews once now passes 1003480.
  t.expires_at = g.now() + lifetime;
  t.scope = json_str(answer, "scope");
  t.id_token =
      json_member(answer, "id_token") && json_member(answer, "id_token")->kind == Kind::String
          ? json_str(answer, "id_token")
          : old.id_token;

  std::string text = util::json::to_json(t);
  std::optional<std::string> sealed;
  // When seal() gives none, text keeps the plain JSON and is written that way; signing in still
  // works without a key store.
  if (g.options_.sealer) sealed = g.options_.sealer->seal(text);
  if (sealed) {
    text = std::move(*sealed);
  } else if (g.options_.log) {
    // Once per process, not per client: a client is made anew whenever the
    // backends are, and the log should say this once.
    static std::once_flag unsealed_logged;
    std::call_once(unsealed_logged, [&] {
      g.options_.log(
          "No secret store answers; the Microsoft 365 tokens are stored unsealed, private to the "
          "user.");
    });
  }
  // The file comes first: if the write fails, the function returns here and the record in memory
  // isn't replaced.
  auto written = util::write_file_atomic(g.token_path_, text);
  if (!written.ok()) return std::move(written).context("write " + g.token_path_.string());

  // Taken only now, so the mutex isn't held during the file write above.
  std::lock_guard lock(g.mutex_);
  g.tokens_ = std::move(t);
  return {};
}

std::string scopes_without_mailbox_settings(std::string_view scopes) {
  std::string out;
  size_t i = 0;
  while (i < scopes.size()) {
    size_t start = scopes.find_first_not_of(" \t\r\n", i);
    if (start == std::string_view::npos) break;
    size_t end = scopes.find_first_of(" \t\r\n", start);
    std::string_view word = scopes.substr(start, end == std::string_view::npos ? end : end - start);
    // Compares whole words, so a scope that merely begins with this name stays. Runs of white
    // space collapse: "a  MailboxSettings.ReadWrite b" becomes "a b".
    if (word != "MailboxSettings.ReadWrite") {
      if (!out.empty()) out += ' ';
      out += word;
    }
    i = end == std::string_view::npos ? scopes.size() : end;
  }
  return out;
}

std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    // Names go in unencoded, so they must hold no character with a meaning in a form; only values
    // pass through url_encode().
    out += name;
    out += '=';
    out += url_encode(value);
  }
  return out;
}

util::Result<Value> post_form(GraphBackend& g, std::string_view endpoint, std::string body) {
  http::Request req;
  req.method = http::Method::Post;
  req.url = g.sign_in_base() + std::string(endpoint);
  req.content_type = "application/x-www-form-urlencoded";
  req.body = std::move(body);
  req.timeout = g.options().timeout;
  auto answer = g.http().send(req);
  if (!answer.ok()) {
    // Other kinds, such as an answer over the size limit, pass through unchanged; only a
    // connection failure is reworded into a sentence for the user.
    if (answer.error().kind() != util::ErrorKind::Connection) return std::move(answer).error();
    return util::connection_error(http::transport_sentence(answer.error().message()));
  }
  // Counted before the parse, because parsing is the step that would take the memory. The HTTP
  // status isn't looked at, so callers must look for an "error" member themselves.
  if (json_values_at_most(answer->body) > g.options().answer_values)
    return util::Error("The server's answer has more than " +
                       std::to_string(g.options().answer_values) + " values");
  auto parsed = util::json::parse(answer->body);
  if (!parsed.ok()) return util::connection_error(parsed.error().message());
  return std::move(*parsed);
}

util::Result<Value> refresh_tokens(GraphBackend& g, std::string_view refresh_token,
                                   std::string_view scope) {
  return post_form(g, "/token",
                   form({{"client_id", g.client_id()},
                         {"grant_type", "refresh_token"},
                         {"refresh_token", refresh_token},
                         {"scope", scope}}));
}

util::Status renew_tokens(GraphBackend& g) {
  auto tokens = g.tokens();
  if (!tokens) return util::connection_error("Not signed in");
  auto answer = refresh_tokens(g, tokens->refresh, SIGN_IN_SCOPES);
  // No JSON answer came, which says nothing about the refresh token, so the user stays signed in.
  // Only an "error" sent by the endpoint leads to sign_out() below.
  if (!answer.ok()) return std::move(answer).error();
  if (json_has(*answer, "error")) {
    const Value& a = *answer;
    // A refusal can name missing consent in any of these places, so one match is enough to try
    // again with fewer scopes.
    bool consent = json_str(a, "error_description").find("AADSTS65001") != std::string::npos ||
                   json_str(a, "error_description").find("AADSTS70000") != std::string::npos ||
                   json_str(a, "error") == "invalid_scope" ||
                   json_str(a, "suberror") == "consent_required";
    if (consent) {
      // The second answer replaces the first, so the check below judges whichever came last: a
      // refusal of the smaller scope signs out, a success is saved.
      answer = refresh_tokens(g, tokens->refresh, scopes_without_mailbox_settings(SIGN_IN_SCOPES));
      if (!answer.ok()) return std::move(answer).error();
    }
  }
  if (json_has(*answer, "error")) {
    g.sign_out();
    return util::connection_error("Session expired, please sign in again: " +
                                  json_str(*answer, "error_description"));
  }
  return save_tokens(g, *answer);
}

util::Result<std::string> access_token(GraphBackend& g) {
  auto tokens = g.tokens();
  if (!tokens) return util::connection_error("Not signed in");
  // With the default margin of 120, a token with 119 seconds left is renewed and one with exactly
  // 120 is used as it is. A failed renewal returns its error even if the old token has a little
  // time left.
  if (tokens->expires_at - g.now() < g.options().renew_margin.count()) TV_TRY(renew_tokens(g));
  // Read again, since the earlier copy still holds the old token and another thread may have
  // signed out in the meantime.
  tokens = g.tokens();
  if (!tokens) return util::connection_error("Not signed in");
  return tokens->access;
}

// --- the request core -------------------------------------------------------

GraphAnswer request(GraphBackend& g, http::Method method, std::string_view path,
                    const std::optional<Value>& body, const std::vector<std::string>& prefer) {
  auto failure = [](uint16_t status, std::string text) {
    return GraphAnswer{Value{}, GraphError{status, std::move(text)}};
  };
  // Settled before a token is fetched, so a refused address never gets as far as the Authorization
  // header.
  auto target = target_of(path);
  if (auto* refused = std::get_if<GraphError>(&target)) return GraphAnswer{Value{}, *refused};

  // Asks for ids that stay the same when an item moves to another folder. It goes on each call,
  // since ids of the two types don't match each other. Further preferences join the same header
  // after a comma.
  std::string prefer_header = "IdType=\"ImmutableId\"";
  for (const auto& p : prefer) prefer_header += ", " + p;

  bool may_renew = true;
  // Renewal, lost connections and throttling share these five rounds, so a 401 in the first round
  // leaves four for everything else.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Fetched anew in each round, so that the round after a 401 carries the renewed token and a
    // long wait can't leave an expired one in use.
    auto token = access_token(g);
    if (!token.ok()) return failure(401, token.error().message());

    http::Request req;
    req.method = method;
    req.url = std::get<std::string>(target);
    req.timeout = g.options().timeout;
    req.headers.push_back({"Authorization", "Bearer " + *token});
    req.headers.push_back({"Prefer", prefer_header});
    req.repeatable = is_idempotent_call(method, path);
    if (body) {
      req.body = util::json::write_sorted(*body);
      req.content_type = "application/json";
    }
    // Starts at the cautious value: unless send() reports that nothing went out, a failed POST
    // counts as possibly carried out.
    http::FailedAt failed_at = http::FailedAt::AfterSending;
    auto answer = g.http().send(req, &failed_at);
    // An answer over its limit comes no smaller a second time.
    if (!answer.ok() && answer.error().kind() != util::ErrorKind::Connection)
      return failure(0, answer.error().message());
    if (!answer.ok()) {
      // A POST that may have been carried out isn't sent again: a second
      // sendMail would send the message twice.
      bool may_repeat =
          failed_at == http::FailedAt::BeforeSending || is_idempotent_call(method, path);
      // With no other repeats before it, a dead connection is tried three times, after waits of
      // 500 and 1000 ms by default, and then reported as 503.
      if (!may_repeat || attempt >= 2)
        return failure(503, http::transport_sentence(answer.error().message()));
      g.sleep(attempt == 0 ? g.options().first_retry : g.options().second_retry);
      continue;
    }
    long status = answer->status;
    if (status == 401 && may_renew) {
      // One renewal per call: a second 401 falls through to the failure at the end of the loop.
      // The renewal's result can be dropped because the next round's access_token() fails by
      // itself if the renewal signed out.
      may_renew = false;
      (void)renew_tokens(g);
      continue;
    }
    if (status == 429 || status == 503) {
      auto seconds = retry_after_seconds(answer->header("Retry-After"));
      // Without a usable header the wait doubles with the round: 1, 2, 4, 8, then 16 seconds.
      int64_t wait = seconds ? *seconds : (int64_t(1) << attempt);
      // Caps what the server asks for: a Retry-After of 120 waits 30 seconds by default. A value
      // of 0 repeats at once.
      wait = std::min<int64_t>(wait, g.options().longest_wait.count());
      if (wait > 0) g.sleep(std::chrono::seconds(wait));
      continue;
    }
    if (status >= 200 && status <= 299) {
      // An empty success, such as a 204, is a null json with no error. Parsing the empty text
      // would turn it into a failure.
      if (answer->body.empty()) return GraphAnswer{};
      const size_t values = json_values_at_most(answer->body);
      if (values > g.options().answer_values)
        return failure(0, "The server's answer has more than " +
                              std::to_string(g.options().answer_values) + " values");
      auto parsed = util::json::parse(answer->body);
      if (!parsed.ok()) return failure(uint16_t(status), parsed.error().message());
      return GraphAnswer{std::move(*parsed), std::nullopt, answer->body.size(), values};
    }
    // The body is passed on whole, so that error_text() can find the service's message in it.
    return failure(uint16_t(status), std::move(answer->body));
  }
  // Reached when the rounds run out, also when the last answers were 503 and not 429.
  return failure(429, "throttled");
}

util::Result<Value> post(GraphBackend& g, std::string_view path, const Value& body) {
  auto answer = request(g, http::Method::Post, path, body);
  // Tested through ok() first, since error is empty on success and must not be dereferenced then.
  if (!answer.ok()) return graph_failure(*answer.error);
  return std::move(answer.json);
}

PageWalk::PageWalk(const GraphBackend& g)
    : g_(g), deadline_ms_(g.monotonic_ms() + g.options().walk_deadline.count()) {}

util::Status PageWalk::next(std::string_view url) {
  // Time and page count are checked before the address is recorded, so a refused page leaves no
  // trace in the walk.
  TV_TRY(in_time());
  const GraphOptions& o = g_.options();
  if (pages_ >= o.walk_pages)
    return util::Error("Stopped reading a list after " + std::to_string(o.walk_pages) +
                       " pages: the server kept sending more");
  // A path and the absolute address it stands for are the same page.
  std::string absolute = url.substr(0, 4) == "http" ? std::string(url)
                                                    : std::string(kGraphRoot) + std::string(url);
  // insert() gives false for an address already in the set, which is how a loop of links is
  // noticed before the page is requested again.
  if (!asked_.insert(std::hash<std::string>{}(absolute)).second)
    return util::Error(
        "Stopped reading a list: the server linked back to a page it had already sent");
  ++pages_;
  return {};
}

util::Status PageWalk::in_time() const {
  if (g_.monotonic_ms() < deadline_ms_) return {};
  return util::Error("Stopped reading a list after " +
                     duration_words(g_.options().walk_deadline) +
                     ": the server kept it going");
}

util::Status PageWalk::keep(const GraphAnswer& page) {
  // An estimate of text plus parsed form: a page of 1000 bytes and 50 values counts as 1000 + 50 *
  // 160 = 9000 bytes.
  return keep(page.bytes + page.values * kValueBytes);
}

util::Status PageWalk::keep(size_t bytes) {
  // The sum only grows, restart() included, and reaching the limit exactly still passes.
  kept_ += bytes;
  if (kept_ <= g_.options().walk_memory) return {};
  return util::Error("Stopped reading a list: what the server sent would take more than " +
                     size_words(g_.options().walk_memory) + " of memory");
}

util::Result<std::vector<Value>> get_all_pages(GraphBackend& g, std::string_view path,
                                               const std::vector<std::string>& prefer) {
  // A walk of its own means fresh limits; callers joining several listings under one budget pass
  // theirs to the overload below.
  PageWalk walk(g);
  return get_all_pages(g, walk, path, prefer);
}

util::Result<std::vector<Value>> get_all_pages(GraphBackend& g, PageWalk& walk,
                                               std::string_view path,
                                               const std::vector<std::string>& prefer) {
  std::vector<Value> items;
  std::string current(path);
  while (true) {
    TV_TRY(walk.next(current));
    auto page = request(g, http::Method::Get, current, std::nullopt, prefer);
    // A failure on a later page drops the items gathered so far: the caller gets the full list or
    // an error, never a part.
    if (!page.ok()) return graph_failure(*page.error);
    TV_TRY(walk.keep(page));
    const Value* next = json_member(page.json, "@odata.nextLink");
    const bool last = !next || next->kind != Kind::String;
    // Copied out of the page here, because page and the pointer into it are gone in the next
    // round.
    if (!last) current = next->text;
    Value* value = util::json::find_member(page.json, "value");
    // A page without a "value" array adds nothing, yet its link is still followed.
    if (value && value->kind == Kind::Array)
      for (auto& item : value->items) items.push_back(std::move(item));
    if (last) return items;
  }
}

util::Result<std::vector<BatchAnswer>> batch(GraphBackend& g, const std::vector<Value>& requests) {
  constexpr size_t kChunk = 20;
  std::vector<BatchAnswer> out;
  out.reserve(requests.size());
  for (size_t begin = 0; begin < requests.size(); begin += kChunk) {
    // The last chunk takes what is left: 45 requests go out as 20, 20 and 5. An empty list sends
    // nothing and returns an empty result.
    size_t n = std::min(kChunk, requests.size() - begin);
    std::vector<Value> chunk = batch_request_items(
        std::vector<Value>(requests.begin() + long(begin), requests.begin() + long(begin + n)));
    Value body = util::json::make_object();
    util::json::set_member(body, "requests", util::json::make_array(std::move(chunk)));
    auto answer = request(g, http::Method::Post, "/$batch", body);
    // One failed chunk fails the whole call, although the requests of earlier chunks may already
    // have been carried out.
    if (!answer.ok()) return graph_failure(*answer.error);

    // Matched by id, so a missing or doubled answer never lands on another
    // request; of doubled ids the first counts.
    std::vector<BatchAnswer> answers(n);
    std::vector<bool> filled(n, false);
    for (const auto& r : json_items(answer.json, "responses")) {
      const std::string id_text = json_str(r, "id");
      std::string_view id = id_text;
      // from_chars takes no plus sign, so one is dropped first: "+3" is read as 3.
      if (!id.empty() && id.front() == '+') id.remove_prefix(1);
      size_t index = 0;
      auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), index);
      // The whole id must be a number; "3x" stops short of the end and is skipped.
      if (id.empty() || ec != std::errc() || end != id.data() + id.size()) continue;
      // The index counts within this chunk, from 0 to n - 1, so the bounds check must use n and
      // not the size of requests.
      if (index >= n || filled[index]) continue;
      filled[index] = true;
      auto status = json_int(r, "status");
      // A missing or negative status becomes 0, the value that stands for no answer.
      answers[index].status = status && *status >= 0 ? uint16_t(*status) : 0;
      if (const Value* b = json_member(r, "body")) answers[index].body = *b;
    }
    // Slots nobody filled are appended too, with status 0, which keeps out[i] the answer to
    // requests[i] across chunks.
    for (auto& a : answers) out.push_back(std::move(a));
  }
  return out;
}

std::string mailbox_base(std::string_view kind, std::string_view address) {
  // For "primary" the address isn't used at all; for any other kind it goes through path_segment()
  // to stay a single part of the path.
  if (kind == "primary") return "/me";
  return "/users/" + path_segment(address);
}

}  // namespace graph
