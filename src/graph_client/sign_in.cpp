#include "graph_client/sign_in.hpp"

#include <sys/random.h>

#include <cerrno>
#include <map>

#include "graph/address.hpp"
#include "http/loopback.hpp"
#include "util/base64.hpp"
#include "util/sha256.hpp"

namespace graph {

namespace {

using util::json::Kind;

uint64_t non_negative(const Value& v, std::string_view name, uint64_t fallback) {
  const Value* m = json_member(v, name);
  if (m && m->kind == Kind::Int && m->integer >= 0) return uint64_t(m->integer);
  if (m && m->kind == Kind::Unsigned) return m->unsigned_;
  return fallback;
}

util::Error refused(std::string text) { return util::connection_error(std::move(text)); }

const std::string_view kPageTemplate =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tamsivane</title><style>\n"
    "body{margin:0;height:100vh;display:grid;place-items:center;background:#0d0d11;color:#e4e6ee;"
    "font:16px -apple-system,Segoe UI,sans-serif}\n"
    ".c{text-align:center;padding:40px 48px;border:1px solid #24242e;border-radius:16px;"
    "background:#15151c}\n"
    ".m{width:56px;height:56px;border-radius:14px;margin:0 auto 18px;background:linear-gradient("
    "135deg,#8b5cf6,#22d3ee)}\n"
    "h1{font-size:20px;margin:0 0 8px}p{color:#8b8fa0;margin:0}</style></head>\n"
    "<body><div class=\"c\"><div "
    "class=\"m\"></div><h1>{TITLE}</h1><p>{TEXT}</p></div></body></html>";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (c == '+' || c == '/')
      return std::nullopt;
  }
  while (s.size() % 4) s += '=';
  return util::base64_decode(s);
}

}  // namespace

// --- device code --------------------------------------------------------------

util::Result<DeviceCode> start_device_code(GraphBackend& g) {
  auto answer =
      post_form(g, "/devicecode", form({{"client_id", g.client_id()}, {"scope", SIGN_IN_SCOPES}}));
  if (!answer.ok()) return std::move(answer).error();
  const Value* description = json_member(*answer, "error_description");
  if (description && description->kind == Kind::String) return refused(description->text);
  DeviceCode code;
  code.user_code = json_str(*answer, "user_code");
  code.verification_uri = json_str(*answer, "verification_uri");
  code.message = json_str(*answer, "message");
  code.device_code = json_str(*answer, "device_code");
  code.interval = non_negative(*answer, "interval", 5);
  code.expires_in = non_negative(*answer, "expires_in", 900);
  return code;
}

