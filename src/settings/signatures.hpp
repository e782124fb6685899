// The user's signatures and the per-mailbox choice of signature, stored whole
// under "signatures".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kSignaturesKey = "signatures";

struct Signature {
  std::string id;  // "s1", "s2", ...
  std::string name;
  std::string html;
  bool operator==(const Signature&) const = default;
};

// A choice is a signature id, "" for none, "org" for the organisation's
// template or "server" when the organisation's mail server adds it.
struct Prefs {
  std::vector<Signature> items;
  std::map<int64_t, std::string> new_mail;  // mailbox id -> choice
  std::map<int64_t, std::string> replies;   // mailbox id -> choice
  bool operator==(const Prefs&) const = default;
};

}  // namespace settings

TV_SETTINGS_CODEC(settings::Signature);
TV_SETTINGS_CODEC(settings::Prefs);
