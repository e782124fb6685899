/*
 * Keeps up to three records per mail address under the one key account_key() makes: settings in
 * the store, and the password and pinned bridge key in two files in the data folder. Saving or
 * removing settings rewrites the whole account map under a RegistryLock, while plain look-ups read
 * it without the lock. preset_account() fills in settings and test_connection() tries them against
 * the servers. add_shared_mailbox() then saves the result itself, whereas prepare_account() and
 * connect_vintrelay_in_browser() hand the tested account back to the caller.
 */
#include "imap/registry.hpp"

#include <filesystem>

#include "imap/secrets.hpp"
#include "imap/smtp.hpp"
#include "imap/wire.hpp"
#include "util/unicode.hpp"

namespace imap {

using util::Error;

namespace {

constexpr const char* kGmailImap = "imap.gmail.com";
constexpr const char* kGmailSmtp = "smtp.gmail.com";
constexpr const char* kZohoMainDomain = "zoho.com";

std::string secrets_path(const std::string& data_dir) {
  return (std::filesystem::path(data_dir) / kSecretsFile).string();
}
std::string pins_path(const std::string& data_dir) {
  return (std::filesystem::path(data_dir) / kPinsFile).string();
}
// The lock's name comes from the store's path, so changes to different stores don't wait for each
// other: "mail.db" gives "mail.db.accounts.lock".
std::string registry_lock_path(const store::Store& store) {
  return store.path() + ".accounts.lock";
}

// Reads the stored registry for a change. An unreadable value is copied to
// kUnreadableAccountsKey first, so the change doesn't destroy it.
Result<settings::AccountMap> load_for_change(const store::Store& store) {
  // A failed read has to end the change here. Taken for "no accounts", it would let the caller
  // write a nearly empty map over the real one.
  TV_ASSIGN(auto text, store::get_setting_checked(store, settings::kMailAccountsKey));
  if (!text) return settings::AccountMap{};
  auto accounts = settings::read_accounts(*text);
  if (accounts.ok()) return std::move(*accounts);
  // If the copy can't be written, the change stops and the unreadable value stays where it is.
  TV_TRY(store::set_setting(store, kUnreadableAccountsKey, *text));
  return settings::AccountMap{};
}

// Goes by code points rather than bytes, so white space outside ASCII is found too;
// next_code_point() moves `i` on.
bool has_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size())
    if (util::is_white_space(util::next_code_point(s, i))) return true;
  return false;
}

}  // namespace

std::string account_key(std::string_view address) { return util::to_lower(address); }

// For reading only: a missing or unreadable value both come back as an empty map. A change must
// start from load_for_change() instead, which keeps the unreadable text.
settings::AccountMap load_accounts(const store::Store& store) {
  auto text = store::get_setting(store, settings::kMailAccountsKey);
  if (!text) return {};
  auto accounts = settings::read_accounts(*text);
  return accounts.ok() ? std::move(*accounts) : settings::AccountMap{};
}

std::optional<Account> account_for(const store::Store& store, std::string_view address) {
  auto accounts = load_accounts(store);
  auto it = accounts.find(account_key(address));
  if (it == accounts.end()) return std::nullopt;
  return it->second;
}

Status save_account(const store::Store& store, std::string_view address, const Account& account) {
  // Held from the read to the write. Otherwise two saves at once could both start from the same
  // map, and the later write would lose the earlier account.
  RegistryLock lock(registry_lock_path(store));
  TV_ASSIGN(auto accounts, load_for_change(store));
  accounts[account_key(address)] = account;
  return store::set_setting(store, settings::kMailAccountsKey, settings::write_accounts(accounts));
}

void remove_account(const store::Store& store, const std::string& data_dir,
                    std::string_view address) {
  {
    // The lock covers the settings only and is released before the secrets are touched.
    RegistryLock lock(registry_lock_path(store));
    auto accounts = load_for_change(store);
    // erase() returns 0 for an unknown address, and then nothing is written. The password and
    // pinned key below are cleared in either case.
    if (accounts.ok() && accounts->erase(account_key(address)))
      (void)store::set_setting(store, settings::kMailAccountsKey,
                               settings::write_accounts(*accounts));
  }
  (void)set_account_password(data_dir, address, std::nullopt);
  (void)write_secret(pins_path(data_dir), account_key(address), std::nullopt);
}

// An empty optional removes the stored password, which is how remove_account() uses it.
Status set_account_password(const std::string& data_dir, std::string_view address,
                            const std::optional<std::string>& password) {
  return write_secret(secrets_path(data_dir), account_key(address), password);
}

