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

void Codec<settings::Account>::write(Writer& w, const settings::Account& a) {
  w.begin_object()
      .field("provider", a.provider)
      .field("imap_host", a.imap_host)
      .field("imap_port", a.imap_port)
      .field("imap_security", a.imap_security)
      .field("smtp_host", a.smtp_host)
      .field("smtp_port", a.smtp_port)
      .field("smtp_security", a.smtp_security)
      .field("username", a.username)
      .field("smtp_saves_sent", a.smtp_saves_sent)
      .field("ews_url", a.ews_url)
      .field("shared_of", a.shared_of)
      .end_object();
}

Result<settings::Account> Codec<settings::Account>::read(const Value& v) {
  RecordReader r(v, "struct Account",
                 {{"provider"},
                  {"imap_host"},
                  {"imap_port"},
                  {"imap_security"},
                  {"smtp_host"},
                  {"smtp_port"},
                  {"smtp_security"},
                  {"username"},
                  {"smtp_saves_sent"},
                  {"ews_url", Need::Defaulted},
                  {"shared_of", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Account a;
  TV_TRY(r.get("provider", a.provider));
  TV_TRY(r.get("imap_host", a.imap_host));
  TV_TRY(r.get("imap_port", a.imap_port));
  TV_TRY(r.get("imap_security", a.imap_security));
  TV_TRY(r.get("smtp_host", a.smtp_host));
  TV_TRY(r.get("smtp_port", a.smtp_port));
  TV_TRY(r.get("smtp_security", a.smtp_security));
  TV_TRY(r.get("username", a.username));
  TV_TRY(r.get("smtp_saves_sent", a.smtp_saves_sent));
  TV_TRY(r.get_or("ews_url", a.ews_url, std::string()));
  TV_TRY(r.get_or("shared_of", a.shared_of, std::string()));
  return a;
}

}  // namespace util::json
