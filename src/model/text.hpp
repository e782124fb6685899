// Small text steps several subsystems share: the domain of an address,
// whether it is an organisation's, and the split-inbox tab a message belongs
// to. HTML to plain text is in model/html_text.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace model {

// What follows the last "@", trimmed of white space, without trailing ">",
// with A-Z lowered; empty without an "@".
std::string address_domain(std::string_view address);

// False for the empty text and the public consumer mail domains (compared
// byte for byte, so callers pass address_domain's output); true otherwise.
bool is_org_domain(std::string_view domain);

// What the split inbox sorts messages by; built by the window at each reload.
struct SplitContext {
  std::vector<std::string> team_domains;   // distinct organisation domains, byte order
  std::vector<std::string> own_addresses;  // the user's addresses, fully lower-cased
  std::vector<std::string> label_names;    // label tab names in tab order
};

// The id of the split-inbox tab for a message with these categories and
// sender: "vip", "label:<name>", "team" or "other".
std::string split_tab_of(const SplitContext& context, const std::vector<std::string>& categories,
                         std::string_view from_addr);

// The same for a cached message (anything with `categories` and `from_addr`).
template <class M>
std::string split_tab_of(const SplitContext& context, const M& message) {
  return split_tab_of(context, message.categories, message.from_addr);
}

}  // namespace model
