/*
 * Opens a signed-in IMAP session and turns what goes wrong on the way into sentences a user can
 * read. connect() runs in a fixed order: resolve, open the stream, secure it, read the greeting,
 * sign in, then ask what the server can do. For STARTTLS the greeting and the upgrade pass in
 * plain text first; otherwise TLS starts at once and the greeting comes through it.
 * is_connection_dropped() stands apart from that path and judges an error by its words alone.
 */
#include "imap/session.hpp"

#include <algorithm>

namespace imap {

using util::Error;

namespace {

// The indexes close in from both ends and b stops at a, so blank or empty input gives an empty
// string. For "  ab\r\n", a stops at 2 and b at 4, leaving "ab".
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return std::string(s.substr(a, b - a));
}

// Even a refused LOGIN gets this kind, not only network trouble.
Error conn(std::string sentence) { return util::connection_error(std::move(sentence)); }

// The plain-text part of STARTTLS. Ends with the tagged OK read and nothing
// read past it kept.
util::Status negotiate_starttls(Client& client) {
  auto greeting = client.read_line();
  if (!greeting.ok()) return std::move(greeting).error();
  // A "* PREAUTH" greeting is turned away here, though the TLS branch of connect() takes it: IMAP
  // allows STARTTLS only before the session is authenticated.
  if (greeting->size() < 4 || greeting->compare(0, 4, "* OK") != 0)
    return conn("Unexpected server greeting: " + trim(*greeting));
  TV_TRY(client.send_raw("a0 STARTTLS\r\n"));
  // Ends only on a line tagged a0 or a failed read. "* ..." lines are passed over, while "a0 NO
  // ..." and "a0 BAD ..." both count as a refusal.
  for (;;) {
    auto line = client.read_line();
    if (!line.ok()) {
      if (line.error().cause() == "unexpected eof")
        return conn("The server closed the connection during STARTTLS");
      return std::move(line).error();
    }
    if (line->size() < 3 || line->compare(0, 3, "a0 ") != 0) continue;  // untagged data
    if (line->compare(0, 5, "a0 OK") != 0)
      return conn("The server refused STARTTLS: " + trim(*line));
    // Anything the server sent after its OK came in the clear and could be
    // an attacker's: it must never be read as if it came through TLS.
    client.discard_buffered();
    return {};
  }
}

}  // namespace

// The provider must match exactly; an unknown or empty one gets the general sentence. connect()
// puts a reason in brackets after it, so it has to read well as the start of a longer message.
std::string sign_in_sentence(std::string_view provider) {
  if (provider == "zoho")
    return "Zoho didn't accept the sign-in. If you use two-factor sign-in, create an app-specific "
           "password, "
           "and check the data centre region and account type.";
  if (provider == "gmail")
    return "Gmail didn't accept that password. Use an app password (Google Account \u25B8 Security "
           "\u25B8 App "
           "passwords), not your Google password.";
  if (provider == "proton")
    return "Proton Mail Bridge didn't accept that password. Use the password Bridge shows for this "
           "address "
           "(not your Proton password).";
  if (provider == "vintrelay") return "Vintrelay didn't accept that email address or password.";
  return "The server didn't accept the user name or password.";
}

// Searches the whole chain, since the telling words may sit in a cause below the outer message.
// The newline between entries keeps a phrase from matching across two of them.
bool is_connection_dropped(const util::Error& error) {
  std::string text;
  for (const auto& s : error.chain()) {
    text += s;
    text += '\n';
  }
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Compared with lowered text, so a phrase holding a capital letter would never match.
  static const char* const kPhrases[] = {"broken pipe",
                                         "connection reset",
                                         "connection lost",
                                         "connection aborted",
                                         "timed out",
                                         "unexpected eof",
                                         "eof",
                                         "bye",
                                         "io error",
                                         "close_notify"};
  return std::any_of(std::begin(kPhrases), std::end(kPhrases),
                     [&text](const char* p) { return text.find(p) != std::string::npos; });
}

