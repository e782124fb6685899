// The month grid: six weeks of cells, each listing the day's events that
// fit and a "+{} more" line for the rest.
#include <imgui.h>

#include <algorithm>

#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

using date::year_month_day;
using reading::Family;
using theme::im;

// The header puts name j over column j and a cell goes to column c % 7, so the dates from
// days_in_view have to begin on a Sunday.
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

}  // namespace

void show_month_grid(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float left = origin.x, top = origin.y;
  // The 24 pixels taken off the height are the weekday row; a 700 by 624 area gives cells of 100
  // by 100.
  const float cw = avail.x / 7, ch = (avail.y - 24) / 6;
  ImGui::Dummy(ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int j = 0; j < 7; ++j)
    paint::text(dl, Family::Proportional, 12,
                ImVec2(left + static_cast<float>(j) * cw + 8, top + 4), p.text_muted, kWeekdays[j],
                cw - 8);
  const int lines = month_lines(ch);
  const auto days = days_in_view(view.date, CalMode::Month);
  const year_month_day today = calendar::today(paint::now(app));
  // Clicks are kept until the loop ends, because the cells still to be drawn compare themselves
  // with view.date.
  std::optional<year_month_day> clicked_day;
  std::optional<std::string> clicked_event;
  for (size_t c = 0; c < days.size(); ++c) {
    const year_month_day d = days[c];
    const float x = left + static_cast<float>(c % 7) * cw;
    // Cell 9 lands in column 2 of the second row.
    const float y = top + 24 + static_cast<float>(c / 7) * ch;
    // The ids "mday" and "more" are the same in every cell, and an event spanning days can appear
    // in several, so the cell index keeps them apart.
    ImGui::PushID(static_cast<int>(c));
    dl->AddRect(ImVec2(x, y), ImVec2(x + cw, y + ch), im(p.border), 0, 0, 0.5f);
    if (d.month() != view.date.month() || d.year() != view.date.year())
      dl->AddRectFilled(ImVec2(x + 0.5f, y + 0.5f), ImVec2(x + cw - 0.5f, y + ch - 0.5f),
                        im(p.panel));
    // The first of a month also carries the month's name, hence the wider pill behind it when it
    // is today.
    const bool first = d.day() == date::day{1};
    const std::string label = util::format_local(date::local_days(d), first ? "%b %-d" : "%-d");
    const bool is_today = d == today;
    if (is_today)
      dl->AddRectFilled(ImVec2(x + 4, y + 4), ImVec2(x + 4 + (first ? 46 : 24), y + 24),
                        im(p.accent), 10);
    const ImVec2 size = paint::text_size(Family::Medium, 12.5f, label);
    const ImVec2 at(x + 9, y + 6);
    paint::text(dl, Family::Medium, 12.5f, at, is_today ? theme::rgb(0xFFFFFF) : p.text, label,
                cw - 9);
    if (paint::area("mday", ImVec2(at.x - 4, at.y - 4),
                    ImVec2(at.x + size.x + 4, at.y + size.y + 4)))
      clicked_day = d;
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, label);
    const int64_t start = day_start(d), end = day_end(d);
    const auto events = events_of_day(view.events, start, end, Which::Both);
    // The "more" line is drawn in slot lines - 1, so whenever more is above zero, shown has to
    // stay at or below lines - 1 or the two would overlap. With 4 lines it sits 28 + 19 * 3 = 85
    // pixels below the cell's top.
    const CellLines shown = cell_lines(events.size(), lines);
    for (size_t i = 0; i < shown.shown; ++i) {
      const model::CalEvent& e = view.events[events[i]];
      const ImVec2 a(x + 3, y + 28 + 19 * static_cast<float>(i));
      // A row is 17 high on a pitch of 19, which leaves 2 pixels between neighbours' click areas.
      const ImVec2 b(a.x + cw - 6, a.y + 17);
      const theme::Color colour = paint::event_colour(app, e.mailbox_id);
      std::string text = e.subject;
      if (e.all_day) {
        dl->AddRectFilled(a, b, im(paint::at_opacity(colour, 22)), 3);
      } else {
        dl->AddCircleFilled(ImVec2(x + 8, (a.y + b.y) / 2), 3, im(colour));
        text = util::format_local(util::current_zone(), e.start, "%-I:%M%P") + " " + e.subject;
      }
      paint::text_mid(dl, Family::Proportional, 11.5f, x + 15, (a.y + b.y) / 2, p.text, text,
                      cw - 20);
      if (paint::area("mev-" + e.id, a, b)) clicked_event = e.id;
      widgets::note_item(widgets::DrawnItem::Kind::Button, text, {}, a, b);
    }
    if (shown.more > 0) {
      const std::string more = "+" + std::to_string(shown.more) + " more";
      const ImVec2 at_more(x + 8, y + 28 + 19 * static_cast<float>(lines - 1));
      const ImVec2 more_size = paint::text_size(Family::Medium, 11.5f, more);
      paint::text(dl, Family::Medium, 11.5f, at_more, p.accent_text, more, cw - 8);
      if (paint::area("more", at_more, ImVec2(at_more.x + more_size.x, at_more.y + more_size.y)))
        clicked_day = d;
      widgets::note_last_item(widgets::DrawnItem::Kind::Button, more);
    }
    ImGui::PopID();
  }
  // Each click area moved the cursor to its own corner, so it is put back below the grid for
  // whatever follows.
  ImGui::SetCursorScreenPos(ImVec2(left, top + avail.y));
  if (clicked_day) {
    // A day number and a "more" line both lead here, to the day view of that date.
    view.date = *clicked_day;
    view.mode = CalMode::Day;
    view.dirty = true;
  }
  // Assigned only on a click; otherwise each frame would clear the selection.
  if (clicked_event) view.selected = clicked_event;
}

}  // namespace ui::calendar
