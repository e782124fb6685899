// The Vintrelay browser sign-in: an authorization code with PKCE, handed back
// to a loopback port. The browser may also be a stray page or another program
// knocking on that port, so only "/vintrelay" with our own state, byte for
// byte, counts; everything else gets a 404 and the wait goes on.
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "graph/address.hpp"
#include "graph_client/sign_in.hpp"
#include "model/digest.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

constexpr std::string_view kIncomplete = "The server's answer was incomplete. Try again.";
constexpr size_t kDeviceNameChars = 60;

std::string system_host_name() {
  // The buffer is zeroed and gethostname is told it is one byte shorter, so the text ends in a
  // zero even when the name is cut off.
  char name[HOST_NAME_MAX + 1] = {};
  // An empty name isn't reported as a failure, since device_name replaces it with "This computer".
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return util::repair_utf8(name);
}

bool ends_with(std::string_view text, std::string_view end) {
  // The size test has to come first: with a shorter text the subtraction would wrap around.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string json_text(const util::json::Value& v, std::string_view name) {
  return util::json::json_str(v, name).value_or("");
}

// Content-Length counts bytes, not characters, which matters for a page with UTF-8 text. An empty
// page gives a valid answer with length 0.
std::string loopback_answer(std::string_view status, std::string_view page) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
}

// Trades the code from the browser for the account's connection data. When the server refuses, its
// own message is preferred and the fixed text stands in for a missing one.
Result<VintrelayConnection> exchange_code(const std::string& base, const std::string& code,
                                          const std::string& verifier) {
  http::ClientOptions options;
  options.user_agent = std::string(kUserAgent);
  TV_ASSIGN(auto client, http::Client::create(std::move(options)));
  http::Request request;
  request.method = http::Method::Post;
  request.url = base + "/mail/api/connect/token";
  util::json::Writer body;
  // The verifier leaves this program here for the first time. The browser saw only its hash, so a
  // code caught on the way is of no use without this value.
  body.begin_object().field("code", code).field("code_verifier", verifier).end_object();
  request.body = body.take();
  request.content_type = "application/json";
  request.timeout = kTokenTimeout;
  auto response = client->send(request);
  if (!response.ok())
    return util::connection_error("Couldn't reach the Vintrelay server: " +
                                  response.error().message());
  // Stays a default Value when the body isn't JSON. With a 2xx status parse_connection then finds
  // its members missing and reports an incomplete answer.
  util::json::Value answer;
  if (auto parsed = util::json::parse(response->body); parsed.ok()) answer = std::move(*parsed);
  if (response->status < 200 || response->status > 299) {
    if (auto message = util::json::json_str(answer, "message")) return util::Error(*message);
    return util::Error("The server didn't complete the sign-in. Try again.");
  }
  return parse_connection(answer);
}

}  // namespace

