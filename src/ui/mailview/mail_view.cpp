/*
 * Splits a Mail tab into a message list and a reading pane with a draggable divider between them,
 * and draws the search box. Both are rebuilt each frame from App: pane sizes come back through
 * stored_size, and the search text lives in app.list, the same model the list is drawn from. An
 * edit in the box goes to mod::run_search, clearing it to mod::end_search. install_mail_views has
 * to run before the shell can reach these functions through its slots.
 */
#include "ui/mailview/mail_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/list_source.hpp"
#include "store/messages.hpp"
#include "tags/tags.hpp"
#include "ui/mailview/draw.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/search.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/theme.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::mail {

using namespace draw;

void mail_view(App& app, uint32_t surface) {
  // Hooks are filled only while empty, so one set earlier is kept. This comes before the panes are
  // drawn, so the reading pane already finds them in the first frame.
  if (!app.reading.snooze_bar_buttons)
    app.reading.snooze_bar_buttons = [](App& a, const std::string& id, bool woken) {
      remind_ui::snooze_bar_buttons(a, id, woken, a.palette.accent);
    };
  if (!app.reading.message_menu) app.reading.message_menu = &ui::mail::message_more_menu;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const mod::MailLayout layout = mod::mail_layout(app.mail_views.reading_pane, avail.x, avail.y);
  const std::string n = std::to_string(surface);
  const theme::Palette& p = app.palette;
  // The colour covers the list's child window only. Each path pops it once: the list-only branch
  // before its return, the other before the reading pane begins.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(p.background));
  if (layout.kind == mod::MailLayout::Kind::ListOnly) {
    ImGui::BeginChild(("msglist-only#" + n).c_str(), avail, false);
    message_list(app, surface);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return;
  }
  const bool side = layout.kind == mod::MailLayout::Kind::Side;
  // Side and stacked layouts use different keys, so a width dragged in one never comes back as a
  // height in the other. The surface number gives each tab its own size.
  const std::string key = (side ? "msglist#" : "msglist-top#") + n;
  const float size = std::max(layout.list_min, stored_size(app, key, layout.list_default));
  const ImVec2 list_size = side ? ImVec2(size, avail.y) : ImVec2(avail.x, size);
  ImGui::BeginChild(key.c_str(), list_size, false, ImGuiWindowFlags_NoScrollbar);
  message_list(app, surface);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (side) {
    // With at.x = 100 and size = 320 the line is at 420, the handle spans 417 to 423 and the
    // reading pane starts at 421. The handle is wider than the line so that it can be grabbed.
    dl->AddLine(ImVec2(at.x + size, at.y), ImVec2(at.x + size, at.y + avail.y), im(p.border));
    drag_handle(app, key, layout.list_min, ImVec2(at.x + size - 3, at.y), ImVec2(6, avail.y), true);
    ImGui::SetCursorScreenPos(ImVec2(at.x + size + 1, at.y));
  } else {
    dl->AddLine(ImVec2(at.x, at.y + size), ImVec2(at.x + avail.x, at.y + size), im(p.border));
    drag_handle(app, key, layout.list_min, ImVec2(at.x, at.y + size - 3), ImVec2(avail.x, 6),
                false);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + size + 1));
  }
  ImGui::BeginChild(("reading#" + n).c_str(), ImVec2(0, 0), false);
  reading_pane(app);
  ImGui::EndChild();
}

