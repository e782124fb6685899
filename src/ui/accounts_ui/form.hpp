// The add-account form: its record, the kinds of account it offers, and the
// rules it follows between frames (server settings that track the address,
// the checks before Connect, the port field, the security picker). Plain
// functions over the record, tested without a window; the App holds the
// record, and src/ui/accounts_ui/add_account.* draws it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/accounts.hpp"
#include "store/records.hpp"
#include "ui/accounts_ui/jobs.hpp"
#include "util/channel.hpp"

namespace ui::accounts_ui {

struct KindInfo {
  const char* kind;
  const char* title;
  const char* subtitle;
  const char* password_label;
  const char* placeholder;
};
// In the order of their cards.
inline constexpr std::array<KindInfo, 5> kKinds{{
    {"vintrelay", "Vintrelay", "Mail, calendar, contacts and tasks", "Password",
     "you@yourcompany.com"},
    {"gmail", "Gmail", "Google Mail and Google Workspace", "App password", "you@gmail.com"},
    {"proton", "Proton Mail", "Through Proton Mail Bridge", "Bridge password", "you@proton.me"},
    {"zoho", "Zoho Mail", "Personal and company", "App password", "you@zohomail.com"},
    {"imap", "Other", "Any IMAP / SMTP mail server", "Password", "you@example.com"},
}};
// The card of a kind; none for a kind without one.
const KindInfo* kind_info(std::string_view kind);
// A kind without a card is labelled and shown like these.
inline constexpr const char* kOtherPasswordLabel = "App password";
inline constexpr const char* kOtherPlaceholder = "you@example.com";
std::string password_label(std::string_view kind);
std::string address_placeholder(std::string_view kind);

struct ZohoRegion {
  const char* name;
  const char* domain;
};
// Where Zoho keeps an account, by the mail domain of its data centre; the
// first is the default.
inline constexpr std::array<ZohoRegion, 9> kZohoRegions{{
    {"United States", "zoho.com"},
    {"Europe", "zoho.eu"},
    {"India", "zoho.in"},
    {"Australia", "zoho.com.au"},
    {"Japan", "zoho.jp"},
    {"Canada", "zohocloud.ca"},
    {"Saudi Arabia", "zoho.sa"},
    {"United Kingdom", "zoho.uk"},
    {"China", "zoho.com.cn"},
}};
// "Europe (zoho.eu)"; a domain of no region shows the first region's label.
std::string zoho_region_label(std::string_view domain);

// The "Keep offline" choices, 0 being all mail.
inline constexpr std::array<uint32_t, 6> kOfflineMonths{1, 3, 6, 12, 24, 0};
std::string offline_label(uint32_t months);

// The providers' pages the help texts link to.
inline constexpr const char* kZohoSecurityPage = "https://accounts.zoho.com/home#security/security_pwd";
inline constexpr const char* kGoogleAppPasswordsPage = "https://myaccount.google.com/apppasswords";
inline constexpr const char* kProtonBridgePage = "https://proton.me/mail/bridge";

struct HelpText {
  const char* text;
  const char* link_text;  // null: no link
  const char* page;
};
HelpText help_text(std::string_view kind);

struct AddAccountForm {
  std::optional<util::Receiver<AccountAnswer>> check_rx;  // while a job runs
  std::string kind;
  std::string address;
  std::string display_name;
  std::string password;  // as typed, never trimmed
  std::string zoho_region = kZohoRegions[0].domain;
  settings::Account account;  // the server settings that will be stored
  std::string last_address;   // the trimmed address at the end of the last frame
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<bool>> sign_in_cancel;  // set while the browser sign-in runs
  // Set while Connect's check runs: what it is doing, and how to stop it.
  std::shared_ptr<CheckProgress> check_progress;
  std::shared_ptr<imap::net::Stopper> check_stop;
  uint32_t cache_months = 12;
  bool zoho_pro = false;
  bool servers_edited = false;  // a server setting was changed by hand
  bool servers_open = false;
  bool focus_done = false;
};

AddAccountForm new_account_form(std::string_view kind);
// The form that mends an account added before (its password or servers
// changed): its address, name and kind, and the server settings it has,
// kept as they are rather than replaced by the presets. Without stored
// settings the presets of "Other" apply.
AddAccountForm update_account_form(const store::Mailbox& mailbox,
                                   const std::optional<settings::Account>& stored);
// The IMAP mailbox among `mailboxes` that the typed address already names:
// Connect then checks the settings again and updates that account in place.
// None for a new address.
const store::Mailbox* mailbox_to_update(const AddAccountForm& form,
                                        const std::vector<store::Mailbox>& mailboxes);

// The frame's start: with the server settings untouched they follow the
// preset of the kind for the address; a user name follows the address while
// it is empty or equal to the previous address.
void track_presets(AddAccountForm& form);
// A kind card, a Zoho region or the paid-plan box: the presets apply again.
void pick_kind(AddAccountForm& form, std::string_view kind);
void pick_zoho_region(AddAccountForm& form, std::string_view domain);
void set_zoho_pro(AddAccountForm& form, bool pro);

// Why Connect can't start, in the order the checks run; none when it can.
// `own_mailboxes` is checked for a duplicate only in Microsoft 365 mode: in
// demo mode the add itself looks in the real cache. An IMAP mailbox there is
// no duplicate: Connect updates it.
std::optional<std::string> connect_error(const AddAccountForm& form, bool m365,
                                         const std::vector<store::Mailbox>& own_mailboxes);
// What the browser sign-in looks up: the typed server name when only that
// is given, else the address; an error when both are empty.
util::Result<std::string> browser_sign_in_text(const AddAccountForm& form);

// A port as typed: decimal, an optional leading "+", blanks around it;
// none for anything else (the field then shows the old port again).
std::optional<uint16_t> parse_port(std::string_view text);
// The security picker's choice: the value and the standard port of its row.
void choose_security(std::string& security, uint16_t& port, bool imap, bool starttls);
// "STARTTLS" for exactly "starttls", else "SSL/TLS".
const char* security_label(std::string_view security);
// Whether the section ends with the note on local bridges' certificates.
bool shows_bridge_note(const settings::Account& account);

}  // namespace ui::accounts_ui
