// The side panel: the mini month, "My Calendars" and "Upcoming".
#include <imgui.h>

#include <algorithm>

#include "store/events.hpp"
#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/paint.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

using date::year_month_day;
using reading::Family;
using theme::im;

// Starts with Sunday. The days below fall into columns by index modulo 7, so the letters match as
// long as days_in_view begins its weeks on Sunday too.
constexpr const char* kLetters[7] = {"S", "M", "T", "W", "T", "F", "S"};

// Draws the month of view.date with its arrows and day grid. An arrow or a day changes the shared
// view and marks it dirty; the grid keeps using the month read at the start, so a new month shows
// in the next frame.
void mini_month(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  // The first of the month stands for the whole month, so the arrows step from there and not from
  // a day such as the 31st, which the next month may lack.
  const year_month_day shown = view.date.year() / view.date.month() / 1;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  paint::text_mid(dl, Family::Medium, 14, row.x, row.y + 12, p.text,
                  util::format_local(date::local_days(shown), "%B %Y"), width - 70);
  // Right to left from the row's end: the next month's arrow, then the previous.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The arrows are placed from the right, so their widths are needed before they are drawn: the
  // glyph plus the frame's padding on both sides.
  auto button_width = [&style](const char* glyph) {
    return widgets::text_size(ImGui::GetFont(), glyph, 15).x + 2 * style.FramePadding.x;
  };
  const float right_x = row.x + width - button_width(paint::kChevronRight);
  const float left_x = right_x - style.ItemSpacing.x - button_width(paint::kChevronLeft);
  ImGui::PushID("mini-header");
  ImGui::SetCursorScreenPos(ImVec2(right_x, row.y));
  if (widgets::icon_button(paint::kChevronRight, "", "Next month")) {
    view.date = next_month(shown);
    view.dirty = true;
  }
  ImGui::SetCursorScreenPos(ImVec2(left_x, row.y));
  if (widgets::icon_button(paint::kChevronLeft, "", "Previous month")) {
    view.date = previous_month(shown);
    view.dirty = true;
  }
  ImGui::PopID();
  // The arrows left the cursor near the right end; this puts it back at the left, below the title.
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 28));

  // Seven cells share the width, capped at 32 each: a width of 200 gives 28, and from 228 on the
  // cells stop growing.
  const float s = std::min(32.0f, (width - 4) / 7);
  const ImVec2 grid = ImGui::GetCursorScreenPos();
  // Reserves one row for the letters and six for weeks, as the cells are placed by hand.
  ImGui::Dummy(ImVec2(7 * s, 7 * s));
  for (int j = 0; j < 7; ++j) {
    const ImVec2 size = paint::text_size(Family::Proportional, 11, kLetters[j]);
    paint::text(dl, Family::Proportional, 11,
                ImVec2(grid.x + (static_cast<float>(j) + 0.5f) * s - size.x / 2,
                       grid.y + s / 2 - size.y / 2),
                p.text_faint, kLetters[j], s);
  }
  const year_month_day today = calendar::today(paint::now(app));
  const auto days = days_in_view(shown, CalMode::Month);
  // A click is kept until the loop ends. Applying it at once would change the view halfway, and
  // mini_tinted reads that view for each cell.
  std::optional<year_month_day> picked;
  for (size_t c = 0; c < days.size(); ++c) {
    const year_month_day d = days[c];
    // Index 9 lands in column 2 (9 % 7) and row 2 (9 / 7 + 1), row 0 being the letters.
    const ImVec2 a(grid.x + static_cast<float>(c % 7) * s,
                   grid.y + static_cast<float>(c / 7 + 1) * s);
    const ImVec2 b(a.x + s, a.y + s);
    // The index is the ID because a day number can occur twice, once in the shown month and once
    // in a neighbouring one.
    ImGui::PushID(static_cast<int>(c));
    if (paint::area("mini", a, b)) picked = d;
    const bool hovered = ImGui::IsItemHovered();
    const std::string number = std::to_string(static_cast<unsigned>(d.day()));
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, number);
    ImGui::PopID();
    // The tint goes down first, then today's disc or the hover, and the number last, so that it
    // stays readable on top.
    if (mini_tinted(d, view))
      dl->AddRectFilled(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), im(p.accent_bg), 4);
    theme::Color colour = p.text;
    // Today keeps its white number on the disc, whichever month is shown, and gets no hover fill.
    if (d == today) {
      dl->AddCircleFilled(ImVec2(a.x + s / 2, a.y + s / 2), 0.4f * s, im(p.accent));
      colour = theme::rgb(0xFFFFFF);
    } else {
      if (hovered)
        dl->AddRectFilled(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), im(p.hover), 4);
      colour = d.month() == shown.month() ? p.text : p.text_faint;
    }
    const ImVec2 size = paint::text_size(Family::Proportional, 12, number);
    ImFont* f = paint::font(Family::Proportional, 12);
    dl->AddText(f, 12, ImVec2(a.x + s / 2 - size.x / 2, a.y + s / 2 - size.y / 2), im(colour),
                number.c_str());
  }
  if (picked) pick_day(view, *picked);
}

