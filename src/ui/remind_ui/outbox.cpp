/*
 * Draws the scheduled messages, the pending changes and the snooze bar's buttons, rebuilding them
 * from app.remind on every frame. The body refreshes the lists first and then draws them. A press
 * never changes a list while its rows are being walked: Discard travels up as a queue id and is
 * carried out after the loop, and a scheduled row's button is only noted in the caller's slot, for
 * run_scheduled_action to carry out.
 */
#include "ui/remind_ui/outbox.hpp"

#include <imgui.h>

#include "ui/mod/actions_internal.hpp"
#include "ui/mod/remind.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::remind_ui {

namespace {

// A font that was not loaded falls back to the current one, so callers can read FontSize without a
// null check.
ImFont* or_default(ImFont* f) { return f ? f : ImGui::GetFont(); }

// Also serves for the failed colour. The text is drawn unformatted, so a percent sign in a mailbox
// name stays literal.
void muted_text(theme::Color color, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(color));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

// The scale turns the font's own size into 14 pixels: a 16 pixel font gets 0.875. It belongs to
// the window, so it goes back to 1 before the font is popped, or the text after it would be scaled
// too.
void heading(const theme::Fonts& fonts, const char* icon, const char* text) {
  ImFont* medium = or_default(fonts.medium);
  ImGui::PushFont(medium);
  ImGui::SetWindowFontScale(14.0f / medium->FontSize);
  ImGui::TextUnformatted((std::string(icon) + text).c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

}  // namespace

// The values are matched by position: muted, row_background, failed.
OutboxColors outbox_colors(const theme::Palette& p) { return {p.text_muted, p.panel, p.red}; }

// The group makes the subject and the line below it one layout item.
void scheduled_row_text(const store::ScheduledSend& row, const theme::Fonts& fonts,
                        const OutboxColors& colors, int64_t now) {
  ImGui::BeginGroup();
  ImFont* medium = or_default(fonts.medium);
  ImGui::PushFont(medium);
  ImGui::SetWindowFontScale(13.5f / medium->FontSize);
  ImGui::TextUnformatted(row.outgoing.subject.empty() ? "(no subject)"
                                                      : row.outgoing.subject.c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  muted_text(colors.muted, scheduled_second_line(row, now));
  ImGui::EndGroup();
}

// Writes the slot only on a press, so an action noted by an earlier row survives the rows drawn
// after it.
void scheduled_row_buttons(const store::ScheduledSend& row,
                           std::optional<ScheduledAction>& action) {
  using Kind = ScheduledAction::Kind;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The width a SmallButton will take: its label plus the frame padding on both sides. It has to
  // be known before drawing, as the positions are worked out from the right.
  auto width = [&](const char* label) {
    return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
  };
  // Laid out from the right edge leftwards, so they read Send now, Edit, Cancel.
  const float right = ImGui::GetWindowContentRegionMax().x - 10;
  // With right at 390, widths of 50, 40 and 70 and a spacing of 8, Cancel starts at 340, Edit at
  // 292 and Send now at 214.
  const float cancel_x = right - width("Cancel");
  const float edit_x = cancel_x - style.ItemSpacing.x - width("Edit");
  const float send_x = edit_x - style.ItemSpacing.x - width("Send now");
  const float y = ImGui::GetCursorPosY();
  // The labels repeat in each row, so the row id keeps their ImGui ids apart.
  ImGui::PushID(static_cast<int>(row.id));
  // Each button moves the cursor to a new line, so all three are placed with the y saved before
  // the first.
  ImGui::SetCursorPos(ImVec2(send_x, y));
  if (ImGui::SmallButton("Send now")) action = ScheduledAction{row.id, Kind::SendNow};
  ImGui::SetCursorPos(ImVec2(edit_x, y));
  if (ImGui::SmallButton("Edit")) action = ScheduledAction{row.id, Kind::Edit};
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open it as a draft again");
  ImGui::SetCursorPos(ImVec2(cancel_x, y));
  if (ImGui::SmallButton("Cancel")) action = ScheduledAction{row.id, Kind::Cancel};
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Don't send this message");
  ImGui::PopID();
}

// Text and buttons share one band: the cursor returns to the top after the text, and ends below
// whichever of the two reaches lower.
void scheduled_row(const store::ScheduledSend& row, const theme::Fonts& fonts,
                   const OutboxColors& colors, std::optional<ScheduledAction>& action,
                   int64_t now) {
  const float top = ImGui::GetCursorPosY();
  scheduled_row_text(row, fonts, colors, now);
  const float bottom = ImGui::GetCursorPosY();
  ImGui::SetCursorPosY(top);
  scheduled_row_buttons(row, action);
  ImGui::SetCursorPosY(std::max(bottom, ImGui::GetCursorPosY()));
}

void scheduled_row_frame(const store::ScheduledSend& row, const theme::Fonts& fonts,
                         const OutboxColors& colors, std::optional<ScheduledAction>& action,
                         int64_t now) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The background's height is known only once the content is laid out. The content therefore goes
  // to channel 1 first and the fill to channel 0 afterwards; merging puts channel 0 underneath.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(min.x + 10, min.y + 7));
  ImGui::BeginGroup();
  scheduled_row(row, fonts, colors, action, now);
  ImGui::EndGroup();
  // The rectangle is that of the group just ended. For a frame starting at y 100, content of 36
  // pixels runs from 107 to 143 and the background ends at 150.
  const float bottom = ImGui::GetItemRectMax().y + 7;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(min, ImVec2(min.x + width, bottom), theme::im(colors.row_background), 8);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(min.x, bottom));
  // An item of no height that claims the full width and lets the layout go on below the
  // background.
  ImGui::Dummy(ImVec2(width, 0));
}

// The offset given to SameLine counts from the window's left edge, which puts the button flush
// right on the line of the item before it.
bool discard_button(int64_t queue_id) {
  ImGui::PushID(static_cast<int>(queue_id));
  const float w = ImGui::CalcTextSize("Discard").x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - w);
  const bool pressed = ImGui::SmallButton("Discard");
  ImGui::PopID();
  return pressed;
}

