// A change the user, a rule, a timer or an agent makes, applied to the cache
// at once so every view shows it before any server has seen it, and queued
// (queue.hpp) for the engine to carry to the server. Both happen in one
// transaction through apply_and_queue: a change in the cache that never
// reached the queue would be quietly undone by the next sync.
#pragma once

#include <string>
#include <vector>

#include "model/op.hpp"
#include "store/store.hpp"

namespace store {

// Applies the operation in one immediate transaction: it takes effect whole,
// folder counts included, or not at all. Returns the folders whose contents
// or counts changed (for a Move, the messages' folders then the destination).
Result<std::vector<std::string>> apply_op_locally(const Store& store, const model::Op& op);

// Which half of apply_and_queue failed. A failed commit counts as Queue: the
// change never reached the queue (and the cache was left as it was).
enum class ChangeStep { Apply, Queue };

struct QueuedChange {
  std::vector<std::string> folders;  // as apply_op_locally answers them
  int64_t pending_id = 0;            // the queue row
};

// Applies the operation and queues it for mailbox_id in one immediate
// transaction (a savepoint inside a caller's transaction). On failure
// nothing of it is left: neither the cache change nor the queue row; when
// failed_step is given it says which half failed.
Result<QueuedChange> apply_and_queue(const Store& store, int64_t mailbox_id, const model::Op& op,
                                     ChangeStep* failed_step = nullptr);

// The distinct folders of the cached messages among ids, in order of first
// appearance; ids that aren't cached are skipped.
Result<std::vector<std::string>> folders_of_messages(const Store& store,
                                                     const std::vector<std::string>& ids);

}  // namespace store
