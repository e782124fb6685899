/*
 * Draws the workspace of split panes with Dear ImGui and feeds key presses to the shortcut
 * matcher. For a frame, show_pane_tree copies the workspace, lays it out into rectangles, draws
 * the panes, then the dividers, and last handles a dragged tab. Clicks on tabs, menus and pane
 * buttons become PaneEvents queued on the app, so the tree keeps its shape while it is drawn; only
 * focus and divider weights are written to the live workspace at once. Keys take their own path:
 * note_key_press collects them and handle_shortcuts matches them. The saved views list and its
 * naming dialog pass their results to functions in mod.
 */
#include "ui/shell/pane_tree.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "ui/dialogs/modal.hpp"
#include "ui/probe/probe.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/keys.hpp"
#include "util/unicode.hpp"

namespace ui::shell {

// Draws a Mail tab's content, given the list's number and a flag that is true only when the pane
// is focused and others are shown beside it. While it is empty, draw_body falls back to mail_view.
std::function<void(mod::App&, uint32_t, bool)> mail_tab_body;
std::function<void(mod::App&, const std::string&)> message_tab_body;
// The int is the index of the surface kind's variant alternative, so reordering those alternatives
// changes what a hook receives.
std::function<void(mod::App&, int)> other_tab_body;

namespace {

using mod::PaneEvent;
using panes::DropZone;
using theme::Color;
using theme::im;
using theme::Palette;
using theme::with_alpha;
namespace ev = mod::pane_event;

// Names the drag payload, whose data is one raw uint64_t surface id. draw_tabs writes it and
// drop_tab checks both name and size, so the two must change together.
constexpr const char* kTabPayload = "pane-tab";
constexpr float kLabelSize = 12.5f;

ImVec2 v(float x, float y) { return ImVec2(x, y); }

// Acts on the item submitted last, so call it before submitting another. The "%s" keeps a percent
// sign in the text from being read as a format.
void hover_text(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

float text_width(ImFont* font, float size, const std::string& s) {
  return font->CalcTextSizeA(size, FLT_MAX, 0, s.c_str()).x;
}

// One line of at most max_width: newlines become spaces, overflow ends in "…".
std::string fit_label(ImFont* font, float size, std::string s, float max_width) {
  // Must come before measuring: ImGui breaks text at a newline and would report only the widest
  // line.
  std::replace(s.begin(), s.end(), '\n', ' ');
  if (text_width(font, size, s) <= max_width) return s;
  const std::string ellipsis = "\xe2\x80\xa6";
  while (!s.empty()) {
    // Steps back over UTF-8 continuation bytes so that a whole character goes at once. For "é",
    // bytes C3 A9, cut starts at A9 and moves to C3, and both are dropped. Each pass removes at
    // least one byte, so the loop ends; if no character fits, the ellipsis alone is returned.
    size_t cut = s.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    if (text_width(font, size, s + ellipsis) <= max_width) break;
  }
  return s + ellipsis;
}

void put_glyph(ImDrawList* dl, theme::FontAtlas& fonts, const char* glyph, float size,
               ImVec2 centre, Color c) {
  ImFont* f = fonts.fonts().icons;
  const ImVec2 gs = f->CalcTextSizeA(size, FLT_MAX, 0, glyph);
  dl->AddText(f, size, v(centre.x - gs.x / 2, centre.y - gs.y / 2), im(c), glyph);
}

struct TabLook {
  std::string label;
  const char* glyph;
};

// Chooses a tab's text and icon. Mail is matched by type, the others by variant index, so the case
// numbers follow the order of alternatives in SurfaceKind. Any index without a case is shown by
// its title, with a placeholder when that is empty.
TabLook tab_look(const mod::App& app, const panes::Surface& s) {
  using K = panes::SurfaceKind;
  if (const auto* m = std::get_if<K::Mail>(&s.kind.v))
    return {mod::mail_tab_label(app, m->number), theme::icon::kInbox};
  switch (s.kind.v.index()) {
    case 1:
      return {"Calendar", theme::icon::kCalendarDays};
    case 2:
      return {"People", theme::icon::kPeople};
    case 3:
      return {"Tasks", theme::icon::kTodo};
    default:
      return {s.title.empty() ? "(no subject)" : s.title, theme::icon::kMailOpen};
  }
}

// What the drawing functions share during one frame. queue only appends to the app's event list;
// nothing here applies the events.
struct Frame {
  mod::App& app;
  theme::FontAtlas& fonts;
  // A copy on purpose: draw_pane and draw_dividers write to app.panes.workspace while leaf and
  // surface pointers into this tree are in use.
  const panes::Workspace ws;  // the tree as the frame began
  // True when more than one pane is drawn. show_pane_tree sets it after layout and before
  // draw_pane reads it; a zoomed pane counts as one, so it is false then.
  bool many = false;
  panes::Rect visible;  // of the panes' area, which may scroll sideways
  void queue(PaneEvent e) { app.panes.pane_events.push_back(std::move(e)); }
};

// Draws one 26 by 24 button and moves right 28 to the left, its width plus a gap of 2, so
// successive calls fill the strip from right to left. True on the frame the left button goes down
// over it.
bool pane_button(Frame& f, float& right, const panes::Rect& strip, uint64_t pane, const char* glyph,
                 float glyph_size, const char* hover, const char* salt) {
  const Palette& p = f.app.palette;
  const float mid = (strip.y0 + strip.y1) / 2;
  const ImVec2 min(right - 26, mid - 11), max(right, mid + 13);
  right -= 28;
  // Every pane repeats the same buttons under one label; the salt separates the buttons within a
  // pane and the pane id separates the panes.
  ImGui::PushID(salt);
  ImGui::PushID(static_cast<int>(pane));
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("pane-btn", v(26, 24));
  ImGui::PopID();
  ImGui::PopID();
  if (probe::enabled()) probe::note_last_item(std::string("##pane-button:") + salt, hover);
  const bool hovered = ImGui::IsItemHovered();
  hover_text(hover);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(min, max, im(p.hover), 6);
  put_glyph(dl, f.fonts, glyph, glyph_size, v((min.x + max.x) / 2, (min.y + max.y) / 2),
            hovered ? p.text : p.text_faint);
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

// Draws the tab's context menu if it is open. Both move entries queue a MoveTab onto the tab's own
// pane with an edge zone, the same event a drag onto that edge gives.
void tab_menu(Frame& f, uint64_t surface, uint64_t pane) {
  // The same id scope the tab opened its menu in.
  ImGui::PushID("tab");
  ImGui::PushID(static_cast<int>(surface));
  if (ImGui::BeginPopup("tab-menu")) {
    const std::string right =
        std::string(theme::icon::kColumns) + "  Move to new pane on the right";
    const std::string below = std::string(theme::icon::kRows) + "  Move to new pane below";
    const std::string close = std::string(theme::icon::kClose) + "  Close tab";
    if (ImGui::MenuItem(right.c_str())) f.queue(ev::MoveTab{surface, pane, DropZone::Right});
    if (ImGui::MenuItem(below.c_str())) f.queue(ev::MoveTab{surface, pane, DropZone::Bottom});
    ImGui::Separator();
    const bool many = panes::tab_menu_can_close(f.ws, pane);
    if (ImGui::MenuItem(close.c_str(), nullptr, false, many)) f.queue(ev::CloseTab{surface});
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
}

// Its popup is opened by the plus button in draw_pane under the same pane id. ImGui hashes the id
// stack into the popup's id, so the two scopes must stay equal or the menu never appears.
void new_tab_menu(Frame& f, uint64_t pane) {
  using K = panes::SurfaceKind;
  ImGui::PushID(static_cast<int>(pane));
  if (ImGui::BeginPopup("new-tab")) {
    const struct {
      const char* glyph;
      const char* label;
      K kind;
    } items[] = {{theme::icon::kInbox, "  Mail view", K{K::Mail{0}}},
                 {theme::icon::kCalendarDays, "  Calendar", K{K::Calendar{}}},
                 {theme::icon::kPeople, "  People", K{K::People{}}},
                 {theme::icon::kTodo, "  To Do", K{K::Tasks{}}}};
    for (const auto& item : items)
      if (ImGui::MenuItem((std::string(item.glyph) + item.label).c_str()))
        f.queue(ev::OpenKindTab{pane, item.kind});
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

// Draws tabs from left to right and queues what is done to them. room is the width kept free at
// the strip's right end for the pane buttons.
void draw_tabs(Frame& f, const panes::PaneRect& pr, const panes::Rect& strip, bool focused,
               float room) {
  const Palette& p = f.app.palette;
  const auto& fonts = f.fonts.fonts();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const panes::Leaf* leaf = panes::find_leaf(f.ws.root, pr.pane);
  if (!leaf) return;
  float x = pr.rect.x0 + 6;
  const float top = strip.y0 + 4, bottom = top + 30, mid = (top + bottom) / 2;
  // Counts surfaces in the whole workspace, not in this pane: the last one left has no close box
  // and ignores a middle click.
  const bool closable = f.ws.surfaces.size() > 1;
  for (uint64_t id : leaf->tabs) {
    const panes::Surface* s = panes::find_surface(f.ws, id);
    if (!s) continue;
    const bool active = leaf->active == id;
    ImFont* font = active ? fonts.medium : fonts.body;
    TabLook look = tab_look(f.app, *s);
    f.fonts.note(look.label);
    const std::string label = fit_label(font, kLabelSize, look.label, 180);
    // The extra 56 holds the icon on the left and the close box on the right. A label 20 wide
    // gives 76, raised to 84; one at the 180 limit gives 236, the upper bound.
    const float width = std::clamp(text_width(font, kLabelSize, label) + 56, 84.0f, 236.0f);
    // Stops at the first tab that would reach the buttons. With the strip ending at 400 and a room
    // of 120, a tab must end by 280; later tabs are not drawn even if they are narrower.
    if (x + width > strip.x1 - room) break;
    const ImVec2 min(x, top), max(x + width, bottom);
    ImGui::PushID("tab");
    ImGui::PushID(static_cast<int>(id));
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("tab", v(width, 30),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle |
                               ImGuiButtonFlags_MouseButtonRight);
    // The close box is submitted later on top of this button; without the overlap flag the tab
    // would keep the hover and the click.
    ImGui::SetItemAllowOverlap();
    if (probe::enabled())
      probe::note(label + "##tab:" + std::to_string(id), look.label, min, max, false, active);
    // Tests the rectangle rather than the item, so the tab still counts as hovered while the mouse
    // is over its close box. Nothing is highlighted while something is being dragged.
    const bool hovered = ImGui::IsMouseHoveringRect(min, max) && !ImGui::GetDragDropPayload();
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      // ImGui copies the bytes, so pointing at the loop variable is fine.
      ImGui::SetDragDropPayload(kTabPayload, &id, sizeof id);
      ImGui::TextUnformatted(label.c_str());
      ImGui::EndDragDropSource();
    }
    // Read the clicks here, while the tab is still the last item and its id scope is open: the
    // close box replaces the last item, and tab_menu looks for the popup under exactly these two
    // ids.
    const bool left_click = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool middle_click = ImGui::IsItemClicked(ImGuiMouseButton_Middle);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("tab-menu");
    ImGui::PopID();
    ImGui::PopID();

    if (active) {
      dl->AddRectFilled(min, max, im(focused ? p.background : p.panel), 7,
                        ImDrawFlags_RoundCornersTop);
      dl->AddLine(v(min.x + 0.5f, min.y + 7), v(min.x + 0.5f, max.y), im(p.border));
      dl->AddLine(v(max.x - 0.5f, min.y + 7), v(max.x - 0.5f, max.y), im(p.border));
      if (focused)
        theme::gradient_rect(dl, v(min.x + 8, max.y - 2), v(max.x - 8, max.y), p.accent,
                             p.accent_alt);
    } else if (hovered) {
      dl->AddRectFilled(v(min.x, min.y + 2), v(max.x, max.y - 2), im(p.hover), 6);
    }
    const Color fg = active && focused ? p.accent_text : p.text_muted;
    put_glyph(dl, f.fonts, look.glyph, 13, v(min.x + 16, mid), fg);
    const float th = font->CalcTextSizeA(kLabelSize, FLT_MAX, 0, label.c_str()).y;
    dl->AddText(font, kLabelSize, v(min.x + 28, mid - th / 2), im(fg), label.c_str());

    bool close_clicked = false;
    if (closable && (active || hovered)) {
      const ImVec2 c(max.x - 14, mid);
      const ImVec2 cmin(c.x - 9, c.y - 9), cmax(c.x + 9, c.y + 9);
      ImGui::PushID(static_cast<int>(id));
      ImGui::SetCursorScreenPos(cmin);
      ImGui::InvisibleButton("tab-close", v(18, 18));
      ImGui::PopID();
      if (ImGui::IsItemHovered()) dl->AddRectFilled(cmin, cmax, im(p.border), 4);
      hover_text("Close tab  (Ctrl+W)");
      put_glyph(dl, f.fonts, theme::icon::kClose, 12, c, p.text_muted);
      close_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
      if (close_clicked) f.queue(ev::CloseTab{id});
    }
    if (middle_click && closable) f.queue(ev::CloseTab{id});
    // The rectangle is the close box again: its centre is 14 from the right edge and it reaches 9
    // each way, giving 23 to 5. A press there must not also activate the tab.
    if (left_click && !close_clicked &&
        !ImGui::IsMouseHoveringRect(v(max.x - 23, mid - 9), v(max.x - 5, mid + 9)))
      f.queue(ev::ActivateTab{id});
    tab_menu(f, id, pr.pane);
    x += width + 2;
  }
}

// Draws the pane's active surface in a child window. The pane id scope gives each pane its own
// child, and with it its own scroll position.
void draw_body(Frame& f, const panes::PaneRect& pr, const panes::Rect& body, bool focused) {
  mod::App& app = f.app;
  const panes::Leaf* leaf = panes::find_leaf(f.ws.root, pr.pane);
  const panes::Surface* s = leaf ? panes::find_surface(f.ws, leaf->active) : nullptr;
  ImGui::SetCursorScreenPos(v(body.x0, body.y0));
  ImGui::PushID(static_cast<int>(pr.pane));
  // Sizes are kept at 1 or more because BeginChild reads zero as all the remaining space and a
  // negative size as a distance from the far edge.
  ImGui::BeginChild("pane-body", v(std::max(body.width(), 1.0f), std::max(body.height(), 1.0f)),
                    false);
  if (s) {
    using K = panes::SurfaceKind;
    if (const auto* m = std::get_if<K::Mail>(&s->kind.v)) {
      // Comes before live_list, so that the reload below works on this tab's list when several
      // Mail panes are drawn in one frame.
      mod::switch_mail_list(app, m->number);
      mod::ListModel& live = mod::live_list(app);
      if (live.list_dirty && app.store) {
        // Limits how often a changing list is reloaded. If the last reload was at 0 ms and the
        // list is dirty in a frame at 100 ms, a repaint is asked for at about 360 ms, which is
        // past the 250 ms limit, so the change shows even without input.
        if (app.host->now() - live.last_list_reload > std::chrono::milliseconds(250)) {
          // Taken before the reload refills the rows. The first message is selected only when an
          // empty list gains rows and nothing is selected, so later reloads leave the reader's
          // choice alone.
          const bool had_rows = !live.rows.empty();
          const mod::ListContext cx = mod::list_context(app);
          mod::reload_message_list(live, cx);
          live.list_dirty = false;
          if (!had_rows && live.selection.empty()) {
            const auto ids = mod::list_row_ids(live.rows, live.messages);
            if (!ids.empty()) mod::select_message(live, cx, ids.front(), false);
          }
        } else {
          app.host->request_repaint_after(std::chrono::milliseconds(260));
        }
      }
      if (mail_tab_body)
        mail_tab_body(app, m->number, focused && f.many);
      else if (mail_view)
        mail_view(app);
    } else if (const auto* msg = std::get_if<K::Message>(&s->kind.v)) {
      if (message_tab_body) message_tab_body(app, msg->id);
    } else if (other_tab_body) {
      other_tab_body(app, static_cast<int>(s->kind.v.index()));
    }
  }
  // ImGui requires EndChild whatever BeginChild returned, so no path above may return early.
  ImGui::EndChild();
  ImGui::PopID();
}

// Divides the pane into a tab strip and a body, then handles focus, the tabs, the buttons from
// right to left, and the content.
void draw_pane(Frame& f, const panes::PaneRect& pr) {
  mod::App& app = f.app;
  const Palette& p = app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  panes::Rect strip = pr.rect;
  // A pane lower than the strip gets a strip of its own height and an empty body, never a negative
  // one.
  strip.y1 = std::min(pr.rect.y0 + panes::kStripHeight, pr.rect.y1);
  panes::Rect body = pr.rect;
  body.y0 = strip.y1;
  const bool focused = f.ws.focused == pr.pane;
  // The whole pane, for the window tests: its top edge carries the focus bar.
  if (probe::enabled())
    probe::note("##pane:" + std::to_string(pr.pane), {}, v(pr.rect.x0, pr.rect.y0),
                v(pr.rect.x1, pr.rect.y1), false);

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  bool pressed = false;
  for (int b = 0; b < 3; ++b) pressed = pressed || ImGui::IsMouseClicked(b);
  // Uses the raw mouse position, so a press on any widget inside the pane moves the focus too. The
  // visible test rejects the parts of a pane that are scrolled out of the row.
  if (pressed && !focused && pr.rect.contains(mouse.x, mouse.y) &&
      f.visible.contains(mouse.x, mouse.y)) {
    f.queue(ev::FocusPane{pr.pane});
    // The live workspace changes at once, but this frame goes on drawing from f.ws, where the old
    // pane still has the focus.
    app.panes.workspace.focused = pr.pane;
  }

  dl->AddRectFilled(v(strip.x0, strip.y0), v(strip.x1, strip.y1), im(p.raised));
  dl->AddLine(v(strip.x0, strip.y1 - 0.5f), v(strip.x1, strip.y1 - 0.5f), im(p.border));
  if (focused && f.many)
    theme::gradient_rect(dl, v(strip.x0, strip.y0), v(strip.x1, strip.y0 + 2), p.accent,
                         p.accent_alt);

  // A zoomed pane is drawn alone, so many is false; the button must still be there to restore the
  // others.
  const bool zoom_shown = f.many || f.ws.zoomed.has_value();
  // Room for the buttons: a margin of 6 plus 28 each, so 118 for four and 90 for three, each
  // rounded up by 2.
  draw_tabs(f, pr, strip, focused, zoom_shown ? 120 : 92);

  float right = strip.x1 - 6;
  if (zoom_shown) {
    const bool zoomed = f.ws.zoomed == pr.pane;
    if (pane_button(
            f, right, strip, pr.pane, zoomed ? theme::icon::kMinimize : theme::icon::kMaximize, 14,
            zoomed ? "Restore panes  (Ctrl+Shift+Enter)" : "Maximize pane  (Ctrl+Shift+Enter)",
            "zoom"))
      f.queue(ev::ToggleZoom{pr.pane});
  }
  if (pane_button(f, right, strip, pr.pane, theme::icon::kRows, 14, "Split down  (Ctrl+Shift+\\)",
                  "down"))
    f.queue(ev::SplitPane{pr.pane, DropZone::Bottom});
  if (pane_button(f, right, strip, pr.pane, theme::icon::kColumns, 14, "Split right  (Ctrl+\\)",
                  "right"))
    f.queue(ev::SplitPane{pr.pane, DropZone::Right});
  // Saved before pane_button moves right, so the menu opens at the plus button's left edge; mid +
  // 13 is that button's bottom.
  const float plus_left = right - 26;
  if (pane_button(f, right, strip, pr.pane, theme::icon::kPlus, 15, "New tab", "pane-plus")) {
    ImGui::PushID(static_cast<int>(pr.pane));
    ImGui::OpenPopup("new-tab");
    ImGui::PopID();
    // Applies to the next window begun, so new_tab_menu has to follow before anything else opens
    // one.
    ImGui::SetNextWindowPos(v(plus_left, (strip.y0 + strip.y1) / 2 + 13));
  }
  new_tab_menu(f, pr.pane);
  draw_body(f, pr, body, focused);
}

// Makes each gap between panes draggable. New weights go to the live workspace during the drag and
// take effect at the next layout; the workspace is saved once, when the drag ends, rather than on
// every mouse move.
void draw_dividers(Frame& f, const std::vector<panes::Divider>& dividers) {
  mod::App& app = f.app;
  const Palette& p = app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bool save = false;
  for (const auto& d : dividers) {
    ImGui::PushID("divider");
    ImGui::PushID(static_cast<int>(d.split));
    ImGui::PushID(static_cast<int>(d.index));
    ImGui::SetCursorScreenPos(v(d.gap.x0, d.gap.y0));
    ImGui::InvisibleButton("gap", v(std::max(d.gap.width(), 1.0f), std::max(d.gap.height(), 1.0f)));
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    if (probe::enabled())
      probe::note_last_item("##divider:" + std::to_string(d.split) + ":" + std::to_string(d.index));
    const bool active = ImGui::IsItemActive();
    // A drag keeps the item active after the mouse has left the narrow gap, so the highlight and
    // cursor stay.
    if (ImGui::IsItemHovered() || active) {
      ImGui::SetMouseCursor(d.row ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
      if (d.row) {
        const float cx = (d.gap.x0 + d.gap.x1) / 2;
        theme::fill_rounded_rect(dl, v(cx - 1, d.gap.y0), v(cx + 1, d.gap.y1), 1, p.accent,
                                 p.accent_alt, false);
      } else {
        const float cy = (d.gap.y0 + d.gap.y1) / 2;
        theme::gradient_rect(dl, v(d.gap.x0, cy - 1), v(d.gap.x1, cy + 1), p.accent, p.accent_alt);
      }
    }
    // The threshold of 0 replaces ImGui's usual minimum drag distance, so the divider follows the
    // mouse from the start.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
      const ImVec2 m = ImGui::GetIO().MousePos;
      const auto [a, b] = panes::dragged_weights(d, d.row ? m.x : m.y);
      panes::set_pair(app.panes.workspace, d.split, d.index, a, b);
    }
    if (ImGui::IsItemDeactivated()) save = true;
    // A double click evens out the two neighbours: sizes of 300 and 500 become 400 each, and their
    // sum stays the same. The index check makes sure there is a second neighbour.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
        d.index + 1 < d.sizes.size()) {
      const float mean = (d.sizes[d.index] + d.sizes[d.index + 1]) / 2;
      panes::set_pair(app.panes.workspace, d.split, d.index, mean, mean);
      save = true;
    }
  }
  if (save) mod::save_workspace(app);
}

// Treats whole panes as drop targets by reading the payload directly instead of through ImGui's
// target items. It previews the zone under the mouse and queues the move on release.
void drop_tab(Frame& f, const std::vector<panes::PaneRect>& rects) {
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  if (!payload || !payload->IsDataType(kTabPayload) || payload->DataSize != sizeof(uint64_t))
    return;
  uint64_t surface = 0;
  std::memcpy(&surface, payload->Data, sizeof surface);
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&m)) return;
  for (const auto& pr : rects) {
    if (!pr.rect.contains(m.x, m.y) || !f.visible.contains(m.x, m.y)) continue;
    const DropZone zone = panes::drop_zone(pr.rect, m.x, m.y);
    const panes::Rect r = panes::drop_zone_rect(pr.rect, zone);
    // The foreground list is drawn over all windows, so the preview covers the pane's child
    // windows.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Palette& p = f.app.palette;
    dl->AddRectFilled(v(r.x0 + 4, r.y0 + 4), v(r.x1 - 4, r.y1 - 4), im(with_alpha(p.accent, 40)),
                      8);
    dl->AddRect(v(r.x0 + 4, r.y0 + 4), v(r.x1 - 4, r.y1 - 4), im(p.accent), 8, 0, 1.5f);
    bool released = false;
    for (int b = 0; b < 3; ++b) released = released || ImGui::IsMouseReleased(b);
    if (released) {
      f.queue(ev::MoveTab{surface, pr.pane, zone});
      // Ends the drag here, so the payload cannot be taken a second time.
      ImGui::ClearDragDrop();
    }
    return;
  }
}

// Presses waiting for handle_shortcuts, in the order they arrived.
std::vector<panes::KeyPress>& key_presses() {
  static std::vector<panes::KeyPress> presses;
  return presses;
}

}  // namespace

// The presses the current frame handles, for views that read a key the
// toolkit may have missed.
std::vector<panes::KeyPress>& frame_presses() {
  // Kept apart from the waiting list, so a press noted after handle_shortcuts has run is held for
  // its next call.
  static std::vector<panes::KeyPress> presses;
  return presses;
}

const std::vector<panes::KeyPress>& this_frame_presses() { return frame_presses(); }

// Compares the key alone: a press with Ctrl, Shift or Alt held matches as well.
bool pressed_this_frame(int key) {
  for (const auto& p : frame_presses())
    if (p.key == key) return true;
  return false;
}

void note_key_press(int key, bool ctrl, bool shift, bool alt) {
  key_presses().push_back({key, ctrl, shift, alt});
}

// Draws the whole pane area between min and max: one zoomed pane, or the full layout, in a
// sideways scrolling child when the panes need more width than there is.
void show_pane_tree(mod::App& app, theme::FontAtlas& fonts, ImVec2 min, ImVec2 max) {
  Frame f{app, fonts, app.panes.workspace};
  panes::Rect area{min.x, min.y, max.x, max.y};
  f.visible = area;
  // A zoomed id that is no longer in the tree is ignored, and all panes are laid out.
  const bool zoomed = f.ws.zoomed && panes::find_leaf(f.ws.root, *f.ws.zoomed);
  // Panes narrower than a message list break its words: the row keeps their
  // widths and scrolls sideways instead.
  const float least = zoomed ? 0 : panes::min_width(f.ws.root);
  // The half pixel absorbs rounding: a need of 1000.4 in an area of 1000 does not scroll, 1001
  // does.
  const bool scrolls = least > area.width() + 0.5f;
  if (scrolls) {
    const float bar = ImGui::GetStyle().ScrollbarSize;
    const ImVec2 size(area.width(), area.height());
    ImGui::SetCursorScreenPos(min);
    // Width beyond the child is what makes it scroll; the height leaves out the scrollbar, so no
    // vertical scrolling appears.
    ImGui::SetNextWindowContentSize(ImVec2(least, std::max(size.y - bar, 1.0f)));
    // Without padding the child's content starts exactly at min, as the pane rectangles assume. It
    // is popped right after BeginChild so that windows inside keep their normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("pane-row", size, false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleVar();
    // Read inside the child, since the scroll belongs to the current window. With min.x at 100, a
    // scroll of 50 and a need of 1200, the panes span 50 to 1250, while f.visible keeps its left
    // and right edges.
    const float x0 = min.x - ImGui::GetScrollX();
    area = {x0, min.y, x0 + least, std::max(max.y - bar, min.y + 1)};
    f.visible.y1 = area.y1;
  }
  std::vector<panes::PaneRect> rects;
  std::vector<panes::Divider> dividers;
  if (zoomed)
    rects.push_back({*f.ws.zoomed, area});
  else
    panes::layout(f.ws.root, area, rects, dividers);
  app.panes.pane_rects = rects;
  f.many = rects.size() > 1;
  for (const auto& pr : rects) draw_pane(f, pr);
  draw_dividers(f, dividers);
  drop_tab(f, rects);
  if (scrolls) ImGui::EndChild();
}

// Turns the waiting presses into actions. Call it before drawing the widgets that might act on the
// same keys.
void handle_shortcuts(mod::App& app) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<panes::KeyPress> presses;
  presses.swap(key_presses());
  // Set before the early return, so that a frame without presses clears those of the frame before.
  frame_presses() = presses;
  if (presses.empty()) return;
  panes::KeyContext cx;
  const mod::ListModel& live = mod::live_list(app);
  // A window over the list that has the keyboard (Ask, the assistant's
  // set-up, a team window, the sender card, a menu) blocks the mail keys as a
  // modal does: its person is typing there, not at the list.
  cx.modal_open = dialogs::modal_open(app) || widgets::keyboard_elsewhere("main");
  cx.typing = io.WantTextInput;
  cx.view = static_cast<panes::View>(std::min<uint8_t>(app.panes.current_view, 3));
  cx.location_is_folder = std::holds_alternative<model::ListSource::Folder>(live.list_source.value);
  cx.message_open = live.open_header.has_value();
  cx.search_shown = live.saved_location.has_value();
  const auto outcome = panes::match_shortcuts(presses, cx);
  for (const auto& p : outcome.consumed) {
    // Keys outside ImGui's array are skipped, as they would index past its end; their actions
    // still run below.
    if (p.key < 0 || p.key >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) continue;
    (void)consume_key(p.key, p.ctrl, p.shift);
    // Seen as held, no longer as pressed: no widget drawn later acts on it.
    if (io.KeysDownDuration[p.key] == 0.0f) io.KeysDownDuration[p.key] = FLT_MIN;
  }
  mod::run_shortcuts(app, outcome.actions);
}

// Lists the saved views with a context menu each, and a button to save the current one. Choices
// are only noted in the loop and carried out after it, at most one per call.
void views_section(mod::App& app, theme::FontAtlas& fonts) {
  const std::vector<store::View> views = mod::live_list(app).views;
  std::optional<store::View> chosen, rename;
  std::optional<std::string> update, remove;
  for (size_t i = 0; i < views.size(); ++i) {
    const auto& view = views[i];
    ImGui::PushID(static_cast<int>(i));
    fonts.note(view.name);
    // Laid out as the folder rows around it: their height, indent and font.
    const Palette& p = app.palette;
    const float h = app.mail_views.compact ? 24 : 28;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 max(min.x + w, min.y + h);
    if (ImGui::InvisibleButton("view-row", v(w, h))) chosen = view;
    if (probe::enabled())
      probe::note_last_item(view.name + "##view:" + view.id, "Switch to this view");
    hover_text("Switch to this view");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered()) dl->AddRectFilled(min, max, im(p.hover), 7);
    const float x0 = min.x + 8 + 14, mid = (min.y + max.y) / 2;
    ImFont* icons = fonts.fonts().icons_small;
    if (icons) {
      const ImVec2 gs = icons->CalcTextSizeA(icons->FontSize, FLT_MAX, 0, theme::icon::kLayoutGrid);
      dl->AddText(icons, icons->FontSize, v(x0 + 24 - gs.x / 2, mid - gs.y / 2), im(p.text_muted),
                  theme::icon::kLayoutGrid);
    }
    if (ImFont* body = fonts.fonts().body) {
      // The text starts 58 from the row's left edge and keeps 16 free on the right, so a row 250
      // wide leaves 176 for the name.
      const std::string label = fit_label(body, body->FontSize, view.name, max.x - x0 - 36 - 16);
      const float th = body->CalcTextSizeA(body->FontSize, FLT_MAX, 0, label.c_str()).y;
      dl->AddText(body, body->FontSize, v(x0 + 36, mid - th / 2), im(p.text), label.c_str());
    }
    ImGui::SetCursorScreenPos(v(min.x, max.y + 1));
    // Attaches to the row's button: moving the cursor adds no item, so that button is still the
    // last one.
    if (ImGui::BeginPopupContextItem("view-menu")) {
      if (ImGui::MenuItem(
              (std::string(theme::icon::kLayoutGrid) + "  Update to the current layout").c_str()))
        update = view.id;
      if (ImGui::MenuItem((std::string(theme::icon::kPencilLine) + "  Rename\xe2\x80\xa6").c_str()))
        rename = view;
      ImGui::Separator();
      if (ImGui::MenuItem((std::string(theme::icon::kTrash) + "  Delete view").c_str()))
        remove = view.id;
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  ImGui::SetWindowFontScale(12.5f / 13.5f);
  if (ImGui::Button((std::string(theme::icon::kPlus) + "  Save current view\xe2\x80\xa6").c_str()))
    mod::start_save_view(app);
  ImGui::SetWindowFontScale(1.0f);
  hover_text("Saves the tabs and panes you have open, what each shows, and its Inbox split");
  if (chosen)
    mod::switch_to_view(app, *chosen);
  else if (update)
    mod::update_view(app, *update);
  else if (rename)
    mod::start_rename_view(app, *rename);
  else if (remove)
    mod::delete_view(app, *remove);
}

// Shows the naming dialog for saving or renaming a view. Its state is moved out of the app for the
// frame and handed to finish_view_dialog with the outcome; this function does not put it back
// itself.
void view_dialog(mod::App& app, theme::FontAtlas& fonts) {
  if (!app.panes.view_dialog) return;
  mod::ViewDialog d = std::move(*app.panes.view_dialog);
  app.panes.view_dialog.reset();
  const bool renaming = d.editing.has_value();
  bool open = true, submitted = false;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(v(display.x / 2, display.y / 2), ImGuiCond_Always, v(0.5f, 0.5f));
  ImGui::SetNextWindowSize(v(360, 0));
  // ImGui takes the window's id from the part after ###, so both titles name the same window.
  const char* title = renaming ? "Rename view###view-name" : "Save current view###view-name";
  const bool shown = ImGui::Begin(title, &open,
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoResize);
  probe::window_title(title);
  if (shown) {
    if (!renaming) {
      const char* why =
          "Saves the tabs and panes you have open and what each one shows. Pick it from Views in "
          "the folder pane to come back to it.";
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(app.palette.text_muted));
      ImGui::TextWrapped("%s", why);
      ImGui::PopStyleColor();
      ImGui::Dummy(v(0, 4));
    }
    // Focus is asked for once, for the next widget; repeating it every frame would pull the
    // keyboard back from the button.
    if (d.focus_pending) {
      ImGui::SetKeyboardFocusHere();
      d.focus_pending = false;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    fonts.note(d.name);
    ImGui::InputTextWithHint("##name", "Name, e.g. Morning triage", &d.name);
    // The box also deactivates on Tab or a click elsewhere; checking for Enter in that same frame
    // tells a submission from merely leaving it.
    if (ImGui::IsItemDeactivated() &&
        (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter))))
      submitted = true;
    ImGui::Dummy(v(0, 6));
    // A name of nothing but white space counts as empty and disables the button.
    const bool empty = util::trim_white_space(d.name).empty();
    ImGui::BeginDisabled(empty);
    if (ImGui::Button(renaming ? "Rename" : "Save")) submitted = true;
    ImGui::EndDisabled();
  }
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // End is required even when Begin returned false, so it stands outside the shown block.
  ImGui::End();
  mod::finish_view_dialog(app, std::move(d), submitted, !open || escape);
}

}  // namespace ui::shell
