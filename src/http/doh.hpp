// The public DNS-over-HTTPS resolvers (JSON form), in the order they are
// asked: Cloudflare's first, Google's when it fails. One place for every
// module that looks names up without a resolver of its own.
#pragma once

namespace http {

inline constexpr const char* kDohPrimary = "https://cloudflare-dns.com/dns-query";
inline constexpr const char* kDohFallback = "https://dns.google/resolve";
inline constexpr const char* kDohResolvers[] = {kDohPrimary, kDohFallback};

}  // namespace http
