// The split inbox's names for the two rules it sorts by: which domains count
// as an organisation's, and which tab a message belongs to. The rules live in
// model/text.hpp; these are the names the window's callers use.
#pragma once

#include <string>
#include <string_view>

#include "model/text.hpp"

namespace model {

// False for the empty text and the consumer mail domains (Gmail, Outlook,
// iCloud, Proton, …); pass address_domain's output.
inline bool is_company_domain(std::string_view domain) { return is_org_domain(domain); }

// "vip", "label:<name>", "team" or "other" for a cached message.
template <class M>
std::string split_key(const SplitContext& context, const M& message) {
  return split_tab_of(context, message);
}

}  // namespace model