Result<ImapSession> connect(const ServerParams& server, const std::string& password,
                            const ConnectOptions& options) {
  // Judged by the configured host, not by a connect-to address: mapping a remote name to this
  // computer doesn't switch on the loopback handling in TLS.
  const bool loopback = net::is_loopback_host(server.host);
  // A connect-to entry changes where the connection goes, never the name
  // that TLS sends and checks.
  const http::ConnectTo* mapped = options.trust.target(server.host, server.port);
  auto addresses = mapped ? net::resolve(mapped->address, mapped->target_port)
                          : net::resolve(server.host, server.port);
  if (!addresses.ok())
    return conn(addresses.error().message()).context("Can't find " + server.host);

  auto stream = net::Stream::connect(*addresses, options.timeouts, options.stop);
  if (!stream.ok()) {
    std::string where = server.host + ":" + std::to_string(server.port);
    const std::string& reason = stream.error().message();
    if (server.provider == "proton" && loopback)
      return conn("Can't reach Proton Mail Bridge on " + where +
                  ". Make sure Bridge is running and signed in (" + reason + ").");
    return conn("Can't connect to " + where + " (" + reason + ")");
  }

  ImapSession session;
  session.client = Client(std::move(*stream));
  Client& client = session.client;
  // Both are set before the first read, so they're in place when the greeting arrives.
  client.set_transcript(options.transcript);
  client.set_limits(options.answers);
  const bool starttls = server.security == "starttls";

  net::TlsOptions tls;
  tls.host = server.host;
  tls.port = server.port;
  tls.loopback = loopback;
  tls.pinned_sha256 = options.pinned_sha256;
  tls.extra_ca_file = options.trust.extra_ca_file;

  const std::string sentence = sign_in_sentence(server.provider);
  if (starttls) {
    TV_TRY(negotiate_starttls(client));
    // The handwritten "a0" used up number 0, so the client's own tags go on from 1.
    client.set_next_tag(1);
    // The handshake after STARTTLS belongs to the sign-in step.
    auto secured = client.stream().start_tls(tls);
    if (!secured.ok()) {
      // Passed on as it is; behind the sign-in sentence it would look like a wrong password.
      if (secured.error().message().find("different certificate") != std::string::npos)
        return conn(secured.error().message());
      return conn(sentence + " (TLS connection to " + server.host +
                  " failed: " + secured.error().message() + ")");
    }
  } else {
    auto secured = client.stream().start_tls(tls);
    // Collects a failed handshake and a bad greeting in one status, so both are reported the same
    // way below.
    util::Status greeted = secured;
    if (greeted.ok()) {
      // Only this branch reads a greeting after the handshake. A server sends none after STARTTLS,
      // so waiting for one there would stall.
      auto greeting = client.read_response();
      if (!greeting.ok())
        greeted = std::move(greeting).error();
      else if (greeting->keyword != "OK" && greeting->keyword != "PREAUTH")
        greeted = Error("greeting " + greeting->keyword + " " + greeting->text);
    }
    if (!greeted.ok()) {
      if (greeted.error().message().find("different certificate") != std::string::npos)
        return conn(greeted.error().message());
      return conn("TLS connection to " + server.host + " failed: " + greeted.error().message());
    }
  }
  session.accepted_certificate = client.stream().accepted_unverified();

  // Sign in. The server's answer is kept as the reason; the password never is.
  auto quoted_user = quote(server.username);
  auto quoted_password = quote(password);
  if (!quoted_user.ok() || !quoted_password.ok())
    return conn(sentence + " (the user name or password holds a line break)");
  auto login = client.command("LOGIN " + *quoted_user + " " + *quoted_password);
  if (!login.ok()) return conn(sentence + " (" + login.error().message() + ")");

  // Asked after LOGIN because a server may offer more once the user is known. A failure here fails
  // the whole connect.
  auto caps = client.command("CAPABILITY");
  if (!caps.ok()) return conn(caps.error().message());
  auto words = capabilities(*caps);
  auto has = [&words](std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  session.condstore = has("CONDSTORE");
  session.has_move = has("MOVE");
  session.uidplus = has("UIDPLUS");
  session.unselect = has("UNSELECT");
  // ENABLE is an extension of its own, so it's sent only where offered. `condstore` rests on the
  // advertised word and stays true when this command isn't sent or fails.
  if (session.condstore && has("ENABLE")) {
    auto enabled = client.command("ENABLE CONDSTORE");
    (void)enabled;  // its outcome changes nothing
  }
  // Signed in, but with no folder selected yet.
  return session;
}

}  // namespace imap
