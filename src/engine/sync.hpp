// The sync worker's work: full passes over the mailboxes, single mailbox and
// folder passes, and the due timers (snoozed mail, follow-ups, scheduled
// sends).
#pragma once

#include <string>

#include "engine/engine.hpp"
#include "store/records.hpp"

namespace engine {

// One mailbox: folders, their headers, rules over new Inbox mail, pruning,
// calendar, contacts, directory, tasks, body prefetch and the sync status.
// `progress` announces the pass on the status line.
void sync_mailbox(Engine& engine, const store::Mailbox& mailbox, bool progress);

// One folder's changes since its stored token. Also used by the replay to
// refresh Sent Items.
util::Status sync_folder(Engine& engine, const store::Mailbox& mailbox,
                         const store::Folder& folder);

// Serves SyncCommand::SyncFolder.
void sync_folder_now(Engine& engine, const std::string& folder_id);

// One round of the due timers.
void run_due_timers(Engine& engine);

// The body of a message for the local rules, fetched and cached when needed.
std::optional<std::string> ensure_body(Engine& engine, const store::Mailbox& mailbox,
                                       const std::string& message_id);

// The most recently received of a non-empty list; the later one in list
// order on equal times.
const store::Message& most_recent(const std::vector<store::Message>& messages);

// Reconciles the local tags with the primary mailbox's categories.
util::Status sync_categories(Engine& engine);

}  // namespace engine