void heading(const mod::App& app, const char* text) {
  ImGui::Dummy(ImVec2(1, 14));
  widgets::text(text, app.palette.text_muted, paint::font(Family::Bold, 12.5f), 12.5f);
}

// The view stores the hidden mailboxes, not the shown ones, so a mailbox it has not met before
// starts out ticked.
void my_calendars(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  heading(app, "My Calendars");
  for (size_t i = 0; i < app.mailboxes.size(); ++i) {
    const auto& m = app.mailboxes[i];
    // Two mailboxes may have the same display name, so the box's ID rests on the mailbox's own.
    ImGui::PushID(static_cast<int>(m.id));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetFrameHeight();
    // A square of 12 centred on the height of a framed line, so it lines up with the check box
    // beside it. Its colour follows the mailbox's place in the list.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + line / 2 - 6),
                                              ImVec2(at.x + 12, at.y + line / 2 + 6),
                                              im(mod::mailbox_color(i)), 3);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 18, at.y));
    bool ticked = !view.hidden.count(m.id);
    if (widgets::check_box(m.display_name, ticked)) {
      if (ticked)
        view.hidden.erase(m.id);
      else
        view.hidden.insert(m.id);
      // Marks the calendar stale, since the set of mailboxes it shows has changed.
      view.dirty = true;
    }
    ImGui::PopID();
  }
}

// Asks the store on each frame, so the list moves along with the clock and follows the ticks above
// without a cache. Without a store just the heading appears, and a failed query looks like an
// empty list.
void upcoming_list(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  heading(app, "Upcoming");
  if (!app.store) return;
  const int64_t now = paint::now(app);
  auto found = store::events_in_range(*app.store, now, now + kUpcomingSpan,
                                      shown_mailboxes(app.mailboxes, view.hidden));
  const auto events =
      upcoming(found.ok() ? std::move(found).value() : std::vector<model::CalEvent>{});
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Holds a copy of the event, applied to the view after all rows are drawn.
  std::optional<model::CalEvent> clicked;
  for (const auto& e : events) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Each entry is 32 high and the next starts 4 below it, a step of 36.
    const ImVec2 b(a.x + width, a.y + 32);
    if (paint::area("up-" + e.id, a, b)) clicked = e;
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, e.subject);
    dl->AddRectFilled(ImVec2(a.x, a.y + 1), ImVec2(a.x + 3, a.y + 31),
                      im(paint::event_colour(app, e.mailbox_id)), 1);
    paint::text(dl, Family::Medium, 12.5f, ImVec2(a.x + 10, a.y + 1), p.text, e.subject,
                width - 10);
    paint::text(dl, Family::Proportional, 11.5f, ImVec2(a.x + 10, a.y + 17), p.text_muted,
                util::format_local(util::current_zone(), e.start, "%a %-I:%M %p") + " \xc2\xb7 " +
                    e.location,
                width - 10);
    ImGui::SetCursorScreenPos(ImVec2(a.x, b.y + 4));
  }
  if (clicked) {
    // The start is an instant, so its day depends on the zone. The zone used for the printed time
    // is used here too, so the calendar opens on the day the entry names.
    view.date = util::local_day_of(util::current_zone(), clicked->start);
    view.selected = clicked->id;
    view.dirty = true;
  }
}

}  // namespace

// The order of the calls is the order on screen, as each section starts where the one before left
// the cursor.
void show_side_panel(mod::App& app) {
  mini_month(app);
  my_calendars(app);
  upcoming_list(app);
}

}  // namespace ui::calendar
