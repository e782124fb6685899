// Unsubscribe offers of a message: the List-Unsubscribe header fields
// (RFC 2369, RFC 8058) and an unsubscribe link in the HTML body. Pure
// readers: nothing here sends or opens anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace unsub {

struct MailtoOffer {
  std::string address;  // as written, not decoded
  std::string subject;  // decoded; "unsubscribe" when the entry names none
  bool operator==(const MailtoOffer&) const = default;
};

struct UnsubscribeInfo {
  // The first https entry, present only when List-Unsubscribe-Post asks for
  // one-click unsubscribing.
  std::optional<std::string> one_click_url;
  std::optional<MailtoOffer> mailto;
  std::optional<std::string> web_url;  // the first http or https entry
  bool operator==(const UnsubscribeInfo&) const = default;
};

UnsubscribeInfo parse_list_unsubscribe(std::string_view list_unsubscribe,
                                       std::string_view list_unsubscribe_post);

// The last link of the body whose text or address says unsubscribe, opt out
// or manage preferences; only http and https links.
std::optional<std::string> find_unsubscribe_link(std::string_view html);

// application/x-www-form-urlencoded value decoding: "+" is a space, percent
// escapes are decoded, invalid UTF-8 is replaced.
std::string form_decode(std::string_view text);

}  // namespace unsub
