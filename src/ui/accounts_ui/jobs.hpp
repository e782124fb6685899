// The add-account form's background jobs. Each runs on a thread of its own
// (unnamed, detached), owns what it was given, sends its one answer on the
// form's channel and asks for a repaint, so the form finds the answer on the
// next frame. A closed channel is ignored: the form may be gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "imap/registry.hpp"
#include "settings/accounts.hpp"
#include "util/channel.hpp"

namespace ui::accounts_ui {

using Repaint = std::function<void()>;

// The form's answer: an error text, or the account as it will be saved.
struct AccountAnswer {
  std::optional<std::string> error;
  // Set on success. For a Vintrelay account it is the completed one (servers
  // found, the display name from the server); otherwise the one checked.
  std::optional<settings::Account> account;
  size_t folder_count = 0;
  std::string display_name;
  // The browser connection's sign-in, for the password store.
  std::optional<imap::VintrelayConnection> connection;
};

// Checks the settings of an account before it is saved: a Vintrelay account
// is completed with imap::prepare_account (`skip_discovery` is the form's
// option), any other is signed in to with imap::test_connection.
void test_account_job(util::Sender<AccountAnswer> answers, settings::Account account,
                      std::string password, bool skip_discovery, Repaint repaint,
                      imap::RegistryContext context = {});

// Opens an address in the desktop's default handler; a failure is ignored.
void open_in_browser(const std::string& address);

// Connects a Vintrelay account through the browser sign-in for the typed
// address; the form sets `cancel` to give up waiting.
void connect_vintrelay_job(util::Sender<AccountAnswer> answers, std::string address,
                           std::shared_ptr<std::atomic<bool>> cancel, Repaint repaint,
                           imap::RegistryContext context = {},
                           std::function<void(const std::string&)> open = open_in_browser);

}  // namespace ui::accounts_ui
