// The requests of the brand-logo check: each makes its own client with a
// 10-second whole-request time-out and the check's user agent.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "util/result.hpp"

namespace bimi {

inline constexpr const char* kUserAgent = "Tamsivane (BIMI)";

util::Result<std::unique_ptr<http::Client>> make_client();
// An HTTP error status: 401, 408, 429 and 5xx may pass (Connection), any
// other 4xx is a refusal.
util::Error status_error(long status);
// GET over "https://" only; more than `cap` bytes, announced or received,
// is "too large".
util::Result<std::string> fetch_capped(std::string_view address, size_t cap);

}  // namespace bimi
