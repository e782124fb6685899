// The part of a URL parser that decides where a key may go: the scheme and
// the host of an absolute URL as a browser's parser serialises them (hosts
// lower-cased and percent-decoded, IPv4 in any of its number forms written
// dotted-decimal, IPv6 compressed in brackets). What it can't read is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ai {

struct UrlOrigin {
  std::string scheme;  // lower-case, without ":"
  std::string host;    // serialised; empty for schemes without one
  bool operator==(const UrlOrigin&) const = default;
};

std::optional<UrlOrigin> parse_origin(std::string_view url);

}  // namespace ai
