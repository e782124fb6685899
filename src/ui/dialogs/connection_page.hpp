// The Settings window's "Connection" page: which Microsoft 365 account is
// connected (or the invitation to connect one), the sign-in buttons, the
// Advanced section over `mod::App::conn_form` (mode, client ID, tenant) and
// the other mail accounts. It talks to no server: sign-ins go to the sync
// worker (src/ui/mod/actions_app.cpp), or from the demo data to a sign-in of
// their own (src/ui/mod/demo_sign_in.*), a changed connection is saved and
// the App rebuilt.
#pragma once

#include <string>

#include "settings/sign_in.hpp"
#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::dialogs {

// The page's header, top first in the order the page tries them.
enum class ConnectionHeader {
  AccountCard,    // Microsoft 365, signed in, with a primary mailbox
  SignedOut,      // Microsoft 365 with cached mailboxes and no session
  OtherAccounts,  // the real cache holds password accounts only
  Connect,        // demo data, or Microsoft 365 with nothing cached yet
};
ConnectionHeader connection_header(const mod::App& app);
// The mailbox the account card or the signed-out line names: the first
// primary mailbox, else (signed out only) the first one; none when empty.
const store::Mailbox* connection_mailbox(const mod::App& app);
// Whether a Microsoft 365 mailbox is among the real cache's: only then does
// the page speak of a Microsoft 365 session.
bool microsoft_365_in_use(const mod::App& app);

// Apply is offered while the form differs from the saved configuration in
// any byte of its three texts.
bool connection_changed(const settings::SignInConfig& form, const settings::SignInConfig& saved);
// Takes the form as typed, saves "config.json" and asks for the rebuild. A
// failed save is an error toast, and the configuration and the window stay
// as they were.
void apply_connection(mod::App& app, const settings::SignInConfig& form);

// Opens the add-account window on Gmail.
void request_add_account(mod::App& app);

// The page's pieces, top to bottom.
void account_card(mod::App& app, const store::Mailbox& mailbox);
void account_buttons(mod::App& app);
void sign_in_row(mod::App& app);
void connection_grid(settings::SignInConfig& form);
void connection_apply_row(mod::App& app, const settings::SignInConfig& form);
void connection_advanced(mod::App& app, settings::SignInConfig& form);

void connection_page(mod::App& app);

}  // namespace ui::dialogs
