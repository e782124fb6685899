// Remind me if nobody replies: a sent message comes back to the Inbox when
// its entry falls due and nobody but the user wrote in its conversation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace followup {

// The key that ties a follow-up entry to its sent message: trimmed, reply and
// forward prefixes ("Re:", "Fwd:", "AW:", ...) removed, lower-cased.
std::string normalize_subject(std::string_view subject);

}  // namespace followup

namespace store {

// Records an entry; subject_key is a normalize_subject key.
Status add_followup(const Store& store, int64_t mailbox_id, std::string_view subject_key,
                    const std::vector<std::string>& recipients, int64_t sent_at, int64_t due);

// (entry id, due) of the entry for a sent message shown in the reading pane:
// same mailbox and key, sent less than 600 s from its received time, nearest
// first. None also when the lookup fails.
std::optional<std::pair<int64_t, int64_t>> find_followup(const Store& store,
                                                         const Message& message);
// Forgets one entry: the message no longer comes back.
Status cancel_followup(const Store& store, int64_t id);

// The due pass: brings back each sent message that got no answer (applied and
// queued as a MarkRead and a Move, then a woken reminder row), and returns
// those headers as they were before the move.
Result<std::vector<Message>> run_due_followups(const Store& store, int64_t now);

}  // namespace store
