// Connects the views to the actions they call: the panes' compose and mail
// shortcut hooks and the reading pane's hooks. Filled when the App is made.
#pragma once

#include "ui/mod/app.hpp"
#include "ui/panes/shortcuts.hpp"

namespace ui::mod {

void install_seams(App& app);

// A mail-group shortcut the panes pass on. While the Remind me pop-up is
// open it owns the keyboard and these stay quiet.
void run_mail_shortcut(App& app, panes::Shortcut shortcut);

// The first mailbox of kind primary, else the first; none without mailboxes.
const store::Mailbox* primary_mailbox(const App& app);
// Ctrl+Shift+I: the Inbox of the first primary mailbox, else of the first.
void open_primary_inbox(App& app);

}  // namespace ui::mod
