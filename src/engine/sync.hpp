// The sync worker's work: full passes over the mailboxes, single mailbox and
// folder passes, and the due timers (snoozed mail, follow-ups, scheduled
// sends).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "store/records.hpp"

namespace engine {

// One mailbox: folders, their headers, rules over new Inbox mail, pruning,
// calendar, contacts, directory, tasks, body prefetch and the sync status.
// `progress` announces the pass on the status line.
void sync_mailbox(Engine& engine, const store::Mailbox& mailbox, bool progress);

// One folder's changes since its stored token. Also used by the replay to
// refresh Sent Items. `stored`, when given, is set when a page changed
// messages.
util::Status sync_folder(Engine& engine, const store::Mailbox& mailbox, const store::Folder& folder,
                         bool* stored = nullptr);

// One page a backend hands over in a folder sync, stored in one
// transaction: its headers, the bodies that came along, and the removals.
// The headers take their bodies' previews in place (storing the page again
// stores the same); the bodies are read where they lie.
util::Status store_page(const store::Store& store, const std::string& folder_id,
                        std::vector<store::Message>& page, const std::vector<std::string>& removed,
                        const std::vector<store::MessageBody>& bodies);
inline util::Status store_page(const store::Store& store, const std::string& folder_id,
                               std::vector<store::Message>&& page,
                               const std::vector<std::string>& removed,
                               const std::vector<store::MessageBody>& bodies) {
  return store_page(store, folder_id, page, removed, bodies);
}

// Prefetched bodies stored in one transaction; a body whose message is no
// longer cached is left out.
util::Status store_prefetched(const store::Store& store,
                              const std::vector<store::MessageBody>& bodies);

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
