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

// A block narrower than this holds no glyph and is hard to hit: a cluster
// that would draw them shows one "+N" block per hour instead, which lists
// its events. Thousands of slivers cost more to draw than they tell.
constexpr float kMergedBelow = 24;
// Narrower than this a title would be little more than "…": the block is a
// plain strip, named by its hover text.
constexpr float kTitledFrom = 40;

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
  if (b.right - b.left >= kTitledFrom) {
    paint::text(dl, Family::Medium, 12, ImVec2(b.left + 7, b.top + 3), selected ? white : p.text,
                e.subject, text_w);
    if (b.bottom - b.top > kSecondLine)
      paint::text(dl, Family::Proportional, 11, ImVec2(b.left + 7, b.top + 19),
                  selected ? white : p.text_muted,
                  e.location.empty()
                      ? util::format_local(util::current_zone(), e.start, "%-I:%M %p")
                      : e.location,
                  text_w);
  }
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

float grid_offset(int64_t seconds) { return static_cast<float>(seconds) / 3600.0f * kHourHeight; }

// Events of a merged cluster that start in one hour of the day (an event
// from the day before counts in its first hour), drawn as one "+N" block
// from `from` to `to`; a click lists them, and a pick selects that event.
void merged_block(mod::App& app, const std::vector<Placed>& members, const Day& day, int64_t from,
                  int64_t to, float x, float top, float col_w, Clicks& clicks) {
  const CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const float top_off = grid_offset(from - day.start);
  const ImVec2 a(x + 2, top + top_off + 1);
  const ImVec2 z(x + col_w - 6,
                 top + std::max(grid_offset(to - day.start), top_off + kMinBlock) - 1);
  const std::string& first_id = view.events[members.front().index].id;
  const std::string list_id = "list-" + first_id;
  if (ImGui::IsRectVisible(a, z)) {
    // The selected event keeps its full colour while it is one of these.
    const model::CalEvent* selected = nullptr;
    if (view.selected)
      for (const Placed& m : members)
        if (view.events[m.index].id == *view.selected) selected = &view.events[m.index];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Color fill = selected ? paint::event_colour(app, selected->mailbox_id)
                                : paint::at_opacity(p.text_muted, 16);
    dl->AddRectFilled(a, z, im(fill), 4);
    const std::string count = "+" + std::to_string(members.size());
    paint::text(dl, Family::Medium, 12, ImVec2(a.x + 7, a.y + 3),
                selected ? theme::rgb(0xFFFFFF) : p.text, count, z.x - a.x - 10);
    if (paint::area("more-" + first_id, a, z)) ImGui::OpenPopup(list_id.c_str());
    if (ImGui::IsMouseHoveringRect(a, z)) clicks.over_block = true;
    widgets::note_item(widgets::DrawnItem::Kind::Button, count, {}, a, z);
  }
  // Outside the visibility test: an open list stays while its block scrolls away.
  if (!ImGui::BeginPopup(list_id.c_str())) return;
  for (const Placed& m : members) {
    const model::CalEvent& e = view.events[m.index];
    ImGui::PushID(static_cast<int>(m.index));
    const std::string row =
        util::format_local(util::current_zone(), e.start, "%-I:%M %p") + "  " + e.subject;
    if (widgets::selectable(row, view.selected && *view.selected == e.id)) clicks.event = e.id;
    ImGui::PopID();
  }
  ImGui::EndPopup();
}

// A day column's blocks in the layout's order. Each cluster whose columns
// are too narrow becomes its hours' "+N" blocks, which together cover the
// cluster's span: the first from the cluster's start, each later one from
// its hour, each to where the next begins, the last to the cluster's end.
void day_blocks(mod::App& app, const Day& day, float x, float top, float col_w, Clicks& clicks) {
  const CalendarView& view = app.actions.calendar;
  const std::vector<Placed> placed = lay_out_day(view.events, day.start, day.end);
  size_t i = 0;
  while (i < placed.size()) {
    // The cluster is placed[i, end): the layout's walk, again.
    size_t end = i + 1;
    int64_t cluster_end = view.events[placed[i].index].end;
    while (end < placed.size() && view.events[placed[end].index].start < cluster_end)
      cluster_end = std::max(cluster_end, view.events[placed[end++].index].end);
    const float width = (col_w - 6) / static_cast<float>(std::max(placed[i].columns, 1)) - 2;
    if (width >= kMergedBelow) {
      for (; i < end; ++i) event_block(app, placed[i], day, x, top, col_w, clicks);
      continue;
    }
    auto hour_of = [&](size_t k) {
      return (std::max(view.events[placed[k].index].start, day.start) - day.start) / 3600;
    };
    int64_t from = std::max(view.events[placed[i].index].start, day.start);
    while (i < end) {
      const int64_t hour = hour_of(i);
      size_t next = i + 1;
      while (next < end && hour_of(next) == hour) ++next;
      const int64_t to =
          next < end ? day.start + hour_of(next) * 3600 : std::min(cluster_end, day.end);
      const std::vector<Placed> members(placed.begin() + static_cast<std::ptrdiff_t>(i),
                                        placed.begin() + static_cast<std::ptrdiff_t>(next));
      merged_block(app, members, day, from, to, x, top, col_w, clicks);
      from = to;
      i = next;
    }
  }
}

// The 24-hour grid inside the scroll area.
void show_time_grid(mod::App& app, const std::vector<Day>& days, float width, float col_w,
                    year_month_day today, Clicks& clicks) {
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
    day_blocks(app, days[i], x, top, col_w, clicks);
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
