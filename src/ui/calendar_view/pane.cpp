/*
 * Lays out the calendar tab as up to three panels: a side panel when there is room, the header
 * with the grid, and the selected event's detail. Each frame it first brings the events up to
 * date, then finds the selected one, fixes the widths, draws the panels and lastly handles
 * dragging of their edges. A new width or selection therefore shows in the layout on the next
 * frame.
 */
#include <imgui.h>

#include <algorithm>

#include "ui/calendar/view.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/calendar_view/paint.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

namespace {

using reading::Family;

constexpr float kWideEnough = 760, kSideWidth = 250, kDetailWidth = 330, kHandle = 4;

// A panel width the user drags, kept with the window's other dragged sizes.
float panel_width(mod::App& app, const char* key, float fallback) {
  // The fallback is stored only when the key is new, so a dragged width survives.
  return app.mail_views.sizes.try_emplace(key, fallback).first->second;
}

// The sign says which way the panel grows: moving the mouse 10 to the right takes a side panel of
// 250 to 260 with +1, and a detail panel of 330 to 320 with -1. The upper limit must be at least
// 150, since std::clamp needs ordered bounds.
void drag_edge(mod::App& app, const char* key, ImVec2 at, float height, float sign, float most) {
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton((std::string("##edge-") + key).c_str(), ImVec2(kHandle, height));
  float& w = app.mail_views.sizes[key];
  if (ImGui::IsItemActive()) w = std::clamp(w + sign * ImGui::GetIO().MouseDelta.x, 150.0f, most);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
}

// A child window filled with a colour, with an inner margin.
bool begin_panel(const char* id, ImVec2 size, theme::Color fill, float margin,
                 std::optional<theme::Color> border = std::nullopt) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(fill));
  if (border) ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(*border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, border ? 1.0f : 0.0f);
  const bool open =
      ImGui::BeginChild(id, size, border.has_value(), ImGuiWindowFlags_AlwaysUseWindowPadding);
  // BeginChild has already read these styles, so popping them here keeps them from the panel's
  // contents. The caller must call EndChild even when this returns false.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(border ? 2 : 1);
  return open;
}

}  // namespace

void install_calendar_views() { install_editor_views(); }

void show_calendar_pane(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  if (app.actions.calendar_dirty) {
    view.dirty = true;
    app.actions.calendar_dirty = false;
  }
  if (app.store) {
    load_visible_range(view, *app.store, app.mailboxes);
  } else if (view.dirty) {
    // Without a store nothing can be loaded, so stale events are dropped once and the flag is
    // cleared.
    view.events.clear();
    view.dirty = false;
  }

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float height = std::max(avail.y, 1.0f);
  const bool side = avail.x > kWideEnough;
  std::optional<model::CalEvent> shown;
  if (view.selected)
    for (const auto& e : view.events)
      if (e.id == *view.selected) {
        // A copy, so the detail panel does not depend on view.events staying unchanged while the
        // other panels run. If the selected id is not among the loaded events, no detail panel
        // opens.
        shown = e.clone();
        break;
      }
  const float side_w = side ? panel_width(app, "cal-side", kSideWidth) : 0;
  const float detail_w = shown ? panel_width(app, "cal-detail", kDetailWidth) : 0;
  // The centre takes what is left: 1200 wide with both panels at their defaults gives 1200 - 250 -
  // 330 = 620.
  const float centre_w = std::max(avail.x - side_w - detail_w, 1.0f);
  const theme::Palette& p = app.palette;

  if (side) {
    ImGui::SetCursorScreenPos(origin);
    if (begin_panel("cal-side", ImVec2(side_w, height), p.panel, 10)) show_side_panel(app);
    ImGui::EndChild();
  }
  ImGui::SetCursorScreenPos(ImVec2(origin.x + side_w, origin.y));
  // Stays pushed while the body draws, so the header and the grid stack without a gap.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  if (begin_panel("cal-centre", ImVec2(centre_w, height), p.field, 0)) show_calendar_body(app);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (shown) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + side_w + centre_w, origin.y));
    if (begin_panel("cal-detail", ImVec2(detail_w, height), p.window, 16, p.border))
      show_event_detail(app, *shown);
    ImGui::EndChild();
  }
  // The panels' inner edges can be dragged.
  if (side)
    drag_edge(app, "cal-side", ImVec2(origin.x + side_w - kHandle / 2, origin.y), height, 1,
              std::max(150.0f, avail.x / 2));
  if (shown)
    drag_edge(app, "cal-detail", ImVec2(origin.x + side_w + centre_w - kHandle / 2, origin.y),
              height, -1, std::max(150.0f, avail.x / 2));
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
}

void show_header(mod::App& app) {
  CalendarView& view = app.actions.calendar;
  const theme::Palette& p = app.palette;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(start.x + 14, start.y + 10));
  ImGui::BeginGroup();
  ImGui::PushID("cal-header");
  // The frame's events were loaded before this runs, so those of the new range can come on the
  // next frame at the earliest.
  if (widgets::icon_button(paint::kChevronLeft, "", "Previous")) step_view(view, -1);
  ImGui::SameLine();
  if (widgets::icon_button(paint::kChevronRight, "", "Next")) step_view(view, +1);
  ImGui::PopID();
  ImGui::EndGroup();
  const float row_top = start.y + 10;
  // The group makes both buttons one item, and its rectangle has to be read before another item is
  // submitted.
  const float row_h = std::max(ImGui::GetItemRectSize().y, 24.0f);
  const float title_x = ImGui::GetItemRectMax().x + 12;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string count = std::to_string(view.events.size()) + " items";
  const float count_w = paint::text_size(Family::Proportional, 13.5f, count).x;
  const float right = start.x + width - 14;
  // The title ends 12 pixels before the count: with right at 786, a count 60 wide and title_x at
  // 90, it gets 624.
  paint::text_mid(dl, Family::Bold, 17, title_x, row_top + row_h / 2, p.text,
                  header_title(view.date, view.mode), right - count_w - 12 - title_x);
  paint::text_mid(dl, Family::Proportional, 13.5f, right - count_w, row_top + row_h / 2,
                  p.text_muted, count, count_w + 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x, row_top + row_h + 8));
  // The empty item makes ImGui take the moved cursor into the layout, so the grid starts 8 pixels
  // below the row.
  ImGui::Dummy(ImVec2(width, 0));
}

}  // namespace ui::calendar
