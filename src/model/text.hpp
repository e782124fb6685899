// Small text steps several subsystems share: HTML bodies as plain text, the
// domain of an address, and the split-inbox tab a message belongs to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace model {

// Lines wrap at this many columns in html_to_text.
inline constexpr int kHtmlTextWidth = 110;

// The HTML rendered as plain text wrapped at `width` columns: blocks on lines
// of their own, paragraphs separated by empty lines, em/dt between single
// asterisks, strong/b between double ones, code between backquotes, links as
// "[text][n]" with their targets listed at the end. When the HTML cannot be
// rendered (it nests deeper than the renderer follows), the input comes back
// unchanged. Never fails.
std::string html_to_text(std::string_view html, int width = kHtmlTextWidth);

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
