// What reminders and sending keep in the window's state: messages waiting
// out their undo-send delay, the open Remind me pop-up, snoozes waiting for
// their mailbox's Snoozed folder, and the Scheduled & Outbox lists as last
// read. App holds one of these as `remind`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/message.hpp"
#include "store/queue.hpp"
#include "store/records.hpp"
#include "store/scheduled.hpp"
#include "ui/compose/state.hpp"

namespace ui::mod {

// One sent message inside its undo delay. The compose state is kept whole so
// that Undo reopens the window with everything the user wrote. The message
// itself is also a scheduled_sends row due at the end of the delay, so that
// a window that dies meanwhile still sends it: the sync worker releases the
// row. row is 0 when that row couldn't be written.
struct HeldSend {
  uint64_t id = 0;
  compose::ComposeState compose;
  model::Outgoing outgoing;
  std::chrono::steady_clock::time_point due;
  int64_t row = 0;
};

// Messages of one mailbox waiting for its Snoozed folder to be created.
struct SnoozeRequest {
  std::vector<store::Message> messages;
  int64_t mailbox_id = 0;
  int64_t due = 0;
};

struct RemindState {
  std::vector<HeldSend> held_sends;  // in the order Send was pressed
  uint64_t next_held_id = 0;

  std::optional<compose::WhenPopup> remind_popup;
  std::vector<SnoozeRequest> snooze_requests;

  // The Scheduled & Outbox window: open flag and its lists, read again only
  // when the queue or the schedule changed (an Outgoing carries its
  // attachments, so reading them every frame is too dear).
  bool show_scheduled_outbox = false;
  bool outbox_stale = true;
  std::vector<store::ScheduledSend> scheduled;
  std::vector<store::PendingOp> pending;
};

}  // namespace ui::mod