util::Status poll_device_code(GraphBackend& g, const DeviceCode& code) {
  const int64_t deadline =
      g.monotonic_ms() + int64_t(std::min<uint64_t>(code.expires_in, 1u << 30)) * 1000;
  int64_t wait = std::max<int64_t>(int64_t(std::min<uint64_t>(code.interval, 1u << 30)),
                                   g.options().shortest_poll.count());
  while (true) {
    if (g.monotonic_ms() >= deadline) return refused("Sign-in code expired");
    g.sleep(std::chrono::seconds(wait));
    auto answer = post_form(g, "/token",
                            form({{"client_id", g.client_id()},
                                  {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                  {"device_code", code.device_code}}));
    if (!answer.ok()) return std::move(answer).error();
    const Value* error = json_member(*answer, "error");
    if (!error || error->kind != Kind::String) return save_tokens(g, *answer);
    if (error->text == "slow_down") {
      wait += g.options().slow_down_step.count();
      continue;
    }
    if (error->text == "authorization_pending") continue;
    return refused(json_str(*answer, "error_description"));
  }
}

// --- browser ------------------------------------------------------------------

util::Status sign_in_with_browser(GraphBackend& g,
                                  const std::function<void(const std::string&)>& opener,
                                  bool consent, const std::optional<std::string>& login_hint,
                                  std::atomic<uint64_t>& generation) {
  const uint64_t mine = ++generation;
  http::LoopbackOptions listen_options;
  listen_options.poll_interval = g.options().accept_poll;
  listen_options.read_timeout = g.options().first_line_timeout;
  auto listener = http::LoopbackListener::open(listen_options);
  if (!listener.ok()) return std::move(listener).error().context("open local sign-in port");

  const std::string redirect = "http://localhost:" + std::to_string(listener->port());
  auto verifier = random_token(48);
  if (!verifier.ok()) return std::move(verifier).error();
  auto digest = util::sha256(*verifier);
  const std::string challenge =
      base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  auto state = random_token(16);
  if (!state.ok()) return std::move(state).error();

  std::string address =
      g.sign_in_base() + "/authorize?client_id=" + g.client_id() +
      "&response_type=code&response_mode=query&redirect_uri=" + url_encode(redirect) +
      "&scope=" + url_encode(SIGN_IN_SCOPES) + "&code_challenge=" + challenge +
      "&code_challenge_method=S256&state=" + *state +
      "&prompt=" + (consent ? "consent" : "select_account");
  if (login_hint && !login_hint->empty()) address += "&login_hint=" + url_encode(*login_hint);
  opener(address);

  const int64_t deadline = g.monotonic_ms() + g.options().browser_deadline.count();
  std::optional<util::Error> stopped;
  auto stop = [&] {
    if (generation.load() != mine) {
      stopped = util::Error(std::string(kSignInCancelled));
    } else if (g.monotonic_ms() >= deadline) {
      stopped = refused("Sign-in timed out. Try again.");
    }
    return stopped.has_value();
  };

  std::optional<std::string> code;
  while (!code) {
    auto next = listener->next(stop);
    if (!next.ok()) return std::move(next).error();
    if (!*next) return *stopped;
    http::LoopbackConnection connection = std::move(**next);
    auto line = connection.read_first_line();
    if (line.failure) return *line.failure;

    // The target is the line's second word; only its query matters.
    std::string_view text = line.text;
    size_t word = text.find_first_of(" \t");
    std::string_view target = "/";
    if (word != std::string_view::npos) {
      size_t start = text.find_first_not_of(" \t\r\n", word);
      if (start != std::string_view::npos) {
        size_t end = text.find_first_of(" \t\r\n", start);
        target = text.substr(start, end == std::string_view::npos ? end : end - start);
      }
    }
    size_t question = target.find('?');
    std::map<std::string, std::string> query;
    if (question != std::string_view::npos) parse_query_pairs(target.substr(question + 1), query);

    bool has_error = query.count("error") > 0;
    if (!has_error && !query.count("code")) {
      connection.write(kNotFoundResponse);
      continue;
    }
    // Believed only with this sign-in's state, or any local program could
    // end the sign-in with words of its own.
    auto given_state = query.find("state");
    if (given_state == query.end() || given_state->second != *state) {
      connection.write(http_ok_response(sign_in_result_page(
          "Sign-in failed",
          "The response didn't match this sign-in. Please try again from Tamsivane.")));
      return refused("state mismatch in sign-in response");
    }
    if (has_error) {
      connection.write(http_ok_response(sign_in_result_page(
          "Sign-in didn't finish", "You can close this tab and return to Tamsivane.")));
      return refused(query["error"] + ": " + query["error_description"]);
    }
    connection.write(http_ok_response(sign_in_result_page(
        "You're signed in", "You can close this tab. Tamsivane is loading your mail.")));
    code = query["code"];
  }

  auto answer = post_form(g, "/token",
                          form({{"client_id", g.client_id()},
                                {"grant_type", "authorization_code"},
                                {"code", *code},
                                {"redirect_uri", redirect},
                                {"code_verifier", *verifier},
                                {"scope", SIGN_IN_SCOPES}}));
  if (!answer.ok()) return std::move(answer).error();
  if (json_has(*answer, "error")) return refused(json_str(*answer, "error_description"));
  return save_tokens(g, *answer);
}

// --- consent, ID token, helpers -------------------------------------------------

std::string admin_consent_url(const GraphBackend& g) {
  std::string graph_origin(kGraphRoot.substr(0, kGraphRoot.rfind('/')));
  return std::string(kLoginOrigin) + "/" + path_segment(g.tenant()) +
         "/v2.0/adminconsent?client_id=" + g.client_id() +
         "&scope=" + url_encode(graph_origin + "/.default") +
         "&redirect_uri=" + url_encode("http://localhost");
}

bool needs_admin_consent(std::string_view text) {
  for (std::string_view sign : {"AADSTS65001", "AADSTS90094", "AADSTS90008", "AADSTS65004",
                                "admin approval", "consent_required", "needs permission"})
    if (text.find(sign) != std::string_view::npos) return true;
  return false;
}

int64_t jwt_expiry(std::string_view jwt) {
  size_t first = jwt.find('.');
  if (first == std::string_view::npos) return 0;
  std::string_view payload = jwt.substr(first + 1);
  payload = payload.substr(0, payload.find('.'));
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  auto bytes = base64url_decode(payload);
  if (!bytes) return 0;
  auto parsed = util::json::parse(*bytes);
  if (!parsed.ok()) return 0;
  return json_int(*parsed, "exp").value_or(0);
}

util::Result<std::string> GraphBackend::id_token() {
  auto t = tokens();
  if (!t) return util::connection_error("Not signed in");
  if (!t->id_token.empty() && jwt_expiry(t->id_token) > now() + options_.id_token_margin.count())
    return t->id_token;
  TV_TRY(renew_tokens(*this));
  t = tokens();
  if (!t || t->id_token.empty()) return util::Error("Microsoft didn't return an ID token");
  return t->id_token;
}

std::string base64url(std::string_view bytes) {
  std::string s = util::base64_encode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return s;
}

util::Result<std::string> random_token(size_t n) {
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return util::Error("The system's random source failed; the sign-in can't go on.");
    }
    got += size_t(r);
  }
  return base64url(bytes);
}

std::string sign_in_result_page(std::string_view title, std::string_view text) {
  std::string page(kPageTemplate);
  replace_all(page, "{TITLE}", title);
  replace_all(page, "{TEXT}", text);
  return page;
}

std::string http_ok_response(std::string_view page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
}

}  // namespace graph
