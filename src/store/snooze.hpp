// Remind me: mail parked in its mailbox's Snoozed folder until a due time,
// then brought back to where it came from, unread, and kept on top of the
// list as a reminder for a while.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// One row of the snoozed table: waiting while woke is empty, a reminder
// once it holds the time it came back.
struct SnoozedMessage {
  std::string message_id;
  int64_t mailbox_id = 0;
  std::string origin_folder;  // where it returns; once woken, where it returned to
  int64_t due = 0;
  std::optional<int64_t> woke;
  std::string subject;  // the message's, when the row was written
  std::string from_addr;
  int64_t received = 0;

  bool operator==(const SnoozedMessage&) const = default;
};

// Records a snooze while the message is still in its folder. Snoozing again
// before it woke keeps the first origin.
Status snooze_message(const Store& store, const Message& message, int64_t due);

// Every row, earliest due first.
Result<std::vector<SnoozedMessage>> list_snoozed(const Store& store);

// Deletes the rows of the ids, in order, stopping at the first failure.
Status unsnooze(const Store& store, const std::vector<std::string>& message_ids);

// Writes one whole row (replacing any row of that message).
Status put_snoozed_row(const Store& store, const SnoozedMessage& row, int64_t created);

// The wake-up pass: brings back the due messages that still lie in the
// Snoozed folder, applying and queueing a MarkRead (unread) and a Move for
// each, then clears reminders that are old, read or no longer in place.
// Returns the headers brought back (as they were before the move).
Result<std::vector<Message>> wake_snoozed(const Store& store, int64_t now);

// Marks the message unread and moves it to dest, both changes applied and
// queued under the mailbox in one transaction: a failure leaves neither.
// Shared by the snooze and follow-up passes.
Status bring_back_message(const Store& store, const Message& message, const std::string& dest,
                          int64_t mailbox_id);

}  // namespace store
