#include "ui/accounts_ui/form.hpp"

#include <algorithm>
#include <charconv>

#include "imap/registry.hpp"
#include "util/unicode.hpp"

namespace ui::accounts_ui {

namespace {

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

bool has_blank(std::string_view s) {
  for (unsigned char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  return false;
}

settings::Account preset_for(const AddAccountForm& f, std::string_view address) {
  return imap::preset_account(f.kind, address, f.zoho_region, f.zoho_pro);
}

}  // namespace

const KindInfo* kind_info(std::string_view kind) {
  for (const auto& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

std::string password_label(std::string_view kind) {
  const KindInfo* k = kind_info(kind);
  return k ? k->password_label : kOtherPasswordLabel;
}

std::string address_placeholder(std::string_view kind) {
  const KindInfo* k = kind_info(kind);
  return k ? k->placeholder : kOtherPlaceholder;
}

std::string zoho_region_label(std::string_view domain) {
  const ZohoRegion* region = &kZohoRegions[0];
  for (const auto& r : kZohoRegions)
    if (domain == r.domain) region = &r;
  return std::string(region->name) + " (" + region->domain + ")";
}

std::string offline_label(uint32_t months) {
  if (months == 0) return "All mail";
  if (months == 1) return "1 month";
  return std::to_string(months) + " months";
}

HelpText help_text(std::string_view kind) {
  if (kind == "zoho")
    return {"Turn on IMAP in Zoho Mail (Settings \xe2\x96\xb8 Mail Accounts \xe2\x96\xb8 IMAP). If "
            "you use two-factor sign-in, create an app-specific password in Zoho Accounts "
            "\xe2\x96\xb8 Security and use that here. Pick the region your Zoho account lives in.",
            "Open Zoho Accounts", kZohoSecurityPage};
  if (kind == "gmail")
    return {"Use an app password, not your Google password. Turn on 2-Step Verification for "
            "your Google account, then create an app password and paste it below. Google "
            "Workspace admins can turn app passwords off.",
            "Create a Google app password", kGoogleAppPasswordsPage};
  if (kind == "proton")
    return {"Proton Mail works through Proton Mail Bridge (on paid plans). Install Bridge, sign "
            "in, then use the password Bridge shows for this address (not your Proton "
            "password). If you changed Bridge's ports or SSL setting, match them under Server "
            "settings.",
            "Get Proton Mail Bridge", kProtonBridgePage};
  if (kind == "vintrelay")
    return {"Enter your Vintrelay email address and password and choose Connect. Or enter just "
            "your email address and choose Sign in with your browser to use a passkey, "
            "Microsoft 365 or an authenticator code. Tamsivane finds your server by itself and "
            "sets up mail, calendar, contacts and tasks.",
            nullptr, nullptr};
  return {"Enter your mail server's IMAP and SMTP settings. Your provider's help pages list them.",
          nullptr, nullptr};
}

AddAccountForm new_account_form(std::string_view kind) {
  AddAccountForm f;
  f.kind = std::string(kind);
  f.account = preset_for(f, "");
  f.servers_open = kind == "imap";
  return f;
}

AddAccountForm update_account_form(const store::Mailbox& mailbox,
                                   const std::optional<settings::Account>& stored) {
  const bool has_card = stored && kind_info(stored->provider);
  AddAccountForm f = new_account_form(has_card ? stored->provider : "imap");
  f.address = mailbox.address;
  f.display_name = mailbox.display_name;
  f.cache_months = static_cast<uint32_t>(std::max(mailbox.cache_months, 0));
  if (stored) {
    f.account = *stored;
    f.servers_edited = true;
    f.last_address = trimmed(mailbox.address);
  }
  return f;
}

const store::Mailbox* mailbox_to_update(const AddAccountForm& f,
                                        const std::vector<store::Mailbox>& mailboxes) {
  const std::string t = trimmed(f.address);
  if (t.empty()) return nullptr;
  for (const auto& mb : mailboxes)
    if (mb.kind == store::MailboxKind::Imap && util::ascii_iequals(mb.address, t)) return &mb;
  return nullptr;
}

void track_presets(AddAccountForm& f) {
  const std::string t = trimmed(f.address);
  const bool follows = f.account.username.empty() || f.account.username == f.last_address;
  if (!f.servers_edited) {
    const std::string user = f.account.username;
    f.account = preset_for(f, t);
    if (!follows) f.account.username = user;
  } else if (follows) {
    f.account.username = t;
  }
  f.last_address = t;
}

void pick_kind(AddAccountForm& f, std::string_view kind) {
  f.kind = std::string(kind);
  f.servers_edited = false;
  f.servers_open = kind == "imap";
  f.error.reset();
}

void pick_zoho_region(AddAccountForm& f, std::string_view domain) {
  f.zoho_region = std::string(domain);
  f.servers_edited = false;
}

void set_zoho_pro(AddAccountForm& f, bool pro) {
  f.zoho_pro = pro;
  f.servers_edited = false;
}

std::optional<std::string> connect_error(const AddAccountForm& f, bool m365,
                                         const std::vector<store::Mailbox>& own_mailboxes) {
  const std::string t = trimmed(f.address);
  if (t.find('@') == std::string::npos || has_blank(t)) return "Enter your email address.";
  if (f.password.empty()) return "Enter the password.";
  if (f.kind == "vintrelay" && f.servers_edited &&
      trimmed(f.account.ews_url).rfind("https://", 0) != 0)
    return "The web services address under Server settings must start with https://";
  if (trimmed(f.account.imap_host).empty() || trimmed(f.account.smtp_host).empty())
    return "Fill in the server names under Server settings.";
  if (m365)
    for (const auto& mb : own_mailboxes)
      if (mb.kind != store::MailboxKind::Imap && util::ascii_iequals(mb.address, t))
        return "That account is already added.";
  return std::nullopt;
}

util::Result<std::string> browser_sign_in_text(const AddAccountForm& f) {
  const std::string t = trimmed(f.address);
  const std::string server = trimmed(f.account.imap_host);
  std::string text = f.servers_edited && !server.empty() && t.empty() ? server : t;
  if (text.empty())
    return util::Error("Enter your email address first, so Tamsivane can find your server.");
  return text;
}

std::optional<uint16_t> parse_port(std::string_view text) {
  text = util::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint16_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

void choose_security(std::string& security, uint16_t& port, bool imap, bool starttls) {
  security = starttls ? "starttls" : "tls";
  port = imap ? (starttls ? 143 : 993) : (starttls ? 587 : 465);
}

const char* security_label(std::string_view security) {
  return security == "starttls" ? "STARTTLS" : "SSL/TLS";
}

bool shows_bridge_note(const settings::Account& a) {
  return imap::preset_account(a.provider, "", "", false).imap_host == "127.0.0.1" ||
         a.imap_host == "127.0.0.1" || a.imap_host == "localhost";
}

}  // namespace ui::accounts_ui
