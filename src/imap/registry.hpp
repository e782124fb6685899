// The registry of password accounts: server settings in the store's
// `mail_accounts` setting, passwords in "mail-secrets.json" in the data
// folder, both filed under the address lower-cased (full Unicode). Also the
// provider presets, the names shown for providers, shared Vintrelay
// mailboxes and the connection test run before an account is saved.
//
// Changes are read-modify-write under one lock across threads and processes.
// A stored value that can't be read is set aside before a change is written,
// never silently replaced by an empty registry.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imap/ews_api.hpp"
#include "imap/session.hpp"
#include "settings/accounts.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace imap {

using settings::Account;
using util::Result;
using util::Status;

inline constexpr const char* kSecretsFile = "mail-secrets.json";
inline constexpr const char* kPinsFile = "mail-bridge-keys.json";
// Where an unreadable `mail_accounts` value is kept before a change.
inline constexpr std::string_view kUnreadableAccountsKey = "mail_accounts_unreadable";

std::string account_key(std::string_view address);

settings::AccountMap load_accounts(const store::Store& store);
std::optional<Account> account_for(const store::Store& store, std::string_view address);
Status save_account(const store::Store& store, std::string_view address, const Account& account);
// Removes the account and its password (and a remembered bridge key);
// failures are dropped.
void remove_account(const store::Store& store, const std::string& data_dir,
                    std::string_view address);

Status set_account_password(const std::string& data_dir, std::string_view address,
                            const std::optional<std::string>& password);
std::optional<std::string> account_password(const std::string& data_dir, std::string_view address);
// The same read, telling "no password" apart from one that can't be unsealed.
Result<std::optional<std::string>> account_password_checked(const std::string& data_dir,
                                                            std::string_view address);

// The public key a loopback bridge showed when the account was added.
std::string bridge_key(const std::string& data_dir, std::string_view address);
Status remember_bridge_key(const std::string& data_dir, std::string_view address,
                           const std::string& key);

Account preset_account(std::string_view provider, std::string_view address,
                       std::string_view zoho_domain, bool zoho_pro);
std::string provider_display_name(const Account& account);
std::string shared_mailbox_key(std::string_view owner_user, std::string_view shared_address);

ServerParams imap_params(const Account& account);
// Connects and signs in with the IMAP settings of an account.
Result<ImapSession> connect(const Account& account, const std::string& password,
                            const ConnectOptions& options = {});

struct PreparedAccount {
  Account account;
  size_t folder_count = 0;
  std::string display_name;
};

struct ConnectedAccount {
  Account account;
  size_t folder_count = 0;
  VintrelayConnection connection;
};

// The server a connection test is talking to.
enum class CheckStep { Incoming, Outgoing, WebServices };

// What the network-facing registry calls share: the EWS client, connection
// options (time-outs, the test-only CA, a stopper) and, for loopback bridges,
// the key pinned so far; a key accepted on first use is reported in
// `accepted_key`. `on_step`, where set, hears of each server before it is
// tried, with its host (the EWS address for web services); it is called on
// the test's thread.
struct RegistryContext {
  EwsService* ews = nullptr;  // unavailable_ews() when null
  ConnectOptions options;
  std::string* accepted_key = nullptr;
  std::function<void(CheckStep, const std::string& host)> on_step;
  EwsService& ews_service() const { return ews ? *ews : *unavailable_ews(); }
};

// Signs in to the incoming server and lists its folders, then checks the
// outgoing server (the web services for Vintrelay). A server that doesn't
// answer within the options' time-outs fails with a sentence saying so.
Result<size_t> test_connection(const Account& account, const std::string& password,
                               const RegistryContext& context = {});
Result<size_t> add_shared_mailbox(const store::Store& store, const std::string& data_dir,
                                  std::string_view owner_address, std::string_view shared_address,
                                  const RegistryContext& context = {});
Result<std::vector<SharedMailboxOffer>> list_vintrelay_shared_mailboxes(
    const store::Store& store, const std::string& data_dir, std::string_view owner_address,
    const RegistryContext& context = {});
Result<PreparedAccount> prepare_account(const Account& account, const std::string& password,
                                        bool skip_discovery, const RegistryContext& context = {});
Result<ConnectedAccount> connect_vintrelay_in_browser(
    std::string_view address, const std::function<void(const std::string&)>& open,
    const std::atomic<bool>& cancel, const RegistryContext& context = {});

}  // namespace imap
