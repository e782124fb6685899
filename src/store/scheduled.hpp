// Send later: finished messages held on this computer until their due
// time, then queued like any other send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/message.hpp"
#include "store/store.hpp"

namespace store {

struct ScheduledSend {
  int64_t id = 0;
  int64_t mailbox_id = 0;  // the sending mailbox; the queued Send is filed under it
  int64_t due = 0;
  model::Outgoing outgoing;
};

// Holds a message until due; returns the row id.
Result<int64_t> schedule_send(const Store& store, int64_t mailbox_id, int64_t due,
                              const model::Outgoing& outgoing);

// Every held message whose text still reads, earliest due first.
Result<std::vector<ScheduledSend>> list_scheduled_sends(const Store& store);

// Removes one held message; false when no row had that id.
Result<bool> delete_scheduled_send(const Store& store, int64_t id);

// Sends one held message now, whatever its due time: removes its row and
// applies and queues its Send (apply_and_queue) in one immediate
// transaction. False when no row had that id: another caller (the sync
// worker's release, a cancel) took it first and nothing was queued here.
Result<bool> release_scheduled_send(const Store& store, int64_t id);

// Every row, readable or not.
Result<int64_t> count_scheduled_sends(const Store& store);

// Queues a Send for each message due at or before now and returns their
// subjects in the order queued. Each release removes the row and queues the
// Send in one immediate transaction: only the caller whose delete removed
// the row queues it, and a failure leaves the message held, never lost.
Result<std::vector<std::string>> send_due_scheduled(const Store& store, int64_t now);

}  // namespace store
