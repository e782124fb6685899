// Mailboxes kept in the cache: adding, listing, settings, sync outcome,
// clearing for a rebuild, removal, pruning to the months kept, size estimate.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

std::string_view mailbox_kind_text(MailboxKind kind);
// Exact comparison: anything but "shared", "delegate" or "imap" is Primary.
MailboxKind mailbox_kind_from_text(std::string_view text);

// Adds a mailbox, or re-enables the one with that address (any letter case)
// and gives it the new display name. Returns the id.
Result<int64_t> add_mailbox(const Store& store, std::string_view address,
                            std::string_view display_name, MailboxKind kind, int32_t cache_months);
Result<std::vector<Mailbox>> list_mailboxes(const Store& store);
Result<std::optional<Mailbox>> get_mailbox(const Store& store, int64_t id);
Status update_mailbox_settings(const Store& store, const Mailbox& mailbox);
Status set_mailbox_sync_status(const Store& store, int64_t id, bool success,
                               const std::optional<std::string>& error_text);
// Drops the mailbox's cached server data (mail, folders, events, contacts,
// tasks) in one transaction; local state such as the queue survives.
Status clear_mailbox(const Store& store, int64_t id);
Status remove_mailbox(const Store& store, int64_t id);
// Deletes mail older than the mailbox's months, flagged mail excepted.
Status prune_mailbox(const Store& store, const Mailbox& mailbox);
// (message count, estimated bytes).
Result<std::pair<int64_t, int64_t>> mailbox_cache_size(const Store& store, int64_t id);

}  // namespace store
