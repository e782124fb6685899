#include "settings/accounts.hpp"

namespace settings {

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

namespace settings {

size_t Account::visit_field(std::string_view name) {
  return util::json::member_number(util::json::account_members(), name).value_or(kIgnore);
}

}  // namespace settings