// Encodes the 32 raw bytes of the digest, not their hexadecimal text, as the S256 method named in
// sign_in_address requires.
std::string code_challenge(std::string_view verifier) {
  auto digest = model::sha256(verifier);
  return graph::base64url(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Strips local network endings so that the server shows a short name: "desk.lan.local" loses
// ".local" first, then ".lan", and becomes "desk". The views point into host_name until the result
// is copied.
std::string device_name(std::string_view host_name) {
  std::string_view name = util::trim_white_space(host_name);
  while (ends_with(name, ".local")) name.remove_suffix(6);
  while (ends_with(name, ".lan")) name.remove_suffix(4);
  // Cut by characters rather than bytes, so that a long name doesn't end in half a UTF-8 sequence.
  std::string out(util::first_chars(name, kDeviceNameChars));
  return out.empty() ? "This computer" : out;
}

// Only the redirect and the device name are escaped. The state and the challenge go in as they are
// and must consist of URL-safe characters, as base64url text does.
std::string sign_in_address(std::string_view base, std::string_view redirect,
                            std::string_view state, std::string_view challenge,
                            std::string_view device) {
  return std::string(base) + "/mail/connect?redirect_uri=" + graph::url_encode(redirect) +
         "&state=" + std::string(state) + "&code_challenge=" + std::string(challenge) +
         "&code_challenge_method=S256&app=Tamsivane&device=" + graph::url_encode(device);
}

std::string sign_in_page(std::string_view title, std::string_view text) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tamsivane</title><style>\n"
      "body{margin:0;height:100vh;display:grid;place-items:center;background:#0d0d11;"
      "color:#e4e6ee;font:16px -apple-system,Segoe UI,sans-serif}\n"
      ".c{text-align:center;padding:40px 48px;border:1px solid #24242e;border-radius:16px;"
      "background:#15151c}\n"
      ".m{width:56px;height:56px;border-radius:14px;margin:0 auto 18px;"
      "background:linear-gradient(135deg,#8b5cf6,#22d3ee)}\n"
      "h1{font-size:20px;margin:0 0 8px}p{color:#8b8fa0;margin:0}</style></head>\n"
      "<body><div class=\"c\"><div class=\"m\"></div><h1>{TITLE}</h1><p>{TEXT}</p></div>"
      "</body></html>";
  // Plain replacement: both values are our own fixed texts.
  page.replace(page.find("{TITLE}"), 7, title);
  // The counts 7 and 6 are the lengths of the two markers with their braces. Renaming a marker
  // means changing its count too, and a marker missing from the page would make replace throw.
  page.replace(page.find("{TEXT}"), 6, text);
  return page;
}

void write_loopback_answer(http::LoopbackConnection& connection, std::string_view page) {
  connection.write(loopback_answer("200 OK", page));
}

// Gathers the members first and judges them together at the end, so a missing one needs no
// handling of its own. The port is optional: without it, c.port keeps its default.
Result<VintrelayConnection> parse_connection(const util::json::Value& answer) {
  using util::json::json_member;
  VintrelayConnection c;
  c.email = util::to_lower(json_text(answer, "email"));
  c.name = json_text(answer, "name");
  c.password = json_text(answer, "password");
  const util::json::Value* imap = json_member(answer, "imap");
  util::json::Value none;
  // Points at an empty Value when there is no "imap" object. The lookups below then give empty
  // texts, and the final check turns the answer down.
  if (imap == nullptr) imap = &none;
  c.host = json_text(*imap, "host");
  c.user = json_text(*imap, "user");
  if (const auto* port = json_member(*imap, "port")) {
    // A port past 16 bits would connect somewhere else once cut down.
    if (port->kind == util::json::Kind::Unsigned ||
        (port->kind == util::json::Kind::Int && port->integer > 65535))
      return util::Error(std::string(kIncomplete));
    // Sets the port for 0 to 65535, so 993 is taken over; 70000 has already returned an error
    // above.
    if (port->kind == util::json::Kind::Int && port->integer >= 0) c.port = uint16_t(port->integer);
  }
  const util::json::Value* ews = json_member(answer, "ews");
  c.url = ews ? json_text(*ews, "url") : "";
  bool complete = c.email.find('@') != std::string::npos && !c.password.empty() &&
                  !c.host.empty() && ends_with(c.user, "!" + c.email) &&
                  (c.url.rfind("https://", 0) == 0 || vnr_base_override());
  if (!complete) return util::Error(std::string(kIncomplete));
  return c;
}

// Blocks until the browser comes back, the wait runs out or stop is set. The listener has to be
// open before the address is built, because its port is part of the redirect.
Result<VintrelayConnection> vintrelay_browser_sign_in(
    const VintrelayServerOptions& server, const std::function<void(const std::string&)>& open,
    const std::atomic<bool>& stop, const SignInOptions& options) {
  auto listener = http::LoopbackListener::open(options.loopback);
  if (!listener.ok())
    return util::Error("Couldn't open a local port for sign-in: " + listener.error().message());
  const std::string redirect =
      "http://127.0.0.1:" + std::to_string(listener->port()) + "/vintrelay";
  // Two separate secrets: the verifier stays in this process until the code is exchanged, while
  // the state travels through the browser and marks the request that belongs to this sign-in.
  TV_ASSIGN(std::string verifier, graph::random_token(48));
  TV_ASSIGN(std::string state, graph::random_token(16));
  std::string device = device_name(options.host_name ? options.host_name() : system_host_name());
  open(sign_in_address(server.base, redirect, state, code_challenge(verifier), device));

  // Taken from the steady clock, so setting the system time neither shortens nor lengthens the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  bool cancelled = false;
  // Runs while the listener waits. It also notes whether stop was the reason, since next() returns
  // no connection for a cancel and a timeout alike, and the two need different messages.
  auto should_stop = [&] {
    cancelled = stop.load();
    return cancelled || std::chrono::steady_clock::now() > deadline;
  };
  for (;;) {
    TV_ASSIGN(auto connection, listener->next(should_stop));
    if (!connection) {
      if (cancelled) return util::Error("Sign-in cancelled.");
      return util::Error("Sign-in timed out. Try again.");
    }
    auto line = connection->read_first_line();
    // "GET /vintrelay?code=a&state=b HTTP/1.1" gives the target as the second word. A line with
    // fewer than two words falls back to "/" and so ends in the 404.
    auto w = util::split_trimmed(line.text, " \t\r\n");
    std::string target = w.size() >= 2 ? w[1] : "/";
    size_t q = target.find('?');
    // Without a "?" q is npos, and substr then takes the whole target as the path.
    std::string path = target.substr(0, q);
    std::map<std::string, std::string> query;
    if (q != std::string::npos) graph::parse_query_pairs(target.substr(q + 1), query);
    auto state_given = query.find("state");
    if (path == "/vintrelay" && !query.empty() && state_given != query.end() &&
        state_given->second == state) {
      // Looked at before the code, so a request carrying both counts as cancelled.
      if (query.count("error")) {
        write_loopback_answer(*connection, sign_in_page("Nothing was connected",
                                                        "You can close this tab and return to "
                                                        "Tamsivane."));
        connection->close();
        return util::Error("Sign-in was cancelled in the browser.");
      }
      if (auto code = query.find("code"); code != query.end()) {
        // The browser gets its page and the connection is closed before the exchange, which may
        // take as long as kTokenTimeout. How the exchange ends is told only to the caller.
        write_loopback_answer(*connection,
                              sign_in_page("You're signed in",
                                           "You can close this tab. Tamsivane is loading your "
                                           "mail."));
        connection->close();
        return exchange_code(server.base, code->second, verifier);
      }
    }
    // Also reached by a request with the right state but neither an error nor a code; it doesn't
    // end the sign-in.
    connection->write(loopback_answer("404 Not Found", ""));
    connection->close();
  }
}

}  // namespace ews