bool outbox_row(const mod::App& app, const store::PendingOp& op, const OutboxColors& colors) {
  ImGui::TextUnformatted(op.op.fmt().c_str());
  const auto* mailbox = mod::find_mailbox(app, op.mailbox_id);
  ImGui::SameLine();
  // A change whose mailbox is not found still gets its row, with an empty name.
  muted_text(colors.muted, mailbox ? mailbox->display_name : std::string());
  if (const std::string attempts = attempts_text(op); !attempts.empty()) {
    ImGui::SameLine();
    muted_text(colors.failed, attempts);
  }
  // Drawn before the waiting reason because it joins the line of the last item; after the reason
  // it would land beside that text.
  const bool discard = discard_button(op.id);
  // Set while the change waits without counting a try (no connection, a
  // server asking to try later), so the reason shows even when the tries
  // were the background service's.
  if (op.waiting_reason && !op.waiting_reason->empty()) {
    ImGui::Indent();
    // Zero wraps at the right edge of the window's content, so a long reason takes more lines.
    ImGui::PushTextWrapPos(0);
    widgets::text("Waiting: " + *op.waiting_reason, colors.muted);
    ImGui::PopTextWrapPos();
    ImGui::Unindent();
  }
  return discard;
}

// Every row is drawn even after a press, and the id is handed back for the caller to act on once
// the loop over pending is done.
std::optional<int64_t> outbox_list(const mod::App& app, const OutboxColors& colors) {
  std::optional<int64_t> discard;
  for (const auto& op : app.remind.pending)
    if (outbox_row(app, op, colors)) discard = op.id;
  return discard;
}

bool retry_now_button() { return ImGui::Button("Retry now"); }

void scheduled_outbox_body(mod::App& app, const theme::Fonts& fonts, const OutboxColors& colors,
                           std::optional<ScheduledAction>& action, int64_t now) {
  refresh_outbox(app);
  const auto& r = app.remind;
  // With nothing scheduled, both headings are left out and the pending changes stand alone.
  if (!r.scheduled.empty()) {
    heading(fonts, theme::icon::kCalendar, "  Scheduled to send");
    muted_text(colors.muted, "Sent from this computer at the time shown; it needs to be on then.");
    ImGui::Dummy(ImVec2(0, 4));
    for (const auto& row : r.scheduled) {
      scheduled_row_frame(row, fonts, colors, action, now);
      ImGui::Dummy(ImVec2(0, 4));
    }
    ImGui::Dummy(ImVec2(0, 6));
    heading(fonts, theme::icon::kMail, "  Outbox & pending changes");
  }
  if (r.pending.empty()) muted_text(colors.muted, "Everything has been sent to the server.");
  std::optional<int64_t> discard;
  // Room kept for the Retry button: the negative child height means "up to this far from the
  // bottom". A frame height with spacing of 27 and an item spacing of 4 leave 31 pixels.
  const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
  if (ImGui::BeginChild("outbox-rows", ImVec2(0, -footer))) discard = outbox_list(app, colors);
  // ImGui wants EndChild whatever BeginChild answered, so it stays outside the condition.
  ImGui::EndChild();
  if (discard) discard_pending(app, *discard);
  if (retry_now_button()) retry_now(app);
}

// Edit and Cancel both withdraw the scheduled message and differ in the flag they pass. Only Edit
// hides the window; the other two leave it showing.
void run_scheduled_action(mod::App& app, const ScheduledAction& action) {
  using Kind = ScheduledAction::Kind;
  switch (action.kind) {
    case Kind::SendNow:
      send_scheduled_now(app, action.row_id);
      break;
    case Kind::Edit:
      cancel_scheduled_send(app, action.row_id, true);
      app.remind.show_scheduled_outbox = false;
      break;
    case Kind::Cancel:
      cancel_scheduled_send(app, action.row_id, false);
      break;
  }
}

// The message id scopes the buttons, and each action gets a list of just that message. The
// transparent button colour leaves only the accent text at rest; both pushed colours are popped at
// the end.
void snooze_bar_buttons(mod::App& app, const std::string& message_id, bool woken,
                        theme::Color accent) {
  ImGui::PushID(message_id.c_str());
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(accent));
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  auto change = [&](const char* label) {
    if (ImGui::SmallButton(label)) remind_selected(app, {message_id});
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("H");
  };
  if (!woken) {
    if (ImGui::SmallButton("Bring back now")) unsnooze_selected(app, {message_id});
    ImGui::SameLine();
    change("Change\xe2\x80\xa6");
  } else {
    change("Snooze again\xe2\x80\xa6");
  }
  ImGui::PopStyleColor(2);
  ImGui::PopID();
}

}  // namespace ui::remind_ui
