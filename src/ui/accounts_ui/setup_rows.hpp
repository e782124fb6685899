// Two rows of the account windows, drawn with the toolkit: the action row
// at the foot of "Add an email account" (connect, browser sign-in, cancel,
// or the progress of a running sign-in) and the row of each shared mailbox
// the Add Shared Mailbox window offers. Neither talks to a server: they
// raise requests that their windows carry out after drawing.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/theme/palette.hpp"

struct ImFont;

namespace ui::accounts_ui {

struct SignInRow {
  bool busy = false;          // a sign-in job of the window runs
  std::string_view provider;  // "vintrelay", "gmail", "proton", "zoho", "imap"
  // Present while the running job is a browser sign-in: the flag it stops on.
  std::shared_ptr<std::atomic<bool>> browser_stop;
  theme::Color accent;
  // Connect's check: what it is doing (empty: the provider's general
  // words), and whether it can be stopped.
  std::string status;
  bool stoppable = false;
};
struct SignInRequests {
  bool connect = false, browser = false, cancel = false;
  bool stop_check = false;
};

// While busy: a spinner and what is going on (with "Cancel" for a browser
// sign-in, which sets its stop flag, and for a stoppable check, which asks
// for it to stop); otherwise "Connect", for Vintrelay "Sign in with your
// browser", and "Cancel".
void sign_in_actions(const SignInRow& row, SignInRequests& requests);

struct SharedMailboxRow {
  std::string_view name, address;
  const std::vector<std::string>* added = nullptr;  // addresses already added
  bool busy = false;                                // the window is adding one
  theme::Color muted;
  ImFont* medium = nullptr;  // the name's face; the default one when absent
};
// The pending addition: (address, display name).
using SharedAddition = std::optional<std::pair<std::string, std::string>>;

// The name over the address in a block 340 wide, then "Added" when the
// address is exactly one already added, else "Add" (greyed while busy),
// which sets the pending addition.
void shared_mailbox_row(const SharedMailboxRow& row, SharedAddition& pending);

}  // namespace ui::accounts_ui
