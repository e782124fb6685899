#include "settings/accounts.hpp"

#include <array>

namespace settings {

namespace {
constexpr std::array<std::string_view, 11> kAccountFields{
    "provider",      "imap_host", "imap_port",       "imap_security", "smtp_host", "smtp_port",
    "smtp_security", "username",  "smtp_saves_sent", "ews_url",       "shared_of"};
}  // namespace

size_t Account::visit_field(std::string_view name) {
  for (size_t i = 0; i < kAccountFields.size(); ++i)
    if (kAccountFields[i] == name) return i;
  return kIgnore;
}

util::Result<AccountMap> read_accounts(std::string_view text) {
  TV_ASSIGN(auto value, util::json::parse(text, kMaxDepth));
  return read_text_map<Account>(value);
}

std::string write_accounts(const AccountMap& accounts) {
  util::json::Writer w;
  write_text_map(w, accounts);
  return w.take();
}

}  // namespace settings

namespace util::json {

namespace {
const auto& account_members() {
  using settings::Account;
  static const auto table = std::make_tuple(
      member("provider", &Account::provider), member("imap_host", &Account::imap_host),
      member("imap_port", &Account::imap_port), member("imap_security", &Account::imap_security),
      member("smtp_host", &Account::smtp_host), member("smtp_port", &Account::smtp_port),
      member("smtp_security", &Account::smtp_security), member("username", &Account::username),
      member("smtp_saves_sent", &Account::smtp_saves_sent), defaulted("ews_url", &Account::ews_url),
      defaulted("shared_of", &Account::shared_of));
  return table;
}
}  // namespace

void Codec<settings::Account>::write(Writer& w, const settings::Account& v) {
  write_record(w, v, account_members());
}

Result<settings::Account> Codec<settings::Account>::read(const Value& v) {
  return read_record<settings::Account>(v, "struct Account", account_members());
}

}  // namespace util::json
