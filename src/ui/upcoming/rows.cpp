/*
 * Draws the contents of the pane: the card for the next event, the header of each day, and the
 * rows for calendar events and for likely events found in mail. A row is one click area with its
 * parts painted at fixed offsets on top, after which the cursor is set below it for the next row.
 * Small buttons sit over the row's area, so a press on one suppresses the row's own click. Nothing
 * is changed here: each click is appended to the caller's list of actions.
 */
#include <algorithm>

#include "ui/agenda_ui/rows.hpp"
#include "ui/calendar/editor_shown.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/probe/probe.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/upcoming/upcoming.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::agenda_ui {

namespace {

using reading::Family;
using theme::Color;
using theme::with_alpha;
namespace paint = calendar::paint;
namespace icon = theme::icon;

constexpr Color kWhite{255, 255, 255, 255};

// The pointer is over the rectangle of the current window, and nothing
// (a menu, another window) is in the way.
bool pointer_over(ImVec2 min, ImVec2 max) {
  // Tests the rectangle and not the item, so a row still counts as hovered while the pointer is on
  // a button lying over it. The flag keeps that true while a mouse button is held down on
  // something.
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(min, max);
}

// "{glyph}  Join", accent-filled.
bool join_text_button(const std::string& id, const theme::Palette& p, float size) {
  widgets::ButtonLook look;
  look.fill = p.accent;
  look.text_colour = kWhite;
  look.font = paint::font(Family::Proportional, size);
  look.size = size;
  // The label is the same wherever the button appears, so the id passed in is what tells the
  // buttons apart.
  ImGui::PushID(id.c_str());
  const bool clicked = widgets::button(std::string(icon::kVideo) + "  Join", "", look);
  ImGui::PopID();
  return clicked;
}

void glyph_line(const char* glyph, const std::string& text, const theme::Palette& p) {
  widgets::text(std::string(glyph) + "  " + text, p.text, paint::font(Family::Proportional, 11.5f),
                11.5f);
  ImGui::Dummy(ImVec2(0, 2));
}

// The box that opens below a row when it is expanded. Fields without a value leave out their line,
// and the time is shown in every case.
void show_details(const EventRow& row, const theme::Palette& p, float width,
                  std::vector<AgendaAction>& actions) {
  const model::CalEvent& e = row.event;
  const util::Zone zone = util::current_zone();
  const EventDetails d = event_details(e, zone);
  richview::Frame frame(width, {8, 8, 6, 6}, p.window, 6, p.border, 1);
  glyph_line(icon::kClock4, d.when, p);
  if (!d.location.empty()) glyph_line(icon::kMapPin, d.location, p);
  if (!d.organizer.empty()) glyph_line(icon::kUserPlus, d.organizer, p);
  if (!d.attendees.empty()) glyph_line(icon::kPeople, d.attendees, p);
  if (!d.body.empty()) {
    ImGui::Dummy(ImVec2(0, 2));
    // The wrap position is measured from the window's left edge, so the cursor's offset is added
    // to the width inside the frame.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + frame.inner_width());
    widgets::text(d.body, p.text_faint, paint::font(Family::Proportional, 11.5f), 11.5f);
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(0, 3));
  // Offered whenever the event has a link, whatever the time; the small button in the row also
  // depends on the current time.
  if (!e.join_url.empty()) {
    if (join_text_button("ag-details-join", p, 11.5f))
      actions.push_back({AgendaAction::OpenLink{e.join_url}});
    // Inside the condition, so that without a Join button the next one starts the line itself.
    ImGui::SameLine(0, 6);
  }
  widgets::ButtonLook look;
  look.font = paint::font(Family::Proportional, 11.5f);
  look.size = 11.5f;
  // Sends the local day on which the event starts along with its id, so the day follows the zone
  // used for display.
  if (widgets::button("Open in calendar", "", look))
    actions.push_back({AgendaAction::OpenInCalendar{e.id, util::local_day_of(zone, e.start)}});
  frame.end();
}

void show_event_row(const EventRow& row, const UpcomingView& view,
                    const std::optional<std::string>& expanded, const theme::Palette& p, bool dark,
                    std::vector<AgendaAction>& actions) {
  const model::CalEvent& e = row.event;
  const int64_t now = view.now;
  const util::Zone zone = util::current_zone();
  const std::string second = event_second_line(e);
  // One line of text takes 24, two take 36. The same test on the second line decides below what is
  // painted.
  const float h = second.empty() ? 24 : 36;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  const ImVec2 max(at.x + width, at.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool is_running = running(e, now), is_over = over(e, now);
  // With no event expanded the optional is empty and equals no id.
  const bool open = expanded == e.id;

  // The start time is added to the id so that two rows with the same event id but different starts
  // remain separate widgets. Both are popped before the details are drawn.
  ImGui::PushID(e.id.c_str());
  ImGui::PushID(static_cast<int>(e.start));
  // Submitted before the join button, which lies on top of it.
  const bool row_clicked = paint::area("ag-row", at, max, true);
  const std::string hover = event_hover(row, zone);
  widgets::hover_text(hover);
  widgets::note_item(widgets::DrawnItem::Kind::Button, e.subject.empty() ? "(No title)" : e.subject,
                     hover, at, max);
  const bool hovered = pointer_over(at, max);
  // A running event keeps its accent tint even when open or under the pointer; the plain hover
  // fill is for the others.
  if (is_running)
    dl->AddRectFilled(at, max, theme::im(with_alpha(p.accent, dark ? 34 : 22)), 5);
  else if (open || hovered)
    dl->AddRectFilled(at, max, theme::im(p.hover), 5);
  // Turns 110 of 255 into a percentage: 110 * 100 / 255 is 43 in whole numbers.
  const Color bar = faint_bar(e, now) ? paint::at_opacity(row.colour, 110 * 100 / 255) : row.colour;
  dl->AddRectFilled(ImVec2(at.x + 2, at.y + 4), ImVec2(at.x + 5, max.y - 4), theme::im(bar), 2);

  const float first = at.y + (second.empty() ? 5 : 4);
  // An all-day event shows just the first text, in a muted colour. The second text needs the
  // taller row, so it is left out when there is no second line.
  const auto [time1, time2] = event_time_column(e, now, zone);
  if (e.all_day) {
    paint::text(dl, Family::Proportional, 11, ImVec2(at.x + 11, first), p.text_muted, time1, 56);
  } else {
    const Color c = is_running ? p.accent_text : is_over ? p.text_faint : p.text;
    paint::text(dl, Family::Proportional, 11.5f, ImVec2(at.x + 11, first), c, time1, 56);
    if (!second.empty())
      paint::text(dl, Family::Proportional, 10.5f, ImVec2(at.x + 11, first + 15), p.text_faint,
                  time2, 56);
  }

  // The right end: the join button's room, then the warning glyphs.
  const JoinButton join = join_button(e, now);
  // Moves left as things are placed. With the row ending at 300 it starts at 294, and a join
  // button takes it to 266. One glyph is then drawn from 255 and leaves 250 for the next.
  float right = max.x - 6;
  if (join.shown) right -= 28;
  // Kept before the glyphs take their share: they sit on the first line, so the second line may
  // run on beneath them.
  const float join_right = right;
  auto glyph = [&](const char* g, Color c) {
    paint::text(dl, Family::Proportional, 11, ImVec2(right - 11, first), c, g, 12);
    right -= 16;
  };
  // Warnings about an overlap or a missing reply are dropped once the event is over; the mark for
  // a recurring event stays.
  if (!is_over) {
    if (row.overlap) glyph(icon::kAttention, p.amber);
    if (e.response == model::EventResponse::NotResponded) glyph(icon::kCircleHelp, p.amber);
  }
  if (e.recurring) glyph(icon::kRefresh, p.text_faint);
  // The title starts at 70, right of the time column, and ends where the glyphs begin. The minimum
  // of 20 keeps the width positive in a very narrow pane.
  paint::text(dl, Family::Medium, 12.5f, ImVec2(at.x + 70, first - 1),
              is_over ? p.text_faint : p.text, e.subject.empty() ? "(No title)" : e.subject,
              std::max(right - at.x - 70, 20.0f));
  if (!second.empty())
    paint::text(dl, Family::Proportional, 11, ImVec2(at.x + 70, first + 15), p.text_faint, second,
                std::max(join_right - at.x - 70, 20.0f));

  bool pressed = false;
  if (join.shown) {
    const float cx = max.x - 16, cy = (at.y + max.y) / 2;
    pressed = row_button(ImVec2(cx - 12, cy - 10), ImVec2(cx + 12, cy + 10), "ag-join",
                         icon::kVideo, "Join the meeting", join.primary, p);
    if (pressed) actions.push_back({AgendaAction::OpenLink{e.join_url}});
  }
  // The join button lies within the row, so without this check one press could both open the link
  // and toggle the details.
  if (row_clicked && !pressed) actions.push_back({AgendaAction::ToggleDetails{e.id}});
  ImGui::PopID();
  ImGui::PopID();
  // The join button may have moved the cursor, so it is put back at the row's lower edge; the
  // empty item makes the layout count the row's width. Details, if open, follow directly below.
  ImGui::SetCursorScreenPos(ImVec2(at.x, max.y));
  ImGui::Dummy(ImVec2(width, 0));
  if (open) show_details(row, p, width, actions);
}

// A suggestion taken from a mail. A click on it opens the message, while the buttons to add or
// dismiss it appear under the pointer.
void show_item_row(const ItemRow& row, bool later, const theme::Palette& p, bool dark,
                   std::vector<AgendaAction>& actions) {
  const agenda::AgendaItem& item = row.item;
  // Serves both as the widget id and as the value sent to dismiss the suggestion.
  const std::string key = agenda::dismiss_key(item);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  const ImVec2 max(at.x + width, at.y + 36);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  ImGui::PushID(key.c_str());
  const bool row_clicked = paint::area("ag-item", at, max, true);
  const std::string hover = item_hover(row);
  widgets::hover_text(hover);
  widgets::note_item(widgets::DrawnItem::Kind::Button, item.title, hover, at, max);
  // The buttons below exist only while this is true. Were it to turn false over a button, the
  // button would vanish from under the pointer.
  const bool hovered = pointer_over(at, max);
  const ImVec2 cmin(at.x, at.y + 1), cmax(max.x, max.y - 1);
  dl->AddRectFilled(cmin, cmax, theme::im(with_alpha(p.accent, hovered ? 30 : dark ? 16 : 10)), 5);
  dl->AddRect(cmin, cmax, theme::im(with_alpha(p.accent, 70)), 5);

  const auto [line1, line2] = item_column(item, later, util::current_zone());
  paint::text(dl, Family::Proportional, 11.5f, ImVec2(at.x + 9, at.y + 4), p.accent_text, line1,
              58);
  paint::text(dl, Family::Proportional, 10.5f, ImVec2(at.x + 9, at.y + 19), p.text_faint, line2,
              58);
  // Room for the two buttons, for the warning glyph, or for nothing. In a hovered row 300 wide the
  // title gets 300 - 6 - 70 - 54 = 170 and ends at 240, just short of the first button at 247.
  const float reserve = hovered ? 54 : row.overlap ? 16 : 0;
  const float title_w = std::max(width - 6 - 70 - reserve, 20.0f);
  paint::text(dl, Family::Medium, 12.5f, ImVec2(at.x + 70, at.y + 3), p.text, item.title, title_w);
  paint::text(dl, Family::Proportional, 10, ImVec2(at.x + 70, at.y + 20), p.text_faint, icon::kMail,
              12);
  // Starts 15 further right than the title, after the mail glyph, and is 15 narrower, so both end
  // at the same place.
  paint::text(dl, Family::Proportional, 11, ImVec2(at.x + 85, at.y + 19), p.text_faint,
              item.who + " \xc2\xb7 " + item.snippet, std::max(title_w - 15, 20.0f));

  bool pressed = false;
  if (hovered) {
    const float cy = (at.y + max.y) / 2;
    // A box 22 by 20 whose centre lies the given distance in from the right edge. Distances of 42
    // and 16 leave a gap of 4 between the two.
    auto box = [&](float from_right) {
      const float cx = max.x - from_right;
      return std::pair{ImVec2(cx - 11, cy - 10), ImVec2(cx + 11, cy + 10)};
    };
    const auto [amin, amax] = box(42);
    // Without the event editor the test stops here and no button is submitted; its place stays
    // empty and the dismiss button does not move.
    if (calendar::kEventEditorShown &&
        row_button(amin, amax, "ag-add" + key, icon::kCalendarPlus,
                   "Add to my calendar\xe2\x80\xa6", true, p)) {
      actions.push_back({AgendaAction::AddToCalendar{item}});
      pressed = true;
    }
    const auto [nmin, nmax] = box(16);
    if (row_button(nmin, nmax, "ag-no" + key, icon::kClose, "Not an event: don't show this again",
                   false, p)) {
      actions.push_back({AgendaAction::Dismiss{key}});
      pressed = true;
    }
  } else if (row.overlap) {
    const float w = paint::text_size(Family::Proportional, 11, icon::kAttention).x;
    paint::text(dl, Family::Proportional, 11, ImVec2(max.x - 6 - w, at.y + 5), p.amber,
                icon::kAttention, w + 1);
  }
  if (row_clicked && !pressed) actions.push_back({AgendaAction::OpenMessage{item.message_id}});
  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(at.x, max.y));
  ImGui::Dummy(ImVec2(width, 0));
}

}  // namespace

