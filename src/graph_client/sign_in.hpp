// Signing a Microsoft 365 account in: the device-code grant (a code typed on
// another device) and the authorization-code grant with PKCE answered on a
// loopback port in the user's browser. Both end in save_tokens().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "graph_client/client.hpp"

namespace graph {

struct DeviceCode {
  std::string user_code;
  std::string verification_uri;
  std::string message;
  std::string device_code;
  uint64_t interval = 5;      // seconds
  uint64_t expires_in = 900;  // seconds
};

util::Result<DeviceCode> start_device_code(GraphBackend& g);
util::Status poll_device_code(GraphBackend& g, const DeviceCode& code);

// The opener is handed the authorization address; what it does with it is
// its own affair. A newer sign-in, seen through `generation`, ends this one
// with "Sign-in cancelled".
util::Status sign_in_with_browser(GraphBackend& g,
                                  const std::function<void(const std::string&)>& opener,
                                  bool consent, const std::optional<std::string>& login_hint,
                                  std::atomic<uint64_t>& generation);

inline constexpr std::string_view kSignInCancelled = "Sign-in cancelled";

std::string admin_consent_url(const GraphBackend& g);
bool needs_admin_consent(std::string_view error_text);

// n bytes of the system's random source as unpadded base64url.
util::Result<std::string> random_token(size_t bytes);
std::string base64url(std::string_view bytes);

std::string sign_in_result_page(std::string_view title, std::string_view text);
// The page as a complete HTTP/1.1 200 answer.
std::string http_ok_response(std::string_view page);
inline constexpr std::string_view kNotFoundResponse =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The "exp" of a JWT's payload; 0 when it can't be read.
int64_t jwt_expiry(std::string_view jwt);

}  // namespace graph
