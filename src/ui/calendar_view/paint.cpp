/*
 * Wraps the widget and font helpers so that the calendar's drawing code places text and click
 * areas at absolute screen positions. Text is drawn straight to the draw list and leaves the
 * layout cursor alone, while a click area is a real ImGui item and moves it.
 */
#include "ui/calendar_view/paint.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "ui/calendar/view.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/richview/view.hpp"
#include "ui/widgets/paint.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar::paint {

ImFont* font(reading::Family family, float size) { return richview::font_for(family, size); }

Color at_opacity(Color c, int percent) {
  auto scale = [percent](uint8_t v) {
    // 255 at 22 percent gives 56. Above 100 the cast can wrap: 255 at 150 becomes 383, stored as
    // 127.
    return static_cast<uint8_t>(std::lround(static_cast<double>(v) * percent / 100.0));
  };
  return Color{scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

Color event_colour(const mod::App& app, int64_t mailbox_id) {
  return mod::mailbox_color(mailbox_position(app.mailboxes, mailbox_id));
}

ImVec2 text_size(reading::Family family, float size, const std::string& s) {
  return widgets::text_size(font(family, size), s, size);
}

void text(ImDrawList* dl, reading::Family family, float size, ImVec2 at, Color colour,
          const std::string& s, float width) {
  ImFont* f = font(family, size);
  // Narrow columns can make a caller's width negative, so it is raised to 4 here. The note below
  // records the whole string, even if it was drawn cut.
  const float w = widgets::draw_text(dl, f, at, colour, s, std::max(width, 4.0f), size);
  widgets::note_item(widgets::DrawnItem::Kind::Text, s, {}, at, ImVec2(at.x + w, at.y + size));
}

void text_mid(ImDrawList* dl, reading::Family family, float size, float x, float mid, Color colour,
              const std::string& s, float width) {
  text(dl, family, size, ImVec2(x, mid - size / 2), colour, s, width);
}

bool area(const std::string& id, ImVec2 min, ImVec2 max, bool overlap) {
  ImGui::SetCursorScreenPos(min);
  // InvisibleButton asserts on a zero size.
  const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  const bool clicked = ImGui::InvisibleButton(
      id.c_str(), size,
      overlap ? static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap) : 0);
  if (overlap) ImGui::SetItemAllowOverlap();
  return clicked;
}

int64_t now(const mod::App& app) {
  return app.host ? app.host->wall_now() : static_cast<int64_t>(std::time(nullptr));
}

}  // namespace ui::calendar::paint