// A filled box with a centred glyph, also used by the pane's header. A glyph has no words, so the
// hover text doubles as the button's name when the item is noted.
bool row_button(ImVec2 min, ImVec2 max, const std::string& id, const char* glyph,
                const std::string& hover, bool primary, const theme::Palette& p, float glyph_size) {
  const bool clicked = paint::area(id, min, max);
  // Read straight after the click area, since it refers to the last item submitted.
  const bool hovered = ImGui::IsItemHovered();
  widgets::hover_text(hover);
  widgets::note_item(widgets::DrawnItem::Kind::Button, hover, hover, min, max);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A primary button keeps its accent fill and white glyph under the pointer; the others change
  // both colours.
  const Color fill = primary ? p.accent : hovered ? p.accent_bg_strong : p.window;
  dl->AddRectFilled(min, max, theme::im(fill), 5);
  const Color ink = primary ? kWhite : hovered ? p.text : p.text_muted;
  const ImVec2 ts = paint::text_size(Family::Proportional, glyph_size, glyph);
  const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
  paint::text(dl, Family::Proportional, glyph_size, ImVec2(c.x - ts.x / 2, c.y - glyph_size / 2),
              ink, glyph, ts.x + 1);
  return clicked;
}

// The frame opened here has to be ended on both paths, so the early return for an empty view ends
// it too.
void show_next_card(const UpcomingView& view, const theme::Palette& p, bool dark,
                    std::vector<AgendaAction>& actions) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  richview::Frame frame(width, {9, 9, 6, 6}, with_alpha(p.accent, dark ? 26 : 16), 8,
                        with_alpha(p.accent, 60), 1);
  if (!view.next) {
    widgets::text("Nothing in the next 24 hours", p.text_muted,
                  paint::font(Family::Proportional, 11.5f), 11.5f);
    frame.end();
    return;
  }
  const model::CalEvent& e = view.next->event;
  const util::Zone zone = util::current_zone();
  const float inner = frame.inner_width();
  // Remembered before the heading moves the cursor down, so the Join button can be placed at the
  // right end of the same line.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  widgets::text(card_header(e, view.now), p.accent_text, paint::font(Family::Bold, 11.5f), 11.5f);
  if (!e.join_url.empty()) {
    // Measures the same label at the same size as join_text_button draws it, plus the padding on
    // both sides. A change to one without the other would move the button off the right edge.
    const float w =
        paint::text_size(Family::Proportional, 11, std::string(icon::kVideo) + "  Join").x +
        ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetCursorScreenPos(ImVec2(row.x + inner - w, row.y - 2));
    if (join_text_button("ag-card-join", p, 11))
      actions.push_back({AgendaAction::OpenLink{e.join_url}});
  }
  ImGui::Dummy(ImVec2(0, 1));
  widgets::text(e.subject.empty() ? "(No title)" : e.subject, p.text,
                paint::font(Family::Medium, 13), 13);
  ImGui::Dummy(ImVec2(0, 1));
  widgets::text(card_time_line(e, zone), p.text_muted, paint::font(Family::Proportional, 11), 11);
  frame.end();
}

