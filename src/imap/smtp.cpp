/*
 * Turns an account's settings into an SMTP transport and that transport into options on a curl
 * handle. smtp_transport fills the struct, configure_smtp applies it to a handle the caller owns,
 * and smtp_sign_in does both ends of one trial: it creates the handle, performs and cleans up.
 * With a stopper set, curl opens and closes its sockets through the two callbacks here, which hold
 * only a raw pointer, so the transport must outlive the handle.
 */
#include "imap/smtp.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "imap/net.hpp"

namespace imap {

namespace {

std::string computer_name() {
  char name[256] = {0};
  // The last byte is kept out of the call, so a name cut to fit still ends in zero.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
  for (const char* p = name; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) return "127.0.0.1";
  }
  return name;
}

// curl's sockets, watched by the transfer's stopper so that stopping it
// ends the transfer at once.
curl_socket_t open_watched(void* stopper, curlsocktype, curl_sockaddr* address) {
  int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  // curl never learns of a refused descriptor, so it has to be closed here.
  if (!static_cast<net::Stopper*>(stopper)->watch(fd)) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int close_watched(void* stopper, curl_socket_t fd) {
  // Forget comes before close: once closed, the number can be reused by another thread's
  // descriptor, which the stopper would then act on.
  static_cast<net::Stopper*>(stopper)->forget(fd);
  return ::close(fd);
}

}  // namespace

void configure_smtp(void* handle, const SmtpTransport& t, char* errbuf,
                    curl_slist** connect_to_list) {
  CURL* curl = static_cast<CURL*>(handle);
  // curl copies string options, so the temporary URL may go; the error buffer is not copied and
  // must last as long as the handle.
  curl_easy_setopt(curl, CURLOPT_URL, t.url().c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));  // never unencrypted
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, t.step_timeout_s);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, t.step_timeout_s);
  http::apply_to_curl(curl, t.trust, connect_to_list);  // added to the system roots
  if (t.loopback) {
    // A bridge on this computer serves its own certificate; it is held to
    // the key its IMAP side showed when the account was added.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!t.pinned_sha256.empty())
      curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, t.pinned_sha256.c_str());
  }
  if (t.stop) {
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_watched);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, t.stop.get());
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, close_watched);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, t.stop.get());
  }
  curl_easy_setopt(curl, CURLOPT_USERNAME, t.username.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, t.password.c_str());
  curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
}

std::string SmtpTransport::url() const {
  // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" with port 1025
  // gives "[::1]:1025".
  std::string h =
      host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
  return std::string(starttls ? "smtp://" : "smtps://") + h + ":" + std::to_string(port) + "/" +
         helo;
}

Result<SmtpTransport> smtp_transport(const settings::Account& account, const std::string& password,
                                     const ConnectOptions& options) {
  SmtpTransport t;
  t.host = account.smtp_host;
  t.port = account.smtp_port;
  t.starttls = account.smtp_security == "starttls";
  t.username = account.username;
  t.password = password;
  t.loopback = net::is_loopback_host(account.smtp_host);
  t.pinned_sha256 = options.pinned_sha256;
  t.trust = options.trust;
  // Whole seconds, rounded down: 2500 ms gives 2, and 500 ms gives 1 rather than 0, which curl
  // takes as its default connect time-out.
  t.step_timeout_s = std::max<long>(1, options.timeouts.write_ms / 1000);
  t.stop = options.stop;
  t.helo = computer_name();
  if (t.host.empty()) return util::Error("No outgoing (SMTP) server is set.");
  return t;
}

util::Status smtp_sign_in(const SmtpTransport& transport) {
  CURL* curl = curl_easy_init();
  if (!curl) return util::connection_error("can't start the SMTP client");
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* connect_to = nullptr;
  configure_smtp(curl, transport, errbuf, &connect_to);
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);  // greeting, TLS and sign-in only
  CURLcode rc = curl_easy_perform(curl);
  // Cleanup closes the connection that CONNECT_ONLY left open, through close_watched if set, and
  // comes before the list the handle still refers to is freed.
  curl_easy_cleanup(curl);
  curl_slist_free_all(connect_to);
  if (rc == CURLE_OK) return {};
  auto error = util::connection_error(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  if (rc == CURLE_OPERATION_TIMEDOUT) error.set_detail({kSmtpDetail, kSmtpTimedOut});
  return error;
}

}  // namespace imap