Result<std::optional<std::string>> account_password_checked(const std::string& data_dir,
                                                            std::string_view address) {
  return read_secret(secrets_path(data_dir), account_key(address));
}

// Folds a failed read into "no password". Where the user should learn which it was,
// account_password_checked() is the one to call.
std::optional<std::string> account_password(const std::string& data_dir, std::string_view address) {
  auto p = account_password_checked(data_dir, address);
  return p.ok() ? *p : std::nullopt;
}

std::string bridge_key(const std::string& data_dir, std::string_view address) {
  auto stored = read_secret(pins_path(data_dir), account_key(address));
  return stored.ok() && *stored ? **stored : std::string();
}

Status remember_bridge_key(const std::string& data_dir, std::string_view address,
                           const std::string& key) {
  return write_secret(pins_path(data_dir), account_key(address), key);
}

Account preset_account(std::string_view provider, std::string_view address,
                       std::string_view zoho_domain, bool zoho_pro) {
  std::string trimmed(util::trim_white_space(address));
  // The domain is what follows the last '@'; without one it stays empty, and the vintrelay branch
  // then leaves its hosts and web address unset.
  size_t at = trimmed.rfind('@');
  std::string domain = at == std::string::npos ? "" : trimmed.substr(at + 1);
  Account a;
  a.username = trimmed;
  a.shared_of.clear();
  // Defaults for every provider: TLS from the first byte on the standard ports. The branches below
  // change only what differs.
  a.imap_port = 993;
  a.smtp_port = 465;
  a.imap_security = "tls";
  a.smtp_security = "tls";
  a.smtp_saves_sent = true;
  if (provider == "gmail") {
    a.provider = "gmail";
    a.imap_host = kGmailImap;
    a.smtp_host = kGmailSmtp;
  } else if (provider == "zoho") {
    a.provider = "zoho";
    // With `zoho_pro` and the domain "zoho.eu" the hosts become "imappro.zoho.eu" and
    // "smtppro.zoho.eu".
    std::string pro = zoho_pro ? "pro" : "";
    std::string d = zoho_domain.empty() ? kZohoMainDomain : std::string(zoho_domain);
    a.imap_host = "imap" + pro + "." + d;
    a.smtp_host = "smtp" + pro + "." + d;
  } else if (provider == "proton") {
    a.provider = "proton";
    // The bridge listens on this computer. This spelling is one that is_loopback_host() accepts,
    // and the connection starts in plain text before STARTTLS.
    a.imap_host = "127.0.0.1";
    a.imap_port = 1143;
    a.imap_security = "starttls";
    a.smtp_host = "127.0.0.1";
    a.smtp_port = 1025;
    a.smtp_security = "starttls";
  } else if (provider == "vintrelay") {
    a.provider = "vintrelay";
    if (!domain.empty()) {
      // "Example.com" gives the host "mail.example.com" for both directions, and the web services
      // address is built on the same host.
      a.imap_host = "mail." + util::ascii_lower(domain);
      a.smtp_host = a.imap_host;
      a.ews_url = "https://" + a.imap_host + "/EWS/Exchange.asmx";
    }
  } else {
    a.provider = "imap";
    a.imap_host = "imap." + domain;
    a.smtp_host = "smtp." + domain;
    a.smtp_saves_sent = false;
  }
  return a;
}

std::string provider_display_name(const Account& account) {
  if (account.provider == "zoho") return "Zoho Mail";
  if (account.provider == "gmail") return "Gmail";
  if (account.provider == "proton") return "Proton Mail";
  if (account.provider == "vintrelay")
    return account.shared_of.empty() ? "Vintrelay" : "Vintrelay shared mailbox";
  return "IMAP";
}

// The owner is cut at its first '!', so a user name that is already such a key doesn't gain a
// second part: "Ann!old" with " Team " gives "Ann!team". The owner keeps its letter case; only the
// shared part is trimmed and lower-cased.
std::string shared_mailbox_key(std::string_view owner_user, std::string_view shared_address) {
  std::string_view owner = owner_user.substr(0, owner_user.find('!'));
  return std::string(owner) + "!" + util::to_lower(util::trim_white_space(shared_address));
}

ServerParams imap_params(const Account& account) {
  return ServerParams{account.imap_host, account.imap_port, account.imap_security, account.username,
                      account.provider};
}

