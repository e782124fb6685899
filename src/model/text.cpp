/*
 * Derives the domain of an address and picks the split tab of a message. In split_tab_of the first
 * match wins: the vip category, then labels in the context's order, then the sender's address and
 * domain.
 */
#include "model/text.hpp"

#include <algorithm>
#include <array>

#include "util/unicode.hpp"

namespace model {

std::string address_domain(std::string_view address) {
  size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  std::string_view domain = util::trim_white_space(address.substr(at + 1));
  while (!domain.empty() && domain.back() == '>') domain.remove_suffix(1);
  return util::ascii_lower(domain);
}

bool is_org_domain(std::string_view domain) {
  static constexpr std::array<std::string_view, 17> kPublic{
      "icloud.com",  "me.com",         "mac.com",              // Apple iCloud Mail
      "outlook.com", "hotmail.com",    "live.com", "msn.com",  // Microsoft
      "gmail.com",   "googlemail.com",                         // Gmail
      "proton.me",   "protonmail.com",                         // Proton Mail
      "yahoo.com",   "aol.com",        "gmx.com",  "zoho.com", "yandex.com", "fastmail.com",
  };
  if (domain.empty()) return false;
  // Whole, case-sensitive comparison: "Gmail.com" would pass as an organisation, so the domain
  // must come in lowered.
  return std::find(kPublic.begin(), kPublic.end(), domain) == kPublic.end();
}

std::string split_tab_of(const SplitContext& context, const std::vector<std::string>& categories,
                         std::string_view from_addr) {
  auto has_category = [&](std::string_view name) {
    return std::any_of(categories.begin(), categories.end(),
                       [&](const std::string& c) { return util::ascii_iequals(c, name); });
  };
  if (has_category("vip")) return "vip";
  for (const auto& label : context.label_names)
    if (has_category(label)) return "label:" + label;
  // The lowered sender is compared exactly, so own_addresses must hold lower-case text to match.
  // Own addresses are tested before the team's domains; otherwise the user's own mail could land
  // in "team".
  std::string sender = util::to_lower(from_addr);
  const auto& own = context.own_addresses;
  if (std::find(own.begin(), own.end(), sender) != own.end()) return "other";
  std::string domain = address_domain(sender);
  const auto& team = context.team_domains;
  if (std::find(team.begin(), team.end(), domain) != team.end()) return "team";
  return "other";
}

}  // namespace model
