// "Add Shared Mailbox": a Microsoft 365 mailbox the user has full access to,
// or a Vintrelay shared mailbox reached through one of the user's Vintrelay
// accounts, whose offered mailboxes are looked up in the background. The
// sync worker does the adding; the window sends one command and waits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

// The Vintrelay accounts that may open shared mailboxes: (address, name) of
// each imap mailbox whose account is Vintrelay's and not itself shared.
std::vector<std::pair<std::string, std::string>> shared_mailbox_owners(const mod::App& app);
// Microsoft 365 can open the mailbox: the session is held and a primary
// mailbox exists.
bool microsoft365_available(const mod::App& app);
// Every cached mailbox's address, lower-cased.
std::vector<std::string> existing_addresses(const mod::App& app);

// Starts a lookup for `owner` sending its one listing on `answers`.
using LookupStart =
    std::function<void(util::Sender<mod::SharedMailboxListing> answers, const std::string& owner)>;
// The lookup of this build: the job on its own thread with the hosted service.
LookupStart lookup_start(const mod::App& app);

// The frame's steps before drawing: the owner kept or chosen, a listing
// taken, and a lookup started for an owner without one (an earlier owner's
// running lookup is abandoned). True while a lookup is still running.
bool shared_mailbox_frame(mod::SharedMailboxForm& form,
                          const std::vector<std::pair<std::string, std::string>>& owners,
                          bool microsoft365, const LookupStart& start);

// A request to add (address, name): dropped while one is in flight; else
// the Microsoft 365 or the Vintrelay command goes to the sync worker.
void request_shared_mailbox(mod::App& app, mod::SharedMailboxForm& form, const std::string& address,
                            const std::string& name);

// The typed address's request: the trimmed text, only when it has an "@".
std::optional<std::string> typed_address(const std::string& address);

// The offered list's tallest height on a screen `screen_height` high.
float shared_list_height(float screen_height);

// The offline periods offered (0: all mail), and a period's label.
const std::vector<uint32_t>& offline_periods();
std::string offline_period_label(uint32_t months);

// The window, drawn while its form is open.
void add_shared_mailbox_window(mod::App& app);
}  // namespace ui::dialogs