namespace {

std::string host_port(const std::string& host, uint16_t port) {
  return host + ":" + std::to_string(port);
}

// The net layer words every wait that ran out "timed out".
bool timed_out(const Error& e) {
  // Looks through the whole chain, because the phrase may sit below context added on the way up.
  for (const auto& s : e.chain())
    if (s.find("timed out") != std::string::npos) return true;
  return false;
}

// Only a time-out gets the advice about server name and port; any other error passes through
// unchanged with its own reason.
Error incoming_failure(const Account& account, Error e) {
  if (!timed_out(e)) return e;
  return std::move(e).context("The incoming (IMAP) server " +
                              host_port(account.imap_host, account.imap_port) +
                              " didn't answer in time. Check the server name and port, or try "
                              "again later.");
}

void report_step(const RegistryContext& context, CheckStep step, const std::string& host) {
  // The callback is optional, and calling an empty std::function would throw.
  if (context.on_step) context.on_step(step, host);
}

}  // namespace

Result<size_t> test_connection(const Account& account, const std::string& password,
                               const RegistryContext& context) {
  report_step(context, CheckStep::Incoming, account.imap_host);
  auto connected = connect(imap_params(account), password, context.options);
  if (!connected.ok()) return incoming_failure(account, std::move(connected).error());
  auto& session = *connected;
  // Handed over before the remaining steps, so the caller has the key even when a later step
  // fails.
  if (context.accepted_key && !session.accepted_certificate.empty())
    *context.accepted_key = session.accepted_certificate;
  auto listed = session.client.command("LIST \"\" \"*\"");
  if (!listed.ok()) return incoming_failure(account, std::move(listed).error());
  size_t count = 0;
  // A reply can carry other untagged lines as well, so only those that parse as a LIST entry are
  // counted.
  for (const auto& r : listed->untagged)
    if (list_entry(r)) ++count;
  (void)session.client.command("LOGOUT");

  if (account.provider != "vintrelay") {
    ConnectOptions smtp_options = context.options;
    // On a first test there is no pin yet, so the key just accepted from the incoming server
    // becomes the pin for the outgoing one. A pin passed in by the caller is kept.
    if (smtp_options.pinned_sha256.empty())
      smtp_options.pinned_sha256 = session.accepted_certificate;
    TV_ASSIGN(auto transport, smtp_transport(account, password, smtp_options));
    report_step(context, CheckStep::Outgoing, account.smtp_host);
    auto signed_in = smtp_sign_in(transport);
    const std::string where = host_port(account.smtp_host, account.smtp_port);
    // A time-out is told by the error's typed detail, not by its wording, and gets its own
    // sentence; other failures below quote the server's reason.
    if (!signed_in.ok() &&
        signed_in.error().detail() == util::ErrorDetail{kSmtpDetail, kSmtpTimedOut})
      return util::connection_error("Signed in to read mail, but the outgoing (SMTP) server " +
                                    where + " didn't answer in time. Check the server name and "
                                    "port, or try again later.");
    if (!signed_in.ok())
      return util::connection_error(
          "Signed in to read mail, but couldn't reach the outgoing (SMTP) server " + where + ": " +
          signed_in.error().message());
    return count;
  }
  report_step(context, CheckStep::WebServices, account.ews_url);
  EwsService& ews = context.ews_service();
  TV_ASSIGN(auto client, ews.client_for_mailbox(account.ews_url, account.username, password));
  // A small request that changes nothing: it asks only for the inbox's id, enough to show that the
  // service answers this sign-in.
  auto answered = ews.soap_call(
      client,
      "<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape></m:FolderShape><m:FolderIds>"
      "<t:DistinguishedFolderId Id=\"inbox\"/></m:FolderIds></m:GetFolder>");
  if (!answered.ok())
    return Error("Signed in to read mail, but the calendar and sending service didn't answer. " +
                 answered.error().message());
  return count;
}

namespace {

// The owner must be a Vintrelay account of its own with a saved password.
Result<std::pair<Account, std::string>> vintrelay_owner(const store::Store& store,
                                                        const std::string& data_dir,
                                                        std::string_view owner_address) {
  auto owner = account_for(store, owner_address);
  // A shared mailbox can't be an owner itself: its settings borrow another account's password, so
  // there is none filed under its own address.
  if (!owner || owner->provider != "vintrelay" || !owner->shared_of.empty())
    return Error(std::string(owner_address) + " isn't a Vintrelay account.");
  auto password = account_password(data_dir, owner_address);
  if (!password)
    return Error("The password for " + std::string(owner_address) +
                 " is missing. Remove the account and add it again.");
  return std::make_pair(*owner, *password);
}

}  // namespace

