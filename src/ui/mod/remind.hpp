// Remind me and snooze, undo send and send later, and what the Scheduled &
// Outbox window does: the window's logic, without drawing.
//
// Snoozed mail moves into its mailbox's Snoozed folder with a `snoozed` row
// that remembers where it came from; the sync worker brings it back when
// due. A mailbox without that folder asks the fast worker for one, once,
// and its snoozes wait in `remind.snooze_requests` until the answer.
//
// A sent message is held for the undo delay on the host's monotonic clock
// and queued by the first frame after its due instant (the frame step asks
// for a repaint then). From Send on it is also a scheduled_sends row due at
// the end of the delay, so a window killed meanwhile loses nothing: the
// sync worker releases the row. Undo and the release each take the row in
// one statement or transaction, so the message is queued at most once.
// Nothing the user sent is dropped: a message that can't reach the queue
// opens again as a compose window, and at window close one that can't be
// queued stays scheduled (or, without its row, is kept as a draft and a
// file).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.hpp"
#include "model/message.hpp"
#include "ui/compose/state.hpp"
#include "ui/mod/app.hpp"

namespace ui::remind_ui {

using mod::App;
using mod::HeldSend;

// Fills the toast's Undo-send hook; called when the App is made.
void start_remind(App& app);
// The sync worker released a scheduled message.
void scheduled_sent(App& app);

// Remind me: opens the pop-up for the ids (replacing an open one); with none,
// says "Select a message to set a reminder".
void remind_selected(App& app, std::vector<std::string> ids);
// The H key: the list's selection, else the open message.
void remind_selection(App& app);
// While the Remind me pop-up is open it owns the keyboard: the window's
// shortcuts (H, Ctrl+Z, ...) stay quiet.
bool remind_popup_open(const App& app);
// Snoozes the ids until due, each mailbox into its own Snoozed folder.
void ensure_snoozed_folder(App& app, std::vector<std::string> ids, int64_t due);
// Saves the reminders of one mailbox's messages, then moves them.
void snooze_messages(App& app, std::vector<store::Message> messages, int64_t due,
                     const std::string& snoozed_folder);
// The engine's answer to a folder request.
void snoozed_folder_ready(App& app, const engine::EngineEvent::SnoozedFolderReady& ready);
// "Bring back now": the snoozed ones among the ids return to where they came from.
void unsnooze_selected(App& app, std::vector<std::string> ids);

// The undo-send delay in whole seconds from the `undo_send_secs` setting:
// 5 when absent or unreadable, and when the clock can't reach it from now.
uint64_t undo_send_secs(const App& app);
uint64_t parse_undo_send_secs(const std::optional<std::string>& text);

// The compose window's Send. Fails, holding nothing, when the held message
// can't be written: the window is to stay open then.
util::Status send_with_undo(App& app, model::Outgoing outgoing, compose::ComposeState compose);
// Takes a held message back into a compose window; nothing once it was
// queued, and "Too late to undo" when the sync worker released it first.
void undo_send(App& app, uint64_t held_id);
// Ctrl+Z: the latest held message, else the latest mail action.
void undo_last(App& app);

struct DueSends {
  std::vector<HeldSend> send, keep;
};
DueSends split_due_sends(std::vector<HeldSend> held, bool all,
                         std::chrono::steady_clock::time_point now);
// Queues the held messages that are due (all of them at window close, then
// written to the queue without waking the engine). With a host, asks it to
// draw again when the next one falls due.
void flush_pending_sends(App& app, mod::Host* ui, bool all);

// Send later, and the two actions on a scheduled message.
void schedule_send(App& app, model::Outgoing outgoing, int64_t due);
void cancel_scheduled_send(App& app, int64_t row_id, bool reopen);
void send_scheduled_now(App& app, int64_t row_id);

// The Scheduled & Outbox window's lists, read again when marked stale.
void open_scheduled_outbox(App& app);
void refresh_outbox(App& app);
// Drops a queued change and asks for a full sync to bring the cache back in
// line with the server.
void discard_pending(App& app, int64_t queue_id);
void retry_now(App& app);
// "{} attempt(s): {}", empty for a change that never failed.
std::string attempts_text(const store::PendingOp& op);
// "{due}  ·  To {names}".
std::string scheduled_second_line(const store::ScheduledSend& row, int64_t now);

}  // namespace ui::remind_ui
