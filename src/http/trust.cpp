/*
 * Decides which certificates TLS connections accept and, for tests, which loopback addresses stand
 * in for real hosts. start_up() reads the settings from the environment, checks them and stores
 * them in a process-wide record, from which test_trust() hands out copies. apply_to_curl() puts
 * such a copy on a curl handle, whose context callback then loads the extra CA and calls the
 * observer. The system's roots come from a folder of hashed certificates when one is found, and
 * from OpenSSL's default paths or libcurl's own otherwise. The record and the observer each have
 * their own mutex.
 */
#include "http/trust.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "util/unicode.hpp"

namespace http {

namespace {

std::mutex& record_mutex() {
  static std::mutex m;
  return m;
}

// Built on first use, so it also works when asked for during the set-up of another static object.
// Callers hold record_mutex() while they use the reference.
TestTrust& record() {
  static TestTrust r;
  return r;
}

std::mutex observer_mutex;
ContextObserver& observer() {
  static ContextObserver o;
  return o;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Hosts are kept bare: "[::1]" becomes "::1". with_brackets() puts them back where a port follows.
std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// Only an IPv6 literal has a colon in it; names and IPv4 addresses pass unchanged.
std::string with_brackets(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// One side of an entry: "name:port" or "[v6]:port".
struct HostPort {
  std::string host;
  // From 1 to 65535 once host_and_port() has succeeded.
  uint16_t port = 0;
};

// Splits one side at its port colon. The whole entry is passed along only to be quoted in the
// error.
util::Result<HostPort> host_and_port(std::string_view side, const std::string& entry) {
  auto quoted = "The entry \"" + entry + "\"";
  size_t colon = side.rfind(':');
  // A bare IPv6 literal has colons of its own: the port follows "]".
  if (!side.empty() && side.front() == '[') {
    size_t close = side.find(']');
    if (close == std::string_view::npos)
      return util::Error(quoted + " isn't of the form host:port=address:port.");
    // For "[::1]:8443" the bracket closes at 4 and the colon is at 5; "[::1]" alone, or followed
    // by anything but a colon, counts as having no port.
    colon = close + 1 < side.size() && side[close + 1] == ':' ? close + 1 : std::string_view::npos;
  }
  if (colon == std::string_view::npos || colon + 1 == side.size())
    return util::Error(quoted + " has no port.");
  HostPort out;
  out.host = std::string(without_brackets(side.substr(0, colon)));
  if (out.host.empty()) return util::Error(quoted + " isn't of the form host:port=address:port.");
  std::string_view digits = side.substr(colon + 1);
  unsigned long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return util::Error(quoted + " has a port that isn't a number.");
    value = value * 10 + unsigned(c - '0');
    // Stopping here keeps a long run of digits from overflowing; the value is already out of range
    // for the test below.
    if (value > 65535) break;
  }
  if (value == 0 || value > 65535) return util::Error(quoted + " has a port outside 1 to 65535.");
  out.port = uint16_t(value);
  return out;
}

bool is_loopback_literal(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// libcurl calls this for a new TLS context before the handshake. The extra CA goes in first, so
// the observer sees the context as it will be used; an error code ends the transfer instead of
// going on without the CA.
CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (!add_extra_ca(ctx, *static_cast<const TestTrust*>(user)).ok())
    return CURLE_SSL_CACERT_BADFILE;
  observe_context(ctx);
  return CURLE_OK;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// The first matching entry wins when a host and port are given twice. The pointer leads into
// connect_to, so it holds only while this object lives and its list is unchanged.
const ConnectTo* TestTrust::target(std::string_view host, uint16_t port) const {
  host = without_brackets(host);
  for (const auto& entry : connect_to)
    if (entry.port == port && util::ascii_iequals(entry.host, host)) return &entry;
  return nullptr;
}

// Returns a copy: settings taken earlier don't change when set_test_trust() is called later.
TestTrust test_trust() {
  std::lock_guard lock(record_mutex());
  return record();
}

void set_test_trust(TestTrust trust) {
  std::lock_guard lock(record_mutex());
  record() = std::move(trust);
}

util::Result<std::vector<ConnectTo>> parse_connect_to(std::string_view text) {
  std::vector<ConnectTo> out;
  if (trim_blanks(text).empty()) return out;
  while (true) {
    size_t comma = text.find(',');
    std::string entry(trim_blanks(text.substr(0, comma)));
    const std::string quoted = "The entry \"" + entry + "\"";
    size_t equals = entry.find('=');
    if (entry.empty() || equals == std::string::npos ||
        entry.find('=', equals + 1) != std::string::npos)
      return util::Error(quoted + " isn't of the form host:port=address:port.");
    TV_ASSIGN(HostPort from, host_and_port(std::string_view(entry).substr(0, equals), entry));
    TV_ASSIGN(HostPort to, host_and_port(std::string_view(entry).substr(equals + 1), entry));
    // Keeps a redirect on this machine, so the setting can't send traffic to another host.
    if (!is_loopback_literal(to.host))
      return util::Error(quoted + " points to " + to.host +
                         ", which isn't a loopback address (127.0.0.0/8 or [::1]).");
    out.push_back(ConnectTo{from.host, from.port, to.host, to.port});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

util::Status check_ca_file(const std::string& path) {
  // Cleared so that an old errno isn't reported as the reason.
  errno = 0;
  BIO* bio = BIO_new_file(path.c_str(), "r");
  if (!bio) {
    std::string reason = errno ? std::strerror(errno) : "unreadable";
    ERR_clear_error();
    return util::Error("Couldn't read \"" + path + "\" (" + reason + ").");
  }
  int certificates = 0;
  // Reading past the last certificate returns null and leaves an error in OpenSSL's queue, which
  // is cleared below so that a later TLS call on this thread doesn't take it for its own.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_free(cert);
    ++certificates;
  }
  BIO_free(bio);
  ERR_clear_error();
  if (certificates == 0) return util::Error("\"" + path + "\" holds no PEM certificate.");
  return {};
}

// Unset and empty variables mean the same: no extra CA, no redirects.
util::Result<TestTrust> trust_from_environment() {
  TestTrust trust;
  trust.extra_ca_file = environment("TAMSIVANE_TEST_CA");
  if (!trust.extra_ca_file.empty())
    TV_TRY(check_ca_file(trust.extra_ca_file).context("TAMSIVANE_TEST_CA isn't usable"));
  auto entries = parse_connect_to(environment("TAMSIVANE_TEST_CONNECT_TO"));
  if (!entries.ok())
    return std::move(entries).error().context("TAMSIVANE_TEST_CONNECT_TO isn't usable");
  trust.connect_to = std::move(*entries);
  return trust;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

util::Status start_up(const std::function<void(std::string_view)>& log) {
  global_init();
  TV_ASSIGN(TestTrust trust, trust_from_environment());
  std::string named;
  for (const char* name : {"TAMSIVANE_TEST_CA", "TAMSIVANE_TEST_CONNECT_TO"}) {
    if (environment(name).empty()) continue;
    named += named.empty() ? name : std::string(" and ") + name;
  }
  // Names the variables in force and leaves their values out.
  if (!named.empty() && log)
    log("Test trust settings are in force (" + named + "); certificates are still verified");
  // Stored last, after the checks, so settings that fail them never take effect.
  set_test_trust(std::move(trust));
  return {};
}

// Returns the folder to use in place of a bundle, or an empty string when it can't stand in for
// one: the user named another bundle, or the folder has no hashed name in it.
std::string roots_dir_from(const std::string& cert_file, const std::string& cert_dir,
                           const std::string& default_file) {
  // A bundle of the user's own is used as named; the system's own bundle
  // named again (as some set-ups do) is what the folder holds.
  if (!cert_file.empty()) {
    // canonical() follows symbolic links, so two paths to the same bundle compare equal. A path
    // that can't be resolved counts as the user's own.
    std::error_code a, b;
    const auto named = std::filesystem::canonical(cert_file, a);
    if (a || named != std::filesystem::canonical(default_file, b) || b) return {};
  }
  // The setting may list several folders separated by colons; only the first is looked at.
  const std::string d = cert_dir.substr(0, cert_dir.find(':'));
  // A hashed name: eight hex digits, a dot, a digit ("9d04f354.0").
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(d, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The first character that isn't a hex digit must be at 8, which makes the eight before it
    // hex. One such file is enough.
    if (name.size() == 10 && name.find_first_not_of("0123456789abcdef") == 8 && name[8] == '.' &&
        name[9] >= '0' && name[9] <= '9')
      return d;
  }
  return {};
}

const std::string& system_roots_dir() {
  // Worked out once; changes to the environment after the first call have no effect.
  static const std::string dir = [] {
    std::string d = environment(X509_get_default_cert_dir_env());
    return roots_dir_from(environment(X509_get_default_cert_file_env()),
                          d.empty() ? X509_get_default_cert_dir() : d,
                          X509_get_default_cert_file());
  }();
  return dir;
}

void add_system_roots(X509_STORE* store) {
  const std::string& dir = system_roots_dir();
  // Without a usable folder the store gets OpenSSL's default file and folder instead.
  if (dir.empty() || X509_STORE_load_path(store, dir.c_str()) != 1)
    X509_STORE_set_default_paths(store);
  ERR_clear_error();
}

// Both pointers outlive the call: the handle keeps the address of trust and the list, so the
// caller keeps both until the transfer is over and frees the list afterwards.
void apply_to_curl(void* handle, const TestTrust& trust, curl_slist** connect_to_list) {
  CURL* curl = static_cast<CURL*>(handle);
  // The hashed folder alone: libcurl would otherwise parse its whole bundle
  // for each new TLS context.
  if (const std::string& dir = system_roots_dir(); !dir.empty()) {
    // libcurl may have a bundle built in as its default; null takes it away so that only the
    // folder counts.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, dir.c_str());
  }
  // Always set, so that every context passes the observer; without an extra
  // CA it adds nothing.
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust);
  // A cached store would be shared with transfers made without the extra CA.
  if (!trust.extra_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  for (const auto& e : trust.connect_to) {
    // libcurl's form is host:port:address:port, for example "example.org:443:[::1]:8443"; the
    // brackets keep the colons of an IPv6 address apart from the separators.
    std::string line = with_brackets(e.host) + ":" + std::to_string(e.port) + ":" +
                       with_brackets(e.address) + ":" + std::to_string(e.target_port);
    // A failed append returns null and leaves the old list as it was, so the pointer is replaced
    // only on success.
    if (curl_slist* next = curl_slist_append(*connect_to_list, line.c_str()))
      *connect_to_list = next;
  }
  if (*connect_to_list) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, *connect_to_list);
}

// Adds to the roots already in the context's store and replaces none of them.
util::Status add_extra_ca(SSL_CTX* ctx, const TestTrust& trust) {
  if (trust.extra_ca_file.empty()) return {};
  if (X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), trust.extra_ca_file.c_str()) != 1) {
    ERR_clear_error();
    return util::Error("Couldn't read the test certificate authority \"" + trust.extra_ca_file +
                       "\"");
  }
  return {};
}

void set_context_observer(ContextObserver o) {
  std::lock_guard lock(observer_mutex);
  observer() = std::move(o);
}

// Works on a copy so that the observer runs without the lock; it may then call
// set_context_observer() itself without a deadlock.
void observe_context(SSL_CTX* ctx) {
  ContextObserver o;
  {
    std::lock_guard lock(observer_mutex);
    o = observer();
  }
  if (o) o(ctx);
}

}  // namespace http
