// Server settings of the mailboxes reached over IMAP and SMTP, kept under
// "mail_accounts" as one object: lower-cased address -> Account. Passwords
// are not part of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kMailAccountsKey = "mail_accounts";

struct Account {
  std::string provider;  // "gmail", "zoho", "proton", "vintrelay" or "imap"
  std::string imap_host;
  uint16_t imap_port = 993;
  std::string imap_security = "tls";  // only exactly "starttls" means STARTTLS
  std::string smtp_host;
  uint16_t smtp_port = 465;
  std::string smtp_security = "tls";
  std::string username;
  bool smtp_saves_sent = false;  // false: the client files a copy in Sent
  std::string ews_url;
  std::string shared_of;  // owner's address for a shared mailbox
  bool operator==(const Account&) const = default;

  static constexpr size_t kIgnore = 11;
  // The member number of a name (in declaration order), kIgnore for any other.
  static size_t visit_field(std::string_view name);
};

// The registry, by member name as stored.
using AccountMap = std::map<std::string, Account>;

util::Result<AccountMap> read_accounts(std::string_view text);
std::string write_accounts(const AccountMap& accounts);

}  // namespace settings

TV_SETTINGS_CODEC(settings::Account);
