// The add-account form's background jobs. Each runs on a thread of its own
// (unnamed, detached), owns what it was given, sends its one answer on the
// form's channel and asks for a repaint, so the form finds the answer on the
// next frame. A closed channel is ignored: the form may be gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// What a running check is doing, as the form's status line says it:
// written by the check's thread, read by the form's frames.
class CheckProgress {
 public:
  void set(std::string text);
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// "Signing in to the incoming server imap.example.com…" and the like.
std::string check_step_text(imap::CheckStep step, std::string_view host);

// The check's bound on each connect, greeting and answer: 30 s, or the
// milliseconds TAMSIVANE_ACCOUNT_CHECK_TIMEOUT_MS gives (for tests).
imap::net::Timeouts check_timeouts();

// Checks the settings of an account before it is saved: a Vintrelay account
// is completed with imap::prepare_account (`skip_discovery` is the form's
// option), any other is signed in to with imap::test_connection. With
// `progress`, each server is named there before it is tried.
void test_account_job(util::Sender<AccountAnswer> answers, settings::Account account,
                      std::string password, bool skip_discovery, Repaint repaint,
                      imap::RegistryContext context = {},
                      std::shared_ptr<CheckProgress> progress = nullptr);

// Opens an address in the desktop's default handler; a failure is ignored.
void open_in_browser(const std::string& address);

// Connects a Vintrelay account through the browser sign-in for the typed
// address; the form sets `cancel` to give up waiting.
void connect_vintrelay_job(util::Sender<AccountAnswer> answers, std::string address,
                           std::shared_ptr<std::atomic<bool>> cancel, Repaint repaint,
                           imap::RegistryContext context = {},
                           std::function<void(const std::string&)> open = open_in_browser);

}  // namespace ui::accounts_ui
