// The queue of changes made on this computer that a server still has to
// take. Features apply a change and queue it here in one transaction
// (store::apply_and_queue in changes.hpp); the engine's replay reads the
// queue in order, deletes what the server accepted and records failures for
// a later try.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/op.hpp"
#include "store/store.hpp"

namespace store {

// One queued change as read back. The row id also fixes the replay order.
struct PendingOp {
  int64_t id = 0;
  int64_t mailbox_id = 0;
  model::Op op;
  int64_t attempts = 0;
  std::optional<std::string> last_error;
  // Why the last try couldn't go (no connection, a "try again later"): kept
  // for the outbox, where nothing else would say why a change still waits.
  std::optional<std::string> waiting_reason;
};

// Appends an operation; returns its row id.
Result<int64_t> add_pending_op(const Store& store, int64_t mailbox_id, const model::Op& op);

// Every readable row in queue order. Rows that don't read as an operation
// are left out (and left in the table); a failing step ends the list early.
// Only a failure to prepare the statement is an error.
Result<std::vector<PendingOp>> list_pending_ops(const Store& store);

// Every row, readable or not; 0 when the count fails.
int64_t count_pending_ops(const Store& store);

// A counted failure; it takes the place of any waiting reason.
Status record_op_failure(const Store& store, int64_t id, std::string_view error_text);
// A failure that counts nothing (the change waits for a connection or for
// the server to take it): only its reason is kept.
Status record_op_waiting(const Store& store, int64_t id, std::string_view reason);
// Removes the row and, in the same transaction, its mark (change_marks.hpp):
// a change that left the queue has none, and one still queued keeps its own.
Status delete_pending_op(const Store& store, int64_t id);

// The server gave a record created here (an event, task or contact) its own
// id. The row takes the new id and, in the same transaction, every queued
// operation that still names the old id is rewritten to the new one, so a
// later edit or delete of that record reaches the record the server made.
// Messages fail with "bad table": they are renamed by rename_message_id.
Status rename_record_id(const Store& store, model::RecordTable table, std::string_view old_id,
                        std::string_view new_id);

// Rewrites queued operations that name the message old_id (the ids of a
// change, the message a Send answers) to new_id; the caller holds the
// transaction that renames the message itself.
Status rewrite_queued_message_ids(const Store& store, std::string_view old_id, std::string_view new_id);

}  // namespace store
