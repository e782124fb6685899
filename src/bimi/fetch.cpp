/*
 * Builds the HTTPS client, turns HTTP statuses into errors and downloads files under a size cap.
 * fetch_capped uses the other two functions, which the DNS lookups share.
 */
#include "bimi/fetch.hpp"

#include <chrono>

namespace bimi {

util::Result<std::unique_ptr<http::Client>> make_client() {
  http::ClientOptions options;
  options.user_agent = kUserAgent;
  options.protocols = "https";
  return http::Client::create(std::move(options));
}

util::Error status_error(long status) {
  util::Error e(std::to_string(status) + " " + std::string(http::reason_phrase(status)));
  if (status == 401 || status == 408 || status == 429 || status >= 500)
    e.set_kind(util::ErrorKind::Connection);
  else if (status >= 400)
    e.set_kind(util::ErrorKind::Refused);
  return e;
}

util::Result<std::string> fetch_capped(std::string_view address, size_t cap) {
  if (address.substr(0, 8) != "https://") return util::Error("not an https URL");
  TV_ASSIGN(auto client, make_client());
  http::Request req;
  req.url = std::string(address);
  req.timeout = std::chrono::seconds(10);
  req.body_limit = cap;
  auto resp = client->send(req);
  if (!resp.ok()) {
    // An exceeded limit is recognised by its message text, so the cap compared here must be the
    // one given in body_limit. Other transport errors pass through with their own message and
    // kind.
    if (resp.error().message() == http::over_limit_message(cap)) return util::Error("too large");
    return std::move(resp).error();
  }
  if (resp->status < 200 || resp->status > 299) return status_error(resp->status);
  return std::move(resp->body);
}

}  // namespace bimi