// The label keeps its full width on the left and the summary on the right, and the date is fitted
// between them. With a width of 250, a label of 40 and a summary of 60, the date starts at 48 and
// gets 186 - 48 - 6 = 132.
void show_day_header(const DaySection& section, const theme::Palette& p, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  width = std::max(width, 40.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float mid = at.y + 10 + 1;
  const float label_w = paint::text_size(Family::Bold, 11.5f, section.label).x;
  paint::text_mid(dl, Family::Bold, 11.5f, at.x + 2, mid, p.text, section.label, label_w + 1);
  float right = at.x + width;
  if (!section.summary.empty()) {
    const float w = paint::text_size(Family::Proportional, 10.5f, section.summary).x;
    right -= 4 + w;
    paint::text_mid(dl, Family::Proportional, 10.5f, right, mid, p.text_faint, section.summary,
                    w + 1);
  }
  const float x = at.x + 2 + label_w + 6;
  paint::text_mid(dl, Family::Proportional, 11, x, mid, p.text_faint, section.date,
                  std::max(right - x - 6, 4.0f));
  // The texts above are only painted, so this item gives the header its height. It is also the one
  // the probe records, so nothing may be submitted between the two.
  ImGui::Dummy(ImVec2(width, 20));
  if (probe::enabled())
    probe::note_last_item(section.label + "##day:" + section.date, section.date);
}

void show_day_rows(const DaySection& section, const UpcomingView& view,
                   const std::optional<std::string>& expanded, const theme::Palette& p, bool dark,
                   std::vector<AgendaAction>& actions) {
  if (section.rows.empty()) {
    ImGui::Dummy(ImVec2(0, 1));
    // Matches the offset of the time column in the event rows.
    ImGui::Indent(11);
    widgets::text(section.empty_text, p.text_faint, paint::font(Family::Proportional, 11), 11);
    ImGui::Unindent(11);
    return;
  }
  // Recognised by its label, so this word has to stay the same as the one the section is given. It
  // affects just the time column of the mail suggestions.
  const bool later = section.label == "Later";
  for (const auto& row : section.rows) {
    // A row holds either an event or a suggestion. std::get throws on any other kind, so a new one
    // needs a branch of its own here.
    if (const auto* e = std::get_if<EventRow>(&row.value))
      show_event_row(*e, view, expanded, p, dark, actions);
    else
      show_item_row(std::get<ItemRow>(row.value), later, p, dark, actions);
  }
}

}  // namespace ui::agenda_ui
