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

// The scheme and host as libcurl reads the address for a transfer, the host
// serialised as above; none when libcurl can't read it.
std::optional<UrlOrigin> curl_origin(std::string_view url);

// parse_origin's answer when libcurl reads the same scheme and host, else
// none. libcurl decides where a request goes, so an address whose two
// readings differ ("http://127.0.0.1\@other.example") never carries a key.
std::optional<UrlOrigin> agreed_origin(std::string_view url);

}  // namespace ai
