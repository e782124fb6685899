// The accounts a cache's mailboxes are really served by, named the way the
// status bar's "Connected to:" and the service's log show them. The main
// backend (the demo or Microsoft 365) counts only while a mailbox it serves
// is there: a cache of IMAP accounts alone is not "Demo (offline)".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace ui::mod {

// The provider of a mailbox of kind Imap as its account names it ("Gmail",
// "Vintrelay", "IMAP" when the account is gone); nothing for other kinds.
std::optional<std::string> mailbox_provider(const store::Store& store,
                                            const store::Mailbox& mailbox);

// "Demo (offline), Gmail": the main backend's name ("Microsoft 365" in that
// mode, else `backend_kind`) when a mailbox not of kind Imap is there, then
// each provider of `providers` once, in mailbox order; "no accounts" when
// nothing is left.
std::string accounts_in_use_text(const std::vector<store::Mailbox>& mailboxes,
                                 const std::map<int64_t, std::string>& providers, bool m365,
                                 std::string_view backend_kind);
// The same over the cache's mailboxes and their accounts.
std::string accounts_in_use_text(const store::Store& store, bool m365,
                                 std::string_view backend_kind);

}  // namespace ui::mod
