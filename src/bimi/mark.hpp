// A domain's brand logo: from a Verified Mark certificate that chains to
// one of the pinned roots and names the domain, or else self-asserted from
// the BIMI record's logo address.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.hpp"

namespace bimi {

enum class LogoTrust { SelfAsserted, Certified };
std::string_view trust_name(LogoTrust trust);

struct BrandLogo {
  std::string at_domain;  // whose BIMI record gave it
  std::string svg;
  std::string issuer;  // empty for SelfAsserted
  LogoTrust trust = LogoTrust::SelfAsserted;
};

inline constexpr size_t kCertificateCap = 262'144;
inline constexpr size_t kLogoCap = 131'072;
inline constexpr size_t kSvgCap = 524'288;

util::Result<std::optional<BrandLogo>> check_domain(std::string_view domain);

struct MarkLogo {
  std::string svg;
  std::string issuer;
};
// The PEM roots in force: the two built-in ones, or those of the file
// TAMSIVANE_BIMI_ROOTS names (said once on standard error).
const std::string& pinned_roots();
util::Result<MarkLogo> verify_mark_certificate(std::string_view domain, std::string_view file,
                                               std::time_t now, const std::string& roots);
util::Result<MarkLogo> verify_mark_certificate(std::string_view domain, std::string_view file);

// Raw DER searches: the SVG of the first "data:image/svg+xml" IA5String,
// and the first organizationName without its legal-form ending.
std::optional<std::string> certificate_logo(std::string_view der);
std::string issuer_organisation(std::string_view der);
bool looks_like_svg(std::string_view text);

}  // namespace bimi
