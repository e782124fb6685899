/*
 * Draws the pane of upcoming events along one edge of the area it is given and shrinks that area
 * to what remains for the caller. Each frame it refreshes the data, builds a view, and draws
 * either a narrow collapsed strip or a header with the body below it. Clicks do not change state
 * while drawing: the parts append to one list of actions, which is applied at the very end. The
 * dock decides the layout, stacked days at the sides and columns of days at the top or bottom. The
 * expanded size is kept separately for each edge.
 */
#include <algorithm>

#include "ui/agenda_ui/rows.hpp"
#include "ui/calendar/editor_shown.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/upcoming/upcoming.hpp"
#include "ui/widgets/paint.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::agenda_ui {

namespace {

using reading::Family;
using settings::Dock;
using theme::Color;
namespace paint = calendar::paint;
namespace icon = theme::icon;

constexpr float kStripWidth = 34, kStripHeight = 26, kHandle = 4;
// A day's column in the wide layout, docked at the top or bottom.
constexpr float kColumnWidth = 250;

// The toolkit's padding and spacing as the pane found them. The pane draws
// with none; its menu, a window of its own, would inherit that and run its
// texts onto its border.
struct Spacing {
  ImVec2 padding, items;
};

struct Margins {
  float left, right, top, bottom;
};

// True where the pane is a tall column whose width can be dragged; at the top and bottom its
// height can be.
bool side_dock(Dock d) { return d == Dock::Right || d == Dock::Left; }

// The name becomes part of the child window's id and of the key under which the size is kept, so
// changing a word here drops the size kept for that edge.
const char* side_name(Dock d) {
  switch (d) {
    case Dock::Left:
      return "Left";
    case Dock::Top:
      return "Top";
    case Dock::Bottom:
      return "Bottom";
    case Dock::Right:
      break;
  }
  return "Right";
}

// The chevron that expands the strip points away from the docked edge; the
// one that collapses the pane points at it.
const char* expand_chevron(Dock d) {
  switch (d) {
    case Dock::Left:
      return icon::kChevronRight;
    case Dock::Top:
      return icon::kChevronDown;
    case Dock::Bottom:
      return icon::kChevronUp;
    case Dock::Right:
      break;
  }
  return icon::kChevronLeft;
}
const char* collapse_chevron(Dock d) {
  switch (d) {
    case Dock::Left:
      return icon::kChevronLeft;
    case Dock::Top:
      return icon::kChevronUp;
    case Dock::Bottom:
      return icon::kChevronDown;
    case Dock::Right:
      break;
  }
  return icon::kChevronRight;
}

// A text centred on a point.
void text_centred(ImDrawList* dl, Family family, float size, ImVec2 centre, Color colour,
                  const std::string& s) {
  // Centres horizontally by the measured width but vertically by the font size, so glyphs and
  // digits of one size share a line whatever their own height. The extra pixel of room keeps
  // rounding from cutting the text.
  const ImVec2 ts = paint::text_size(family, size, s);
  paint::text(dl, family, size, ImVec2(centre.x - ts.x / 2, centre.y - size / 2), colour, s,
              ts.x + 1);
}

// The whole strip is a single button that expands the pane; the texts on it are just painted and
// take no clicks.
void show_strip(const UpcomingView& view, const mod::App& app, ImVec2 min, ImVec2 max,
                std::vector<AgendaAction>& actions) {
  const theme::Palette& p = app.palette;
  const Dock dock = app.agenda.dock;
  const util::Zone zone = util::current_zone();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string hover = strip_hover(view, zone);
  if (paint::area("agenda-collapsed", min, max))
    actions.push_back({AgendaAction::SetCollapsed{false}});
  // Asks about the last item submitted, so it has to follow the click area before anything else
  // adds one.
  const bool hovered = ImGui::IsItemHovered();
  widgets::hover_text(hover);
  widgets::note_item(widgets::DrawnItem::Kind::Button, "agenda-collapsed", hover, min, max);
  // Painted before the texts, since later shapes in a draw list cover earlier ones.
  if (hovered) dl->AddRectFilled(min, max, theme::im(p.hover));

  if (side_dock(dock)) {
    const float cx = (min.x + max.x) / 2;
    text_centred(dl, Family::Proportional, 12, ImVec2(cx, min.y + 14), p.text_muted,
                 expand_chevron(dock));
    // Each part that is shown pushes the next one down, so absent parts leave no gap. With all of
    // them the icon is at 38, the countdown at 58, the day's count at 78 and the mail glyph at
    // 102; with neither countdown nor count the mail glyph moves up to 58.
    float y = min.y + 38;
    text_centred(dl, Family::Proportional, 14, ImVec2(cx, y), p.accent_text, icon::kCalendarDays);
    y += 20;
    if (view.next) {
      text_centred(dl, Family::Bold, 10.5f, ImVec2(cx, y), p.accent_text,
                   countdown_text(view.next->event, view.now));
      y += 20;
    }
    if (view.left_today > 0) {
      dl->AddCircleFilled(ImVec2(cx, y), 9, theme::im(p.tint));
      text_centred(dl, Family::Bold, 10, ImVec2(cx, y), p.text, std::to_string(view.left_today));
      y += 24;
    }
    if (view.from_mail > 0) {
      text_centred(dl, Family::Proportional, 11, ImVec2(cx, y), p.text_faint, icon::kMail);
      text_centred(dl, Family::Proportional, 10, ImVec2(cx, y + 13), p.text_muted,
                   std::to_string(view.from_mail));
    }
    return;
  }
  const float mid = (min.y + max.y) / 2;
  paint::text_mid(dl, Family::Proportional, 12, min.x + 8, mid, p.text_muted, expand_chevron(dock),
                  16);
  paint::text_mid(dl, Family::Proportional, 12, min.x + 28, mid, p.accent_text, icon::kCalendarDays,
                  16);
  const float word = paint::text_size(Family::Bold, 12, "Upcoming").x;
  paint::text_mid(dl, Family::Bold, 12, min.x + 46, mid, p.text, "Upcoming", word + 1);
  // The summary takes what the fixed parts leave, less 8 at the right end, and is given at least
  // 20 even in a very short strip.
  const float x = min.x + 46 + word + 10;
  paint::text_mid(dl, Family::Proportional, 11.5f, x, mid, p.text_muted, strip_line(view, zone),
                  std::max(max.x - x - 8, 20.0f));
}

// Painted at fixed offsets in a row 22 high. The title is laid out from the left and the buttons
// from the right, and the mail count gets the space between.
void show_header(const UpcomingView& view, mod::App& app, const Spacing& menu,
                 std::vector<AgendaAction>& actions) {
  const theme::Palette& p = app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  constexpr float kRow = 22;
  const float mid = at.y + kRow / 2;
  paint::text_mid(dl, Family::Proportional, 13, at.x, mid, p.accent_text, icon::kCalendarDays, 16);
  const float word = paint::text_size(Family::Bold, 13, "Upcoming").x;
  paint::text_mid(dl, Family::Bold, 13, at.x + 20, mid, p.text, "Upcoming", word + 1);

  // From the right edge leftwards: Collapse, the menu, New event.
  float right = at.x + width;
  // Hands out slots 2 apart and moves the edge along, so the order of the calls is the order on
  // screen. From a right edge of 300, widths of 22 give 278 to 300, then 254 to 276, then 230 to
  // 252.
  auto next_button = [&](float w) {
    const ImVec2 bmin(right - w, at.y + 1), bmax(right, at.y + 21);
    right -= w + 2;
    return std::pair{bmin, bmax};
  };
  // Room for three buttons of 22 plus their gaps, 72 in all, set aside even when New event is not
  // offered.
  const float buttons_left = right - 3 * 24;
  if (view.from_mail > 0 && width > 190) {
    const std::string mail = "\xc2\xb7 " + std::to_string(view.from_mail) + " from mail";
    const float x = at.x + 20 + word + 6;
    const float w = std::min(paint::text_size(Family::Proportional, 11, mail).x + 1,
                             std::max(buttons_left - x - 4, 4.0f));
    paint::text_mid(dl, Family::Proportional, 11, x, mid, p.text_faint, mail, w);
    // Painted text is not an item, so an invisible one of the same size is laid over it to carry
    // the hover text.
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
    ImGui::Dummy(ImVec2(w, kRow));
    widgets::hover_text(
        "Likely events found in your recent mail. Nothing is sent anywhere to find them.");
  }
  const Dock dock = app.agenda.dock;
  auto [cmin, cmax] = next_button(22);
  if (row_button(cmin, cmax, "agenda-collapse", collapse_chevron(dock), "Collapse", false, p, 13))
    actions.push_back({AgendaAction::SetCollapsed{true}});
  auto [mmin, mmax] = next_button(22);
  if (row_button(mmin, mmax, "agenda-more", icon::kEllipsis, "Move, change the range or hide",
                 false, p, 13))
    ImGui::OpenPopup("agenda-menu");
  // Pushed whether or not the menu is open, and popped after it, so the two calls stay balanced.
  // EndPopup, in contrast, belongs inside the condition.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, menu.padding);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, menu.items);
  if (ImGui::BeginPopup("agenda-menu")) {
    upcoming_menu(p.text_faint, saved_layout(app.agenda), actions);
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  if (calendar::kEventEditorShown) {
    auto [nmin, nmax] = next_button(22);
    if (row_button(nmin, nmax, "agenda-new", icon::kPlus, "New event", false, p, 13))
      actions.push_back({AgendaAction::NewEvent{}});
  }
  // The buttons left the cursor wherever they were placed. It is set below the row by hand, and
  // the empty item makes the toolkit count the row's full width in its layout.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kRow));
  ImGui::Dummy(ImVec2(width, 0));
}

// Stacks the days one under another for a side dock, at whatever width the surrounding child
// window has.
void show_sections(const UpcomingView& view, const mod::App& app, bool dark,
                   std::vector<AgendaAction>& actions) {
  for (const auto& section : view.sections) {
    ImGui::Dummy(ImVec2(0, 5));
    show_day_header(section, app.palette, ImGui::GetContentRegionAvail().x);
    show_day_rows(section, view, app.agenda.expanded, app.palette, dark, actions);
  }
  ImGui::Dummy(ImVec2(0, 8));
}

// At the sides the card for the next event stays put while the days scroll beneath it. At the top
// and bottom the card and the day columns scroll sideways together, and each column scrolls
// vertically by itself.
void show_body(const UpcomingView& view, mod::App& app, std::vector<AgendaAction>& actions) {
  const bool dark = app.dark;
  ImGui::Dummy(ImVec2(0, 4));
  if (side_dock(app.agenda.dock)) {
    show_next_card(view, app.palette, dark, actions);
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::BeginChild("agenda", ImVec2(0, 0), false);
    show_sections(view, app, dark, actions);
    ImGui::EndChild();
    return;
  }
  ImGui::BeginChild("agenda-wide", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  // Measured inside the scrolling child, so the height already leaves out its horizontal
  // scrollbar.
  const float height = std::max(ImGui::GetContentRegionAvail().y, 20.0f);
  ImGui::BeginChild("agenda-card", ImVec2(220, height), false);
  show_next_card(view, app.palette, dark, actions);
  ImGui::EndChild();
  for (size_t i = 0; i < view.sections.size(); ++i) {
    // The gap is given outright because the pane has set the item spacing to zero.
    ImGui::SameLine(0, 10);
    // The group turns a header and its list into one item, so the next SameLine starts beside the
    // whole column and not beside the list's last line.
    ImGui::BeginGroup();
    ImGui::PushID(static_cast<int>(i));
    // Fixes the column at its full width even if the header and rows are narrower.
    ImGui::Dummy(ImVec2(kColumnWidth, 0));
    show_day_header(view.sections[i], app.palette, kColumnWidth);
    const std::string id = "agenda-col" + std::to_string(i);
    // Asked for after the header is drawn, so the list fills just the height left below it.
    ImGui::BeginChild(id.c_str(),
                      ImVec2(kColumnWidth, std::max(ImGui::GetContentRegionAvail().y, 20.0f)),
                      false);
    show_day_rows(view.sections[i], view, app.agenda.expanded, app.palette, dark, actions);
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::EndGroup();
  }
  ImGui::EndChild();
}

}  // namespace

// Hooks the pane into the shell through a callback. The fonts are handed over on each call, before
// anything is drawn with them.
void install_upcoming_pane() {
  shell::upcoming_panel = [](mod::App& app, theme::FontAtlas& fonts, ImVec2& min, ImVec2& max) {
    richview::use_fonts(&fonts.fonts(), &fonts);
    show_upcoming_pane(app, min, max);
  };
}

// Both corners are read and written: they come in as the free area and go out as what the pane
// leaves of it. A hidden pane returns before touching them.
void show_upcoming_pane(mod::App& app, ImVec2& min, ImVec2& max) {
  AgendaPane& pane = app.agenda;
  if (!pane.show) return;
  // Has to come before the view is built, which reads the state this brings up to date.
  refresh_upcoming(app, app.actions.calendar.hidden);
  const UpcomingView view = build_upcoming_view(app);

  const Dock dock = pane.dock;
  const bool vertical = side_dock(dock);
  const std::string key =
      std::string("upcoming-") + side_name(dock) + (pane.collapsed ? "-collapsed" : "");
  // The pane leaves the pane tree at least a sliver of the area.
  const float room = std::max((vertical ? max.x - min.x : max.y - min.y) - 40, 0.0f);
  // The limits stay zero for the strip, which has a fixed size and no handle.
  float size = 0;
  float lowest = 0, highest = 0;
  if (pane.collapsed) {
    size = vertical ? kStripWidth : kStripHeight;
  } else {
    lowest = vertical ? 230 : 120;
    highest = vertical ? 520 : 460;
    // The default goes in just the first time an edge is used; afterwards the stored size is
    // found. Clamping through the reference also corrects a stored value that is out of range.
    float& kept = app.mail_views.sizes.try_emplace(key, vertical ? 292.0f : 190.0f).first->second;
    kept = std::clamp(kept, lowest, highest);
    size = kept;
  }
  // Limits this frame's size but not the stored one. In an area 300 wide, room is 260 and a stored
  // 292 is drawn as 260, then returns to 292 once the window grows.
  size = std::min(size, room);
  ImVec2 pmin = min, pmax = max;
  // The pane's inner edge is worked out from the untouched outer edge before the caller's corner
  // moves to it. With an area from 0 to 1000 and a size of 292 on the right, the pane covers 708
  // to 1000 and the caller keeps 0 to 708.
  switch (dock) {
    case Dock::Right:
      pmin.x = max.x - size;
      max.x = pmin.x;
      break;
    case Dock::Left:
      pmax.x = min.x + size;
      min.x = pmax.x;
      break;
    case Dock::Top:
      pmax.y = min.y + size;
      min.y = pmax.y;
      break;
    case Dock::Bottom:
      pmin.y = max.y - size;
      max.y = pmin.y;
      break;
  }
  // Happens when the area is no more than 40 across. The caller's area is then unchanged, and
  // nothing is drawn or applied.
  if (size <= 0) return;

  const Margins m = pane.collapsed ? Margins{0, 0, 0, 0}
                    : vertical     ? Margins{8, 8, 8, 4}
                                   : Margins{10, 8, 6, 6};
  std::vector<AgendaAction> actions;
  ImGui::SetCursorScreenPos(pmin);
  // Taken before the pushes below, which would otherwise be what the menu gets.
  const Spacing menu{ImGui::GetStyle().WindowPadding, ImGui::GetStyle().ItemSpacing};
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(app.palette.panel));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(key.c_str(), ImVec2(pmax.x - pmin.x, pmax.y - pmin.y), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (pane.collapsed) {
    show_strip(view, app, pmin, pmax, actions);
  } else {
    ImGui::SetCursorScreenPos(ImVec2(pmin.x + m.left, pmin.y + m.top));
    // The margins come from the offset and the reduced size, as the window padding is zero here.
    // At least 1, because the toolkit reads a size of zero or less as a request for the remaining
    // space.
    ImGui::BeginChild("upcoming-inner",
                      ImVec2(std::max(pmax.x - pmin.x - m.left - m.right, 1.0f),
                             std::max(pmax.y - pmin.y - m.top - m.bottom, 1.0f)),
                      false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    show_header(view, app, menu, actions);
    show_body(view, app, actions);
    ImGui::EndChild();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  // The border on the inner edge, and there the handle that drags the size.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Color border = app.palette.border;
  ImVec2 a, b, handle_at, handle_size;
  // The line lies exactly on the edge facing the rest of the window, and the handle straddles it
  // by half its thickness on each side. This runs after EndChild, so both belong to the
  // surrounding window.
  switch (dock) {
    case Dock::Right:
      a = b = pmin;
      b.y = pmax.y;
      handle_at = ImVec2(pmin.x - kHandle / 2, pmin.y);
      handle_size = ImVec2(kHandle, pmax.y - pmin.y);
      break;
    case Dock::Left:
      a = ImVec2(pmax.x, pmin.y);
      b = pmax;
      handle_at = ImVec2(pmax.x - kHandle / 2, pmin.y);
      handle_size = ImVec2(kHandle, pmax.y - pmin.y);
      break;
    case Dock::Top:
      a = ImVec2(pmin.x, pmax.y);
      b = pmax;
      handle_at = ImVec2(pmin.x, pmax.y - kHandle / 2);
      handle_size = ImVec2(pmax.x - pmin.x, kHandle);
      break;
    case Dock::Bottom:
      a = b = pmin;
      b.x = pmax.x;
      handle_at = ImVec2(pmin.x, pmin.y - kHandle / 2);
      handle_size = ImVec2(pmax.x - pmin.x, kHandle);
      break;
  }
  dl->AddLine(a, b, theme::im(border));
  if (!pane.collapsed) {
    // At the right and bottom the handle is on the pane's left or top edge, where a drag towards
    // smaller coordinates has to enlarge the pane, hence the sign of -1.
    const bool grows_back = dock == Dock::Right || dock == Dock::Bottom;
    widgets::drag_handle(key, app.mail_views.sizes[key], lowest, highest, handle_at, handle_size,
                         vertical, grows_back ? -1.0f : 1.0f,
                         theme::with_alpha(app.palette.accent, 90));
  }

  // The next frame comes when what is shown would change with time; the
  // reloads and scans in between draw only what they change.
  app.host->request_repaint_after(
      std::chrono::seconds(next_shown_change(view, pane.events, util::current_zone()) - view.now));
  // Last, so the pane's state holds still for the whole frame. If a click on the strip expanded it
  // at once, the code above would go on to draw a handle with limits of zero and add a size under
  // the collapsed key.
  apply_agenda_actions(app, actions);
}

}  // namespace ui::agenda_ui