Result<size_t> add_shared_mailbox(const store::Store& store, const std::string& data_dir,
                                  std::string_view owner_address, std::string_view shared_address,
                                  const RegistryContext& context) {
  std::string shared = util::to_lower(util::trim_white_space(shared_address));
  // '!' is refused because shared_mailbox_key() uses it to separate the owner from the shared
  // address.
  if (shared.find('@') == std::string::npos || shared.find('!') != std::string::npos ||
      has_white_space(shared))
    return Error("Enter the shared mailbox's email address.");
  if (util::ascii_iequals(shared, owner_address)) return Error("That's your own mailbox.");
  TV_ASSIGN(auto owner, vintrelay_owner(store, data_dir, owner_address));
  // Starts as a copy of the owner, so servers, ports and security are the same; only the user name
  // and `shared_of` differ.
  Account account = owner.first;
  account.username = shared_mailbox_key(owner.first.username, shared);
  // This is the key under which SessionPool::account_context() later finds the password, as none
  // is saved for the shared address.
  account.shared_of = account_key(owner_address);
  // Tested with the owner's password before anything is saved, so a mailbox that can't be opened
  // leaves the registry as it was.
  auto tested = test_connection(account, owner.second, context);
  if (!tested.ok())
    return Error(std::string(owner_address) + " can't open " + shared +
                 ". Ask whoever manages that mailbox to add you to it. (" +
                 tested.error().message() + ")");
  TV_TRY(save_account(store, shared, account));
  return *tested;
}

Result<std::vector<SharedMailboxOffer>> list_vintrelay_shared_mailboxes(
    const store::Store& store, const std::string& data_dir, std::string_view owner_address,
    const RegistryContext& context) {
  TV_ASSIGN(auto owner, vintrelay_owner(store, data_dir, owner_address));
  return context.ews_service().list_shared_mailboxes(owner.first.ews_url, owner.first.username,
                                                     owner.second);
}

Result<PreparedAccount> prepare_account(const Account& account, const std::string& password,
                                        bool skip_discovery, const RegistryContext& context) {
  Account prepared = account;
  std::string display_name;
  if (!skip_discovery) {
    auto found = context.ews_service().autodiscover(account.username, password);
    if (found.ok()) {
      // What discovery finds replaces the hosts and web address passed in; ports, security and
      // user name stay as given.
      prepared.imap_host = found->host;
      prepared.smtp_host = found->host;
      prepared.ews_url = found->ews_url;
      display_name = found->display_name;
    } else {
      // Discovery failing isn't final: the settings as given may still work, and are then returned
      // unchanged with no display name. If they fail too, the caller gets the discovery error, not
      // the one from this test.
      auto tested = test_connection(account, password, context);
      if (!tested.ok()) return std::move(found).error();
      return PreparedAccount{account, *tested, ""};
    }
  }
  // Reached with discovered settings or, when discovery was skipped, with the given ones.
  TV_ASSIGN(size_t count, test_connection(prepared, password, context));
  return PreparedAccount{prepared, count, display_name};
}

Result<ConnectedAccount> connect_vintrelay_in_browser(
    std::string_view address, const std::function<void(const std::string&)>& open,
    const std::atomic<bool>& cancel, const RegistryContext& context) {
  EwsService& ews = context.ews_service();
  // The order matters: the sign-in page needs the server found here, and the settings below need
  // what the sign-in returns.
  TV_ASSIGN(auto server, ews.discover_vintrelay_server(std::string(address)));
  TV_ASSIGN(auto connection, ews.vintrelay_browser_sign_in(server, open, cancel));
  // The preset supplies the outgoing port and the security modes. Its guessed hosts, web address
  // and user name are all replaced by what the server reported.
  Account account = preset_account("vintrelay", connection.email, "", false);
  account.imap_host = connection.host;
  account.smtp_host = connection.host;
  account.imap_port = connection.port;
  account.username = connection.user;
  account.ews_url = connection.url;
  // Uses the password that came with the browser sign-in. Nothing is saved here: the account and
  // that password go back to the caller together.
  auto tested = test_connection(account, connection.password, context);
  if (!tested.ok())
    return Error("You're signed in, but this computer's new sign-in didn't work for mail yet. " +
                 tested.error().message());
  return ConnectedAccount{account, *tested, connection};
}

}  // namespace imap
