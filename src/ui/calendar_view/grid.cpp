// The day and week grid: one column per day under a header holding the
// all-day events, and a scrolling 24-hour grid of the timed ones.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "when/when.hpp"

namespace ui::calendar {

namespace {

using date::year_month_day;
using reading::Family;
using theme::Color;
using theme::im;

// What the frame's clicks asked for, applied after the grid is drawn.
struct Clicks {
  std::optional<std::string> event;
  std::optional<int64_t> new_event_at;
  bool over_block = false;  // a block has the pointer: it takes the double-click
};

struct Day {
  year_month_day date;
  int64_t start = 0, end = 0;
};

std::vector<Day> shown_days(const CalendarView& view) {
  std::vector<Day> days;
  for (const auto& d : days_in_view(view.date, view.mode))
    days.push_back({d, day_start(d), day_end(d)});
  return days;
}

bool weekday(year_month_day d) {
  const unsigned wd = date::weekday(date::sys_days(d)).c_encoding();
  return wd >= 1 && wd <= 5;
}

std::string day_id(const char* kind, year_month_day d) {
  return std::string(kind) + "-" + std::to_string(date::sys_days(d).time_since_epoch().count());
}

void day_header(mod::App& app, const std::vector<Day>& days, float width, float col_w,
                year_month_day today, Clicks& clicks) {
  const CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  std::vector<std::vector<size_t>> all_day;
  size_t rows = 0;
  for (const auto& d : days) {
    all_day.push_back(events_of_day(view.events, d.start, d.end, Which::AllDay));
    rows = std::max(rows, all_day.back().size());
  }
  const float height = kHeaderBase + kAllDayPitch * static_cast<float>(rows);
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float top = top_left.y;
  for (size_t i = 0; i < days.size(); ++i) {
    const float x = top_left.x + kGutter + static_cast<float>(i) * col_w;
    const bool is_today = days[i].date == today;
    paint::text(dl, Family::Bold, 18, ImVec2(x + 8, top + 6), is_today ? p.accent : p.text,
                util::format_local(date::local_days(days[i].date), "%-d"), col_w - 8);
    paint::text(dl, Family::Proportional, 12, ImVec2(x + 36, top + 11),
                is_today ? p.accent : p.text_muted,
                util::format_local(date::local_days(days[i].date), "%A"), col_w - 38);
    for (size_t j = 0; j < all_day[i].size(); ++j) {
      const auto& e = view.events[all_day[i][j]];
      const ImVec2 a(x + 2, top + 38 + kAllDayPitch * static_cast<float>(j));
      const ImVec2 b(x + col_w - 2, top + 58 + kAllDayPitch * static_cast<float>(j));
      dl->AddRectFilled(a, b, im(paint::at_opacity(paint::event_colour(app, e.mailbox_id), 22)), 4);
      ImGui::PushID(static_cast<int>(i));
      if (paint::area("ad-" + e.id, a, b)) clicks.event = e.id;
      ImGui::PopID();
      widgets::note_item(widgets::DrawnItem::Kind::Button, e.subject, {}, a, b);
      paint::text_mid(dl, Family::Proportional, 12, x + 8, (a.y + b.y) / 2, p.text, e.subject,
                      col_w - 14);
    }
  }
  dl->AddLine(ImVec2(top_left.x, top + height - 0.5f),
              ImVec2(top_left.x + width, top + height - 0.5f), im(p.border), 1);
  ImGui::SetCursorScreenPos(ImVec2(top_left.x, top + height));
}

void event_block(mod::App& app, const Placed& placed, const Day& day, float x, float top,
                 float col_w, Clicks& clicks) {
  const CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const model::CalEvent& e = view.events[placed.index];
  const Box b = block_box(placed, e, x, top, col_w, day.start, day.end);
  const ImVec2 a(b.left, b.top), z(b.right, b.bottom);
  if (!ImGui::IsRectVisible(a, z)) return;  // scrolled out of sight
  const Color colour = paint::event_colour(app, e.mailbox_id);
  const bool selected = view.selected && *view.selected == e.id;
  const bool tentative = tentative_look(e);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, z, im(selected ? colour : paint::at_opacity(colour, tentative ? 10 : 20)),
                    4);
  dl->AddRectFilled(a, ImVec2(b.left + 3, b.bottom), im(colour), 2);
  if (tentative) dl->AddRect(a, z, im(paint::at_opacity(colour, 70)), 4, 0, 1);
  const Color white = theme::rgb(0xFFFFFF);
  const float text_w = b.right - b.left - 10;
  paint::text(dl, Family::Medium, 12, ImVec2(b.left + 7, b.top + 3), selected ? white : p.text,
              e.subject, text_w);
  if (b.bottom - b.top > kSecondLine)
    paint::text(dl, Family::Proportional, 11, ImVec2(b.left + 7, b.top + 19),
                selected ? white : p.text_muted,
                e.location.empty() ? util::format_local(util::current_zone(), e.start, "%-I:%M %p")
                                   : e.location,
                text_w);
  if (paint::area("ev-" + e.id, a, z)) clicks.event = e.id;
  // The hover text is made only for the block under the pointer.
  std::string hover;
  if (ImGui::IsItemHovered()) {
    hover = hover_text(e, find_mailbox(app.mailboxes, e.mailbox_id));
    ImGui::SetTooltip("%s", hover.c_str());
  }
  if (ImGui::IsMouseHoveringRect(a, z)) clicks.over_block = true;
  widgets::note_item(widgets::DrawnItem::Kind::Button, e.subject, hover, a, z);
}

// The 24-hour grid inside the scroll area.
void show_time_grid(mod::App& app, const std::vector<Day>& days, float width, float col_w,
                    year_month_day today, Clicks& clicks) {
  const CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const float grid_h = 24 * kHourHeight;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = origin.x, top = origin.y;
  const float grid_w =
      std::max(width - kScrollAllowance, kGutter + col_w * static_cast<float>(days.size()));
  ImGui::Dummy(ImVec2(grid_w, grid_h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float right = left + grid_w;
  for (size_t i = 0; i < days.size(); ++i) {
    const float x = left + kGutter + static_cast<float>(i) * col_w;
    if (weekday(days[i].date))
      dl->AddRectFilled(ImVec2(x, top + 8 * kHourHeight), ImVec2(x + col_w, top + 17 * kHourHeight),
                        im(app.dark ? p.window : theme::rgb(0xFBFCFE)));
    dl->AddLine(ImVec2(x, top), ImVec2(x, top + grid_h), im(p.border), 1);
  }
  for (int h = 0; h < 24; ++h) {
    const float y = top + static_cast<float>(h) * kHourHeight;
    dl->AddLine(ImVec2(left + kGutter, y), ImVec2(right, y), im(p.border), 1);
    dl->AddLine(ImVec2(left + kGutter, y + 23), ImVec2(right, y + 23),
                im(paint::at_opacity(p.border, 60)), 0.5f);
    const std::string label =
        util::format_local(date::local_seconds(std::chrono::hours(h)), "%-I %p");
    const float w = paint::text_size(Family::Proportional, 11, label).x;
    paint::text(dl, Family::Proportional, 11, ImVec2(left + 50 - w, y + 2), p.text_faint, label,
                w + 1);
  }
  // Columns first, blocks over them: a double-click on a block selects it.
  for (size_t i = 0; i < days.size(); ++i) {
    const float x = left + kGutter + static_cast<float>(i) * col_w;
    paint::area(day_id("col", days[i].date), ImVec2(x, top), ImVec2(x + col_w, top + grid_h), true);
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
        ImGui::IsMousePosValid())
      clicks.new_event_at = slot_start(days[i].start, ImGui::GetIO().MousePos.y - top);
  }
  for (size_t i = 0; i < days.size(); ++i) {
    const float x = left + kGutter + static_cast<float>(i) * col_w;
    ImGui::PushID(static_cast<int>(i));
    for (const Placed& placed : lay_out_day(view.events, days[i].start, days[i].end))
      event_block(app, placed, days[i], x, top, col_w, clicks);
    ImGui::PopID();
  }
  const int64_t now = paint::now(app);
  for (size_t i = 0; i < days.size(); ++i) {
    if (days[i].date != today) continue;
    const float x = left + kGutter + static_cast<float>(i) * col_w;
    const auto local = when::local_time_of(util::current_zone(), now);
    const auto since = local - date::floor<date::days>(local);
    const float y = top + static_cast<float>(since.count()) / 3600.0f * kHourHeight;
    dl->AddLine(ImVec2(x, y), ImVec2(x + col_w, y), im(p.red), 2);
    dl->AddCircleFilled(ImVec2(x, y), 4, im(p.red));
  }
  ImGui::SetCursorScreenPos(ImVec2(left, top + grid_h));
}

}  // namespace

void show_calendar_body(mod::App& app) {
  show_header(app);
  CalendarView& view = app.actions.calendar;
  if (view.mode == CalMode::Month) {
    show_month_grid(app);
    return;
  }
  const auto days = shown_days(view);
  const float width = ImGui::GetContentRegionAvail().x;
  const float col_w = column_width(width, days.size());
  const year_month_day today = calendar::today(paint::now(app));
  Clicks clicks;
  day_header(app, days, width, col_w, today, clicks);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (ImGui::BeginChild("cal-grid", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
    if (!view.scrolled) {
      ImGui::SetScrollY(kFirstScroll);
      view.scrolled = true;
    }
    show_time_grid(app, days, width, col_w, today, clicks);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  if (clicks.event) view.selected = clicks.event;
  if (clicks.new_event_at && !clicks.over_block)
    open_event_draft(
        view, new_event_draft(app.mailboxes, view.hidden, *clicks.new_event_at, paint::now(app)));
}

}  // namespace ui::calendar
