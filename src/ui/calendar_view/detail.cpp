// The detail panel of the selected event, its response buttons and the
// deletion of the user's own events.
#include <imgui.h>

#include <algorithm>

#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/mod/actions.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

using model::EventResponse;
using reading::Family;

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

std::string with_glyph(const char* glyph, const std::string& text) {
  return std::string(glyph) + "  " + text;
}

}  // namespace

void respond_to_event(mod::App& app, const model::CalEvent& event, EventResponse response) {
  const auto queued = mod::queue_op(app, event.mailbox_id,
                                    model::Op{model::Op::RespondEvent{event.id, response, ""}});
  if (response == EventResponse::Declined) app.actions.calendar.selected.reset();
  if (queued.ok()) mod::push_toast(app, "Response sent: " + response_text(response));
}

void delete_event(mod::App& app, const model::CalEvent& event) {
  // A failure has its toast from the queueing; the panel closes either way.
  (void)mod::queue_op(app, event.mailbox_id, model::Op{model::Op::DeleteEvent{event.id}});
  app.actions.calendar.selected.reset();
}

void show_response_buttons(mod::App& app, const model::CalEvent& event) {
  struct Choice {
    std::string label;
    EventResponse value;
  };
  const Choice choices[] = {
      {std::string(theme::icon::kCheck) + " Accept", EventResponse::Accepted},
      {"? Tentative", EventResponse::Tentative},
      {std::string(theme::icon::kClose) + " Decline", EventResponse::Declined},
  };
  std::optional<EventResponse> clicked;
  for (size_t i = 0; i < std::size(choices); ++i) {
    if (i > 0) ImGui::SameLine();
    widgets::ButtonLook look;
    if (event.response == choices[i].value) look.fill = app.palette.accent_bg_strong;
    if (widgets::button(choices[i].label, "", look)) clicked = choices[i].value;
  }
  if (clicked) respond_to_event(app, event, *clicked);
}

void show_event_detail(mod::App& app, const model::CalEvent& event) {
  CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const theme::Color colour = paint::event_colour(app, event.mailbox_id);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  dl->AddRectFilled(row, ImVec2(row.x + 4, row.y + 22), theme::im(colour), 2);
  ImGui::SetCursorScreenPos(ImVec2(row.x + 12, row.y));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 12 - 34, 40.0f));
  widgets::text(event.subject, p.text, paint::font(Family::Bold, 17), 17);
  ImGui::PopTextWrapPos();
  const float after_title = ImGui::GetCursorScreenPos().y;
  ImGui::SetCursorScreenPos(ImVec2(row.x + width - 26, row.y));
  ImGui::PushID("cal-detail-close");
  if (widgets::icon_button(theme::icon::kClose, "", "Close")) view.selected.reset();
  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(after_title, row.y + 24)));
  space(6);

  widgets::text(with_glyph(theme::icon::kClock, when_text(event)), p.text);
  if (event.recurring) widgets::text(with_glyph(theme::icon::kRefresh, "Recurring"), p.text_muted);
  if (!event.location.empty()) widgets::text(with_glyph(paint::kMapPin, event.location), p.text);
  if (const auto* mailbox = find_mailbox(app.mailboxes, event.mailbox_id))
    widgets::text(with_glyph(theme::icon::kCalendar, mailbox->display_name), colour);
  if (event.is_online && !event.join_url.empty()) {
    space(6);
    if (widgets::button("Join Teams meeting", "",
                        {.fill = p.accent, .text_colour = theme::rgb(0xFFFFFF)}) &&
        app.host)
      app.host->open_address(event.join_url);  // refused addresses do nothing
  }
  space(8);
  if (const auto organizer = organizer_text(event)) {
    widgets::text("Organizer", p.text_muted);
    widgets::text(*organizer, p.text);
  }
  if (!event.attendees.empty()) {
    widgets::text("Attendees (" + std::to_string(event.attendees.size()) + ")", p.text_muted);
    for (size_t i = 0; i < event.attendees.size() && i < kListedAttendees; ++i)
      widgets::text(person_text(event.attendees[i]), p.text);
  }
  if (answerable(event.response)) {
    space(8);
    widgets::text("Your response: " + response_text(event.response), p.text_muted);
    show_response_buttons(app, event);
  }
  if (!event.body.empty()) {
    space(8);
    ImGui::Separator();
    const float wrap = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
    const float body_h = ImGui::CalcTextSize(event.body.c_str(), nullptr, false, wrap - 16).y + 8;
    if (ImGui::BeginChild("cal-detail-body", ImVec2(0, std::min(body_h, 220.0f)))) {
      ImGui::PushTextWrapPos(0);
      widgets::text(event.body, p.text);
      ImGui::PopTextWrapPos();
    }
    ImGui::EndChild();
  }
  space(10);
  if (deletable(event.response) &&
      widgets::button(std::string(theme::icon::kTrash) + " Delete", ""))
    delete_event(app, event);
}

}  // namespace ui::calendar