void search_box(App& app, ImVec2 min, ImVec2 max) {
  const theme::Palette& p = app.palette;
  mod::ListModel& m = app.list;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // This is last frame's state, because the field that sets it is drawn further down. The outline
  // therefore follows a focus change one frame later.
  const bool focused = app.mail_views.search_focused;
  if (focused) {
    dl->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                im(with_alpha(p.accent, 40)), 11, 0, 3);
    dl->AddRectFilled(min, max, im(p.raised), 9);
    dl->AddRect(min, max, im(with_alpha(p.accent, 200)), 9);
  } else {
    dl->AddRectFilled(min, max, im(with_alpha(p.text, app.dark ? 12 : 9)), 9);
    dl->AddRect(min, max, im(with_alpha(p.border, 160)), 9);
  }
  const float mid = (min.y + max.y) / 2;
  glyph_centre(dl, ImVec2(min.x + 20, mid), focused ? p.accent_text : p.text_faint, 0xE151);

  // The right end, laid out leftwards: scope, clear button or key hint.
  float right = max.x - 4;
  ImFont* small = font(Family::Proportional, 12);
  const std::string scope = std::string(mod::search_scope_label(app.mail_views.search_scope)) +
                            " " + reading::glyph(0xE06D);
  const float sw = text_size(small, scope).x;
  right -= sw + 8;
  ImGui::SetCursorScreenPos(ImVec2(right, min.y + 3));
  if (ImGui::InvisibleButton("search-scope", ImVec2(sw + 8, max.y - min.y - 6)))
    ImGui::OpenPopup("search-scope-menu");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Where to search");
  // The position goes to the next window begun, so it is set after the tooltip, which is a window
  // too, and directly before the popup.
  ImGui::SetNextWindowPos(ImVec2(right, max.y + 2));
  if (ImGui::BeginPopup("search-scope-menu")) {
    // A new scope searches again only when there is text to search for.
    if (search_scope_menu(app.mail_views.search_scope) && !m.search_text.empty())
      mod::run_search(app);
    ImGui::EndPopup();
  }
  text_mid(dl, small, right + 4, mid, p.text_muted, scope);
  dl->AddLine(ImVec2(right - 4, min.y + 8), ImVec2(right - 4, max.y - 8),
              im(with_alpha(p.border, 200)));
  right -= 8;
  if (!m.search_text.empty()) {
    right -= 28;
    ImGui::SetCursorScreenPos(ImVec2(right, mid - 11));
    if (ImGui::InvisibleButton("search-clear", ImVec2(24, 22))) mod::end_search(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Clear search  (Esc)");
    glyph_centre(dl, ImVec2(right + 12, mid), p.text_faint, 0xE1B2);
  } else if (!focused) {
    ImFont* hint = font(Family::Medium, 11);
    const float hw = text_size(hint, "Ctrl+E").x;
    // The hint reserves a fixed 52 while its box follows the text: with hw = 30 the box runs from
    // 6 to 48 within it.
    right -= 52;
    const ImVec2 a(right + 6, mid - hint->FontSize / 2 - 1),
        b(right + 6 + hw + 12, mid + hint->FontSize / 2 + 1);
    dl->AddRectFilled(a, b, im(with_alpha(p.text, 14)), 5);
    text_mid(dl, hint, a.x + 6, mid, p.text_faint, "Ctrl+E");
  }

  // The field itself.
  char buffer[512];
  // std::string::copy writes no terminator, so at most 511 bytes are taken and the last place
  // stays free for the zero.
  const size_t n = std::min(m.search_text.size(), sizeof buffer - 1);
  m.search_text.copy(buffer, n);
  buffer[n] = 0;
  ImGui::SetCursorScreenPos(ImVec2(min.x + 34, mid - ImGui::GetFontSize() / 2 - 3));
  // ImGui reads a zero or negative item width as a different request, so a very narrow box still
  // asks for 1.
  ImGui::PushItemWidth(std::max(1.0f, right - 10 - (min.x + 34)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, theme::im4(p.text_faint));
  // The focus request applies to the next widget submitted, so it must stay directly before the
  // field. Clearing the flag makes it act once.
  if (app.panes.keys.focus_search) {
    ImGui::SetKeyboardFocusHere();
    app.panes.keys.focus_search = false;
  }
  const bool changed =
      ImGui::InputTextWithHint("##main-search", "Search mail", buffer, sizeof buffer);
  const int esc = ImGui::GetKeyIndex(ImGuiKey_Escape);
  const bool escape = ImGui::IsKeyPressed(esc, false) || shell::pressed_this_frame(esc);
  // InputText gives up its active state in the frame it handles Esc, so the test below also
  // accepts `focused` from the frame before.
  const bool active = ImGui::IsItemActive();
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Filters: from:  to:  subject:  has:attachment  is:unread  is:flagged");
  ImGui::PopStyleColor(2);
  ImGui::PopItemWidth();
  // Esc makes the field put back its first text and report a change: that
  // frame leaves the search instead of searching for the old text.
  if (escape && (active || focused)) {
    mod::end_search(app);
    ImGui::ClearActiveID();
    app.mail_views.search_focused = false;
    return;
  }
  app.mail_views.search_focused = active;
  if (changed) {
    m.search_text = buffer;
    // Typing while another view is current brings up surface 0 first, then searches. The text is
    // already in the model by then, since run_search is given only the app.
    if (app.panes.current_view != 0) mod::show_surface(app, 0);
    mod::run_search(app);
  }
}

void install_mail_views() {
  shell::search_slot = [](App& app, ImVec2 min, ImVec2 max) { search_box(app, min, max); };
  // The slot hands back the width folder_panel took, so the result must be passed on.
  shell::side_panel = [](App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max) {
    return folder_panel(app, fonts, min, max);
  };
  shell::mail_tab_body = [](App& app, uint32_t list, bool) { mail_view(app, list); };
  shell::message_tab_body = [](App& app, const std::string& id) { message_tab(app, id); };
  install_message_popout();
  tags_ui::install_tags_windows();
}

}  // namespace ui::mail
