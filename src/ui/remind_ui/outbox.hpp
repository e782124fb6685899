// The Scheduled & Outbox window's content, the snooze bar's buttons, and the
// mapping of a scheduled row's button to its action. The window frame around
// the content belongs to the dialog host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::remind_ui {

// A button of a scheduled row, reported to the host; at most one a frame.
struct ScheduledAction {
  enum class Kind : uint8_t { SendNow = 0, Edit = 1, Cancel = 2 };
  int64_t row_id = 0;
  Kind kind = Kind::SendNow;
  bool operator==(const ScheduledAction&) const = default;
};

struct OutboxColors {
  theme::Color muted, row_background, failed;
};
OutboxColors outbox_colors(const theme::Palette& palette);

// The content: the scheduled messages (when there are any) and the queued
// changes, from the lists as last read (mod::refresh_outbox reads them again
// when they changed). Carries out Discard and Retry now itself; reports a
// scheduled row's button through the slot. now is the wall clock, for the
// due labels.
void scheduled_outbox_body(mod::App& app, const theme::Fonts& fonts, const OutboxColors& colors,
                           std::optional<ScheduledAction>& action, int64_t now);

void scheduled_row_frame(const store::ScheduledSend& row, const theme::Fonts& fonts,
                         const OutboxColors& colors, std::optional<ScheduledAction>& action,
                         int64_t now);
void scheduled_row(const store::ScheduledSend& row, const theme::Fonts& fonts,
                   const OutboxColors& colors, std::optional<ScheduledAction>& action, int64_t now);
void scheduled_row_text(const store::ScheduledSend& row, const theme::Fonts& fonts,
                        const OutboxColors& colors, int64_t now);
void scheduled_row_buttons(const store::ScheduledSend& row, std::optional<ScheduledAction>& action);
// Answers the queue id whose Discard was pressed.
std::optional<int64_t> outbox_list(const mod::App& app, const OutboxColors& colors);
bool outbox_row(const mod::App& app, const store::PendingOp& op, const OutboxColors& colors);
bool discard_button(int64_t queue_id);
bool retry_now_button();

// What the host does with a reported action: Send now, Edit (which closes
// the window so the reopened message is in view), Cancel.
void run_scheduled_action(mod::App& app, const ScheduledAction& action);

// The reading pane's snooze bar: "Bring back now" and "Change…" while the
// message is hidden, "Snooze again…" once it came back.
void snooze_bar_buttons(mod::App& app, const std::string& message_id, bool woken,
                        theme::Color accent);

}  // namespace ui::remind_ui
