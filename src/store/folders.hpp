// Each mailbox's folder list as the server last reported it, with counts and
// the incremental sync token of every folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// Replaces the mailbox's folder list in one transaction. Folders no longer
// listed go with their cached mail; stored sync tokens survive.
Status sync_folders(const Store& store, int64_t mailbox_id, const std::vector<Folder>& folders);
Result<std::optional<Folder>> get_folder(const Store& store, std::string_view id);
// Tree order, depth first, with nesting levels.
Result<std::vector<Folder>> folders_of_mailbox(const Store& store, int64_t mailbox_id);
Result<std::optional<std::string>> folder_by_well_known(const Store& store, int64_t mailbox_id,
                                                        std::string_view well_known);
// The user folder named "Snoozed" (preferred) or "Snoozed Mail"; none also on failure.
std::optional<std::string> find_snoozed_folder(const Store& store, int64_t mailbox_id);
// Sets the folder's unread and total counts from its messages in the cache.
// `arriving_unread`: an unread message of the folder that another connection
// may not have stored yet; it counts once whether it is there or not (one
// statement, one reading of the cache).
Status recount_folder(const Store& store, std::string_view folder_id,
                      std::optional<std::string_view> arriving_unread = std::nullopt);
Status set_folder_delta(const Store& store, std::string_view folder_id,
                        const std::optional<std::string>& delta);

}  // namespace store
