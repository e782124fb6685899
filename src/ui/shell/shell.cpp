/*
 * Paints the main window and the pop-out windows anew each frame. draw_main_window lays out title
 * bar, rail, status bar and central area, then runs overlays and dialogs on top; draw_popout does
 * the smaller job of a bar and a body. Both share the window buttons, the drag handle and the
 * resize border, which turn mouse input into calls on mod::Host. Parts owned by other views arrive
 * through std::function hooks, and an empty one is passed over. Order matters: whoever reads keys
 * or the mouse first may take them from what follows. Keys and files for pop-outs queue per
 * toolkit context.
 */
#include "ui/shell/shell.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "ui/cmdk/palette.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/remind.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/probe/probe.hpp"
#include "ui/remind_ui/when_popup.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/updater/updater.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/paint.hpp"
#include "util/size_text.hpp"

namespace ui::shell {

namespace {

using theme::Color;
using theme::im;
using theme::Palette;
using theme::with_alpha;

const Color kCloseHover = theme::rgb(0xC42B1C);
const Color kClosePressed = theme::rgb(0x941F14);
const Color kWhite = theme::rgb(0xFFFFFF);
// The search box's width below which the title bar leaves out its wordmark.
constexpr float kSearchRoomBesideWordmark = 280;

// Measured at the font's own size with no wrapping, since the wrap width is 0 and the limit is far
// beyond any window. The result therefore fits draw_text, which draws at the same size.
ImVec2 text_size(ImFont* font, const std::string& s) {
  return font->CalcTextSizeA(font->FontSize, 1e9f, 0, s.c_str());
}

void draw_text(ImDrawList* dl, theme::FontAtlas& fonts, ImFont* font, ImVec2 at, Color c,
               const std::string& s) {
  // The atlas hears of the text before it is drawn. Code that calls AddText itself with text from
  // outside, such as the initials and the toasts, has to do this on its own.
  fonts.note(s);
  dl->AddText(font, font->FontSize, at, im(c), s.c_str());
}

// A clickable area at a place; answers (hovered, held, clicked).
struct Hit {
  // clicked is set in the frame the left button goes down over the area, not when it comes up;
  // held lasts as long as the button keeps the area active.
  bool hovered = false, held = false, clicked = false;
};
// The button becomes the toolkit's last item, and tooltip() and probe::note_last_item() both work
// on that. They have to follow before another item is submitted, or they would describe the wrong
// one. The id must be unique within the current ID scope.
Hit hit_area(const char* id, ImVec2 min, ImVec2 size) {
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton(id, size);
  return Hit{ImGui::IsItemHovered(), ImGui::IsItemActive(),
             ImGui::IsItemClicked(ImGuiMouseButton_Left)};
}

// The toolkit's hover timer can't serve here: the title bar's drag handle
// under the items takes the hover first each frame, which starts that timer
// again. So the item hovered and since when are kept here, per context.
void tooltip(const char* text) {
  static ImGuiContext* context = nullptr;
  static ImGuiID item = 0;
  static double since = 0;
  const ImGuiID id = ImGui::GetItemID();
  if (!ImGui::IsItemHovered()) {
    // Only the item the timer belongs to may clear it. The many other items that aren't hovered
    // also come through here each frame and must leave it running.
    if (context == GImGui && item == id) item = 0;
    return;
  }
  // The context is compared as well because every window has its own and the same ID can occur in
  // two of them. A new item starts the wait over: hovered from 10.0 s on, it shows its text in the
  // first frame drawn after 10.35 s.
  if (context != GImGui || item != id) {
    context = GImGui;
    item = id;
    since = ImGui::GetTime();
  }
  if (ImGui::GetTime() - since > 0.35) ImGui::SetTooltip("%s", text);
}

}  // namespace

// Draws the three buttons from the right edge leftwards and carries out their clicks. Index 0 is
// Close, 1 Maximize or Restore Down, 2 Minimize, and names, glyphs and actions below all go by
// that index. In a full-screen window nothing is drawn, so callers reserve no room for the buttons
// then.
void window_controls(mod::Host& host, const Palette& p, const WindowState& st, float right,
                     float height) {
  if (st.is_fullscreen()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Color glyph = st.is_focused() ? p.text : p.text_faint;
  const char* names[3] = {"Close", st.is_maximized() ? "Restore Down" : "Maximize", "Minimize"};
  for (int i = 0; i < 3; ++i) {
    // Button i covers the strip from right minus (i + 1) widths to right minus i widths, so Close
    // touches the edge. The callers set aside three widths to match.
    const ImVec2 min(right - kButtonWidth * static_cast<float>(i + 1), 0);
    const ImVec2 max(min.x + kButtonWidth, height);
    ImGui::PushID(i);
    const Hit h = hit_area("winbtn", min, ImVec2(kButtonWidth, height));
    ImGui::PopID();
    if (probe::enabled()) probe::note_last_item(std::string(names[i]) + "##window", names[i]);
    tooltip(names[i]);
    // Held is tested before hovered because a pressed button is normally hovered too. Without a
    // fill the bar's background stays visible.
    std::optional<Color> fill;
    if (i == 0 && h.held)
      fill = kClosePressed;
    else if (i == 0 && h.hovered)
      fill = kCloseHover;
    else if (h.held)
      fill = with_alpha(p.text, 26);
    else if (h.hovered)
      fill = with_alpha(p.text, 16);
    if (fill) dl->AddRectFilled(min, max, im(*fill));
    const Color g = (i == 0 && (h.hovered || h.held)) ? kWhite : glyph;
    // Whole pixels plus a half put the one-pixel lines on pixel centres, where they come out sharp
    // instead of spread over two pixels.
    const ImVec2 c(std::floor((min.x + max.x) / 2) + 0.5f, std::floor((min.y + max.y) / 2) + 0.5f);
    if (i == 0) {
      dl->AddLine(ImVec2(c.x - 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), im(g), 1.0f);
      dl->AddLine(ImVec2(c.x + 5, c.y - 5), ImVec2(c.x - 5, c.y + 5), im(g), 1.0f);
    } else if (i == 2) {
      dl->AddLine(ImVec2(c.x - 5, c.y), ImVec2(c.x + 5, c.y), im(g), 1.0f);
    } else if (st.is_maximized()) {
      // Two overlapping squares: the rear one first, shifted up and to the right, then the front
      // one filled over it. With no hover fill the front takes the bar's background colour, so the
      // rear's lines end at its edge.
      dl->AddRect(ImVec2(c.x - 2.5f, c.y - 5.5f), ImVec2(c.x + 5.5f, c.y + 2.5f), im(g), 1.0f);
      const ImVec2 a(c.x - 5, c.y - 3), b(c.x + 3, c.y + 5);
      dl->AddRectFilled(a, b, im(fill.value_or(p.background)), 1.0f);
      dl->AddRect(a, b, im(g), 1.0f);
    } else {
      dl->AddRect(ImVec2(c.x - 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), im(g), 1.0f);
    }
    if (h.clicked) {
      if (i == 0) host.close();
      if (i == 1) host.set_maximized(!st.is_maximized());
      if (i == 2) host.minimize();
    }
  }
}

// An invisible button that moves the window when dragged and toggles maximized on a double click.
// It has to be submitted before whatever is drawn on top of it, since the overlap set below
// favours items that come later. The key becomes part of the ID.
void chrome_drag(mod::Host& host, const WindowState& st, const std::string& key, ImVec2 min,
                 ImVec2 size) {
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton(("chrome-drag" + key).c_str(), size);
  // The items drawn over the handle take their own clicks.
  ImGui::SetItemAllowOverlap();
  // Two pixels of travel are needed before a move starts, so a plain click or a double click
  // doesn't begin one.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f)) {
    // The handle gives up the mouse before the host takes over. It can only become active again by
    // a new press, so start_move is called once per drag rather than in every frame the button
    // stays down.
    ImGui::ClearActiveID();
    host.start_move();
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
      !st.is_fullscreen())
    host.set_maximized(!st.is_maximized());
}

namespace {

// The pill button: icon, two blanks, label, on a rounded fill.
bool pill_button(theme::FontAtlas& fonts, ImVec2 at, Color fill, Color fg, const char* icon,
                 const char* label, const char* tip) {
  ImFont* font = fonts.fonts().body;
  const std::string s = std::string(icon) + "  " + label;
  const ImVec2 ts = text_size(font, s);
  // Fourteen pixels of padding on each side of the text: a text 60 wide gives a pill 88 wide.
  // pill_width has to add the same 28, because the title bar places the pill by that figure.
  const ImVec2 size(ts.x + 28, 30);
  // The label doubles as the ID, so two pills with the same label in one ID scope would share
  // their hover and press state.
  const Hit h = hit_area(label, at, size);
  probe::note_last_item(s, tip);
  tooltip(tip);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Scales the three colour channels to 85 percent and keeps the alpha: 200 becomes 170.
  auto darker = [](Color c) {
    return Color{static_cast<uint8_t>(c.r * 0.85f), static_cast<uint8_t>(c.g * 0.85f),
                 static_cast<uint8_t>(c.b * 0.85f), c.a};
  };
  if (h.held) {
    fill = darker(fill);
    fg = darker(fg);
  } else if (h.hovered) {
    // A faint glow in the fill colour, wider and taller than the pill. It is drawn before the
    // pill, so only the part beyond the pill's outline shows clearly.
    theme::fill_circle(dl, ImVec2(at.x + size.x / 2, at.y + size.y / 2), 0.75f * size.x,
                       1.3f * size.y, with_alpha(fill, 60));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  theme::fill_rounded_rect(dl, at, ImVec2(at.x + size.x, at.y + size.y), 8, fill, fill, false);
  draw_text(dl, fonts, font, ImVec2(at.x + 14, at.y + (size.y - ts.y) / 2), fg, s);
  return h.clicked;
}

// Must build the same string and padding as pill_button; the bar needs the width before the button
// is placed, since it lays out from the right.
float pill_width(theme::FontAtlas& fonts, const char* icon, const char* label) {
  return text_size(fonts.fonts().body, std::string(icon) + "  " + label).x + 28;
}

}  // namespace

// Lays the bar out from both ends. The background and the drag handle come first so that later
// items lie over them; then the right block moves right towards the middle, the left block moves x
// towards it, and the search slot gets what remains between the two. The left block can only be
// decided once the right one's edge is known.
void title_bar(mod::App& app, theme::FontAtlas& fonts, const WindowState& st, float width) {
  const Palette& p = app.palette;
  const auto& f = fonts.fonts();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(width, kTitleBarHeight), im(p.background));
  dl->AddLine(ImVec2(0, kTitleBarHeight - 0.5f), ImVec2(width, kTitleBarHeight - 0.5f),
              im(p.border), 1.0f);

  // The whole bar drags the window.
  chrome_drag(*app.host, st, "main", ImVec2(0, 0), ImVec2(width, kTitleBarHeight));

  const bool focus = st.is_focused();
  float x = 12;
  const float mid = kTitleBarHeight / 2;
  // Right part, from the right edge leftwards.
  float right = width;
  window_controls(*app.host, p, st, right, kTitleBarHeight);
  // Keeps the account and what follows clear of the three window buttons. In full screen there are
  // none, and 12 pixels of margin are enough.
  right -= st.is_fullscreen() ? 12 : 3 * kButtonWidth + 8;
  // The account once Microsoft 365 has a mailbox: the primary one, else the
  // first; the way to sign in until then.
  const store::Mailbox* account = nullptr;
  // account stays null without Microsoft 365, and also with it while the mailbox list is empty.
  // Both cases lead to the sign-in pill, with different tips. The pointer goes into app.mailboxes,
  // so it holds only while that list isn't changed.
  if (settings::is_m365(app.config)) {
    for (const auto& m : app.mailboxes)
      if (m.kind == store::MailboxKind::Primary) {
        account = &m;
        break;
      }
    if (!account && !app.mailboxes.empty()) account = &app.mailboxes.front();
  }
  if (account) {
    right -= 28;
    const ImVec2 amin(right, mid - 14);
    // The clickable square is 28 wide around a disc of radius 13, which leaves a pixel of room on
    // every side.
    const Hit a = hit_area("account", amin, ImVec2(28, 28));
    const std::string tip = account->display_name + "\n" + account->address + "\nAccount Settings";
    const mod::Avatar look = mod::avatar_for(account->display_name);
    if (probe::enabled()) probe::note_last_item(look.initials + "##account", tip);
    tooltip(tip.c_str());
    if (a.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 centre(amin.x + 14, amin.y + 14);
    const float radius = 13;
    theme::gradient_disc(dl, centre, radius,
                         Color{look.first.r, look.first.g, look.first.b, look.first.a},
                         Color{look.second.r, look.second.g, look.second.b, look.second.a});
    fonts.note(look.initials);
    const float size = 0.8f * radius;
    const ImVec2 is = f.medium->CalcTextSizeA(size, 1e9f, 0, look.initials.c_str());
    dl->AddText(f.medium, size, ImVec2(centre.x - is.x / 2, centre.y - is.y / 2), im(kWhite),
                look.initials.c_str());
    if (a.clicked) mod::open_settings(app, mod::SettingsTab::Connection);
  } else {
    const char* sign_tip =
        settings::is_m365(app.config)
            ? "Sign in with your work or school account"
            : "You're viewing demo data. Sign in with your work or school account.";
    const float pw = pill_width(fonts, theme::icon::kSignIn, "Sign in");
    right -= pw;
    if (pill_button(fonts, ImVec2(right, mid - 15), p.accent, kWhite, theme::icon::kSignIn,
                    "Sign in", sign_tip))
      mod::start_sign_in(app, false);
  }
  right -= 4;
  // The button draws itself leftwards from right and answers how much width to take off; 0 leaves
  // the layout as it was.
  right -= updater::update_ready_button(app, f, right, mid);
  const ImVec2 ks = text_size(f.medium, "Ctrl+K");
  const ImVec2 kmin(right - ks.x - 20, mid - 14);
  const Hit k = hit_area("palette", kmin, ImVec2(ks.x + 20, 28));
  tooltip("Command palette: every action and folder  (Ctrl+K)");
  dl->AddRect(kmin, ImVec2(kmin.x + ks.x + 20, kmin.y + 28), im(p.border), 7);
  if (k.hovered) dl->AddRectFilled(kmin, ImVec2(kmin.x + ks.x + 20, kmin.y + 28), im(p.hover), 7);
  draw_text(dl, fonts, f.medium, ImVec2(kmin.x + 10, mid - ks.y / 2), p.text_muted, "Ctrl+K");
  // A fresh state replaces whatever was there, so the palette starts empty when opened from here.
  if (k.clicked) app.command_palette = mod::PaletteState{};
  // The left block after the right one: in a narrow window the wordmark
  // gives way, so that the search box keeps a usable width.
  const char* tabs[] = {"File", "Home", "Send / Receive", "Folder", "View"};
  const ImVec2 ns = text_size(f.bold, "Tamsivane");
  float tabs_width = 0;
  // Each tab takes its text, 20 for padding and 4 for the gap, the same steps x makes in the loop
  // that draws them.
  for (const char* tab : tabs) tabs_width += text_size(f.medium, tab).x + 20 + 4;
  // The width the search box would have with the wordmark shown; the sum repeats the advances of x
  // below and must change with them. With a wordmark 70 wide, tabs of 300 and kmin.x at 900, the
  // left side ends at 444 and 440 remain, so it is shown. With kmin.x at 700 only 240 remain, less
  // than 280: it is left out, and the box gets 320 instead.
  const float room = kmin.x - 16 - (x + 22 + 6 + ns.x + 4 + 14 + tabs_width + 16);
  const bool wordmark = room >= kSearchRoomBesideWordmark;
  // Logo tile.
  const ImVec2 tile(x, mid - 11);
  if (focus) {
    theme::fill_rounded_rect(dl, tile, ImVec2(tile.x + 22, tile.y + 22), 6.5f, p.accent,
                             p.accent_text, true);
  } else {
    dl->AddRect(tile, ImVec2(tile.x + 22, tile.y + 22), im(p.border), 7);
  }
  const ImVec2 ls = text_size(f.icons_small, theme::icon::kLogo);
  dl->AddText(f.icons_small, f.icons_small->FontSize,
              ImVec2(tile.x + (22 - ls.x) / 2, tile.y + (22 - ls.y) / 2),
              im(focus ? kWhite : p.text_muted), theme::icon::kLogo);
  x += 22 + 6;
  if (wordmark) {
    draw_text(dl, fonts, f.bold, ImVec2(x, mid - ns.y / 2), focus ? p.text : p.text_muted,
              "Tamsivane");
    x += ns.x + 4 + 14;
  } else {
    x += 8;
  }
  for (int i = 0; i < 5; ++i) {
    const ImVec2 ts = text_size(f.medium, tabs[i]);
    const ImVec2 min(x, mid - 14), size(ts.x + 20, 28);
    const Hit h = hit_area(tabs[i], min, size);
    probe::note_last_item(tabs[i]);
    // The index is compared with app.ribbon_tab directly, so the order of the names in tabs is
    // also the meaning of that number.
    const bool selected = i == app.ribbon_tab;
    if (selected) {
      dl->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y),
                        im(with_alpha(p.accent, app.dark ? 18 : 12)), 7);
      dl->AddRectFilled(ImVec2(min.x + 11, min.y + size.y + 2),
                        ImVec2(min.x + size.x - 11, min.y + size.y + 4), im(p.accent), 1);
    } else if (h.hovered) {
      dl->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y), im(p.hover), 7);
    }
    const Color c = selected ? p.accent_text : (focus ? p.text : p.text_muted);
    draw_text(dl, fonts, f.medium, ImVec2(min.x + 10, mid - ts.y / 2), c, tabs[i]);
    if (h.clicked) {
      // File opens the settings and leaves ribbon_tab alone, so the tab chosen before stays
      // selected and its ribbon stays in place.
      if (i == 0)
        mod::open_settings(app, mod::SettingsTab::Productivity);
      else
        app.ribbon_tab = i;
    }
    x += size.x + 4;
  }

  if (search_slot) {
    // x now stands behind the last tab and kmin.x at the left edge of the Ctrl+K button; 16 pixels
    // are kept free on either side. Without enough room between them there is no span and the box
    // isn't drawn this frame.
    if (const auto slot = search_slot_span(x + 16, kmin.x - 16, width))
      search_slot(app, ImVec2(slot->first, mid - kSearchSlotHeight / 2),
                  ImVec2(slot->second, mid + kSearchSlotHeight / 2));
  }
}

namespace {

// Draws the strip at the left between the ribbon and the status bar: one button per surface from
// the top, the settings at the foot. The foot is placed from the bottom edge, independent of the
// buttons above.
void navigation_rail(mod::App& app, theme::FontAtlas& fonts, float top, float height) {
  const Palette& p = app.palette;
  const auto& f = fonts.fonts();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bottom = height - kStatusBarHeight;
  dl->AddRectFilled(ImVec2(0, top), ImVec2(kRailWidth, bottom), im(p.panel));
  dl->AddLine(ImVec2(kRailWidth - 0.5f, top), ImVec2(kRailWidth - 0.5f, bottom), im(p.border));
  struct Button {
    const char* icon;
    mod::SurfaceKind kind;
    const char* tip;
  };
  const Button buttons[] = {
      {theme::icon::kMail, mod::SurfaceKind::Mail, "Mail  (Ctrl+1)"},
      {theme::icon::kCalendar, mod::SurfaceKind::Calendar, "Calendar  (Ctrl+2)"},
      {theme::icon::kPeople, mod::SurfaceKind::People, "People  (Ctrl+3)"},
      {theme::icon::kTodo, mod::SurfaceKind::Tasks, "To Do  (Ctrl+4)"}};
  float y = top + 8;
  const float x = (kRailWidth - 44) / 2;
  for (const auto& b : buttons) {
    const ImVec2 min(x, y), max(x + 44, y + 44);
    // The tip serves as the button's ID, so the four tips have to differ.
    const Hit h = hit_area(b.tip, min, ImVec2(44, 44));
    tooltip(b.tip);
    const bool active = app.active_kind == b.kind;
    if (active) {
      dl->AddRectFilled(min, max, im(with_alpha(p.accent, app.dark ? 70 : 40)), 10);
      dl->AddRect(min, max, im(with_alpha(p.accent, app.dark ? 40 : 26)), 10);
      dl->AddRectFilled(ImVec2(min.x - 3 - 3, min.y + 11), ImVec2(min.x - 3, min.y + 33),
                        im(p.accent), 1.5f);
    } else if (h.hovered) {
      dl->AddRectFilled(min, max, im(p.hover), 10);
    }
    const ImVec2 gs = text_size(f.icons, b.icon);
    dl->AddText(f.icons, f.icons->FontSize,
                ImVec2(min.x + (44 - gs.x) / 2, min.y + (44 - gs.y) / 2),
                im(active ? p.accent_text : p.text), b.icon);
    if (b.kind == mod::SurfaceKind::Mail) {
      const int64_t n = mod::inbox_unread_sum(app);
      if (n > 0) {
        // From 100 on the number is capped at 99+. The width follows the character count: 14.5 for
        // one digit, 20 for two, 25.5 for 99+. The right edge is fixed two pixels beyond the
        // button, so a longer number grows leftwards.
        const std::string s = n >= 100 ? "99+" : std::to_string(n);
        const float w = 9 + 5.5f * static_cast<float>(s.size());
        const ImVec2 bmin(max.x - w + 2, min.y + 2), bmax(max.x + 2, min.y + 18);
        dl->AddRectFilled(bmin, bmax, im(p.accent), 8);
        const ImVec2 ts = text_size(f.badge, s);
        draw_text(dl, fonts, f.badge,
                  ImVec2((bmin.x + bmax.x - ts.x) / 2, (bmin.y + bmax.y - ts.y) / 2), kWhite, s);
      }
    }
    if (h.clicked) mod::show_surface(app, static_cast<int>(b.kind));
    // Buttons are 44 high with 4 between them, so their tops lie at 8, 56, 104 and 152 below the
    // rail's top.
    y += 44 + 4;
  }
  // Account Settings at the foot.
  const ImVec2 gmin(x, bottom - 48);
  const Hit g = hit_area("Account Settings", gmin, ImVec2(44, 40));
  probe::note_last_item("Account Settings", "Account Settings");
  tooltip("Account Settings");
  if (g.hovered) dl->AddRectFilled(gmin, ImVec2(gmin.x + 44, gmin.y + 40), im(p.hover), 8);
  const ImVec2 gs = text_size(f.icons, theme::icon::kSettings);
  // The icon is drawn at 18 while gs was measured at the font's own size, and 0.9 converts one to
  // the other for centring. The two agree for a font of size 20; with another size the factor has
  // to change.
  dl->AddText(f.icons, 18, ImVec2(gmin.x + (44 - gs.x * 0.9f) / 2, gmin.y + (40 - gs.y * 0.9f) / 2),
              im(p.text), theme::icon::kSettings);
  if (g.clicked) mod::open_settings(app, mod::SettingsTab::Mailboxes);
}

}  // namespace

// Fills the bar from both ends: put() moves x rightwards, put_right() and put_right_button() move
// r leftwards. The two sides don't know of each other.
void status_bar(mod::App& app, theme::FontAtlas& fonts, float width, float height) {
  const Palette& p = app.palette;
  const auto& f = fonts.fonts();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float top = height - kStatusBarHeight;
  dl->AddRectFilled(ImVec2(0, top), ImVec2(width, height), im(p.background));
  dl->AddLine(ImVec2(0, top + 0.5f), ImVec2(width, top + 0.5f), im(p.border));
  ImFont* font = f.status;
  const float ty = top + (kStatusBarHeight - font->FontSize) / 2 - 1;
  const std::string sep = "\xc2\xb7";  // ·
  float x = 12;
  // The texts are noted for the window tests, which read their colours.
  auto put = [&](const std::string& s, Color c) {
    // Draws at x and then moves x behind the text plus 12, so the order of the calls is the order
    // on screen.
    draw_text(dl, fonts, font, ImVec2(x, ty), c, s);
    const float w = text_size(font, s).x;
    if (probe::enabled())
      probe::note(s + "##status", {}, ImVec2(x, ty), ImVec2(x + w, ty + font->FontSize), false);
    x += w + 12;
  };
  put("Items: " + std::to_string(app.items), p.text_muted);
  put("Unread: " + std::to_string(app.unread), p.text_muted);
  // One selected message is the usual state and isn't mentioned; the count appears from two on.
  if (app.selected > 1) put("Selected: " + std::to_string(app.selected), p.text_muted);
  put(sep, p.text_faint);
  if (!app.syncing_mailboxes.empty()) {
    // A still mark: turning, it would cost a frame of the whole window
    // several times a second for as long as the sync runs.
    const ImVec2 c(x + 6, top + kStatusBarHeight / 2);
    // An open ring that starts at the top and sweeps 4.2 radians, about 240 degrees. Its box is 12
    // wide, and 8 more separate it from the status text.
    dl->PathArcTo(c, 5, -IM_PI / 2, -IM_PI / 2 + 4.2f, 16);
    dl->PathStroke(im(p.accent), 0, 1.5f);
    x += 12 + 8;
  }
  put(app.status, p.text_muted);

  // Right part, right to left.
  float r = width - 12;
  auto put_right = [&](const std::string& s, Color c) {
    const float w = text_size(font, s).x;
    r -= w;
    draw_text(dl, fonts, font, ImVec2(r, ty), c, s);
    if (probe::enabled())
      probe::note(s + "##status", {}, ImVec2(r, ty), ImVec2(r + w, ty + font->FontSize), false);
    r -= 12;
  };
  // A counter that opens what it counts: its text is the button.
  auto put_right_button = [&](const std::string& s, Color c, const char* tip) {
    const float w = text_size(font, s).x;
    r -= w;
    // The text is the ID scope, which keeps the counters apart although all use the same button
    // name. When a count changes, its button counts as a new item.
    ImGui::PushID(s.c_str());
    const Hit h = hit_area("counter", ImVec2(r, top + 1), ImVec2(w, kStatusBarHeight - 2));
    ImGui::PopID();
    if (probe::enabled()) probe::note_last_item(s + "##status", tip);
    tooltip(tip);
    if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw_text(dl, fonts, font, ImVec2(r, ty), c, s);
    r -= 12;
    return h.clicked;
  };
  bool first = true;
  // To be called before each part on the right. The first call draws nothing and later ones draw
  // the dot, so parts that are left out never leave a dot behind.
  auto next = [&] {
    if (!first) put_right(sep, p.text_faint);
    first = false;
  };
  next();
  if (mod::working_offline(app))
    put_right("Working Offline", p.amber);
  else
    put_right("Connected to: " + mod::account_kinds_text(app), p.text);
  next();
  put_right("Cache " + util::format_size(app.cache_size), p.text_muted);
  if (app.scheduled_count > 0) {
    next();
    if (put_right_button(std::string(theme::icon::kClock) + " " +
                             std::to_string(app.scheduled_count) + " scheduled",
                         p.text_muted,
                         "Messages waiting to send later. Click to change or cancel."))
      remind_ui::open_scheduled_outbox(app);
  }
  if (app.pending_count > 0) {
    next();
    if (put_right_button(
            std::string(theme::icon::kQueued) + " " + std::to_string(app.pending_count) + " queued",
            p.text_muted, "Changes waiting to reach the server. Click to see them."))
      remind_ui::open_scheduled_outbox(app);
  }
  // Counts the mailboxes whose last_error is set. The wording follows the count: 1 mailbox needs
  // attention, 2 mailboxes need attention. At 0 the part is left out together with its dot.
  size_t attention = 0;
  for (const auto& m : app.mailboxes)
    if (m.last_error) ++attention;
  if (attention > 0) {
    next();
    if (put_right_button(
            std::string(theme::icon::kAttention) + " " + std::to_string(attention) +
                (attention == 1 ? " mailbox needs attention" : " mailboxes need attention"),
            p.amber, "Mailboxes whose last sync failed. Click to see them in Settings."))
      mod::open_settings(app, mod::SettingsTab::Mailboxes);
  }
}

namespace {

// Encodes one code point as three bytes, which is right for 0x800 to 0xFFFF, surrogates aside; the
// caller must not pass others. 0x20AC becomes E2 82 AC.
std::string utf8(unsigned c) {
  std::string out;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// A toast's row: icon, text, then Undo or a close button.
void toast_row(mod::App& app, theme::FontAtlas& fonts, const mod::Toast& t, size_t index, ImVec2 at,
               float height, mod::ToastOutcome& out, bool measure_only, float* width) {
  // Runs twice per toast: once with measure_only to learn the width, then to draw and take clicks.
  // Both passes must advance x by the same steps, or the card wouldn't fit its row; that is why
  // only the drawing and the buttons depend on measure_only. The clicks go to out, which the
  // measuring pass leaves untouched.
  const Palette& p = app.palette;
  const auto& f = fonts.fonts();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const bool error = t.kind == mod::ToastKind::Error;
  const std::string icon = utf8(mod::toast_icon(t));
  float x = at.x;
  const float mid = at.y + height / 2;
  const float icon_size = 14;
  const ImVec2 is = f.icons->CalcTextSizeA(icon_size, 1e9f, 0, icon.c_str());
  if (!measure_only)
    dl->AddText(f.icons, icon_size, ImVec2(x, mid - is.y / 2), im(error ? p.red : p.accent_text),
                icon.c_str());
  x += is.x + 8;
  fonts.note(t.text);
  const ImVec2 ts = text_size(f.body, t.text);
  if (!measure_only)
    dl->AddText(f.body, f.body->FontSize, ImVec2(x, mid - ts.y / 2), im(p.text), t.text.c_str());
  x += ts.x + 8;
  auto undo_button = [&](const char* tip) {
    const std::string label = std::string(theme::icon::kUndo) + " Undo";
    const ImVec2 ls = text_size(f.medium, label);
    if (!measure_only) {
      // The toast's index keeps the buttons of the cards apart, since all of them are submitted in
      // one window.
      ImGui::PushID(static_cast<int>(index));
      const Hit h = hit_area("undo", ImVec2(x, mid - 12), ImVec2(ls.x + 12, 24));
      ImGui::PopID();
      tooltip(tip);
      if (h.hovered)
        dl->AddRectFilled(ImVec2(x, mid - 12), ImVec2(x + ls.x + 12, mid + 12), im(p.hover), 6);
      dl->AddText(f.medium, f.medium->FontSize, ImVec2(x + 6, mid - ls.y / 2), im(p.accent_text),
                  label.c_str());
      if (h.clicked) {
        // A toast with an action hands back its held send, to be taken back on its own; without
        // one the click asks for the general undo.
        if (t.action)
          out.action = t.action->held_send;
        else
          out.undo = true;
      }
    }
    x += ls.x + 12 + 4;
  };
  if (t.undo) undo_button("Ctrl+Z");
  // A toast with an action has Undo in the place of the close button, so it can't be dismissed
  // from its row.
  if (t.action) {
    undo_button("Take it back and keep editing  (Ctrl+Z)");
  } else {
    const ImVec2 cs = f.icons->CalcTextSizeA(12, 1e9f, 0, theme::icon::kClose);
    if (!measure_only) {
      ImGui::PushID(static_cast<int>(index));
      const Hit h = hit_area("dismiss", ImVec2(x, mid - 10), ImVec2(cs.x + 8, 20));
      ImGui::PopID();
      dl->AddText(f.icons, 12, ImVec2(x + 4, mid - cs.y / 2), im(h.hovered ? p.text : p.text_faint),
                  theme::icon::kClose);
      if (h.clicked) out.dismiss = index;
    }
    x += cs.x + 8;
  }
  *width = x - at.x;
}

// The toasts as cards at the bottom centre, newest first, at most three.
mod::ToastOutcome notice_overlay(mod::App& app, theme::FontAtlas& fonts, float width,
                                 float height) {
  // Works in two steps. The cards are measured and stacked upwards from the bottom, then a window
  // over their common area takes the clicks while everything is painted on the foreground list.
  // Nothing in app.toasts is changed here: the caller applies the outcome afterwards, so the
  // indices stay valid throughout.
  mod::ToastOutcome out;
  const Palette& p = app.palette;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  float bottom = height - 42;
  // With five toasts first is 2, and the loop below visits 4, 3 and 2, so the newest gets the
  // lowest card.
  const size_t first = app.toasts.size() > 3 ? app.toasts.size() - 3 : 0;
  const float row_h = std::max(fonts.fonts().body->FontSize, 24.0f);
  // Where each card goes, measured first: the cards' buttons live in a
  // window of their own over just that area, so they take clicks without
  // covering the rest of the window.
  struct Card {
    size_t index;
    float row_w;
    ImVec2 min, max;
  };
  std::vector<Card> cards;
  for (size_t i = app.toasts.size(); i-- > first;) {
    float row_w = 0;
    toast_row(app, fonts, app.toasts[i], i, ImVec2(0, 0), row_h, out, true, &row_w);
    // For a row 24 high a card is 38 high, with 6 pixels to the next. In a window 800 high the
    // lowest card covers 720 to 758 and the one above it 676 to 714.
    const ImVec2 size(16 + row_w + 8, 7 + row_h + 7);
    const ImVec2 min(std::floor((width - size.x) / 2), bottom - size.y);
    cards.push_back({i, row_w, min, ImVec2(min.x + size.x, bottom)});
    bottom = min.y - 6;
  }
  if (cards.empty()) return out;
  // The smallest rectangle around all cards; it becomes the window that takes the clicks.
  ImVec2 lo = cards.front().min, hi = cards.front().max;
  for (const Card& c : cards) {
    lo = ImVec2(std::min(lo.x, c.min.x), std::min(lo.y, c.min.y));
    hi = ImVec2(std::max(hi.x, c.max.x), std::max(hi.y, c.max.y));
  }
  ImGui::SetNextWindowPos(lo);
  ImGui::SetNextWindowSize(ImVec2(hi.x - lo.x, hi.y - lo.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The flags keep the window bare and keep the keyboard focus where it was when a toast appears,
  // so typing isn't interrupted. Begin has read the two style values when it returns, so they are
  // popped right after it.
  ImGui::Begin("notices", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(2);
  for (const Card& c : cards) {
    const size_t i = c.index;
    const auto& t = app.toasts[i];
    const bool error = t.kind == mod::ToastKind::Error;
    float row_w = c.row_w;
    const ImVec2 min = c.min, max = c.max;
    // Three layers that reach 6, 4 and 2 pixels beyond the card, the widest first. Each has a
    // sixth of the strength, 25 in dark mode and 6 in light, and they add up towards the card.
    for (int k = 3; k >= 1; --k)  // a soft shadow, 8 down
      dl->AddRectFilled(
          ImVec2(min.x - k * 2, min.y + 8 - k * 2), ImVec2(max.x + k * 2, max.y + 8 + k * 2),
          im(with_alpha(theme::rgb(0), static_cast<uint8_t>((app.dark ? 150 : 40) / 6))),
          10 + k * 2);
    dl->AddRectFilled(min, max, im(p.raised), 10);
    dl->AddRect(min, max, im(error ? p.red : p.border), 10);
    theme::fill_rounded_rect(dl, ImVec2(min.x, min.y + 7.5f), ImVec2(min.x + 3, max.y - 8.5f), 1.5f,
                             error ? p.red : p.accent, error ? p.red : p.accent_alt, false);
    toast_row(app, fonts, t, i, ImVec2(min.x + 16, min.y + 7), row_h, out, false, &row_w);
    if (probe::enabled()) probe::note(t.text + "##toast", {}, min, max, false);
    // Only a toast with an action and a limited display time gets the bar that runs out.
    if (t.action && t.display_time) {
      const float x0 = min.x + 12, x1 = max.x - 12, y0 = max.y - 3.5f;
      dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 2), im(with_alpha(p.text, 18)), 1);
      // The share of time left, kept from going below 0: 2 seconds into 5 leave 0.6 of the bar.
      // The lower bound on total avoids a division by zero for a display time of 0.
      const double elapsed = std::chrono::duration<double>(app.host->now() - t.created).count();
      const double total = std::chrono::duration<double>(*t.display_time).count();
      const float left = static_cast<float>(std::max(0.0, 1.0 - elapsed / std::max(total, 1e-9)));
      theme::fill_rounded_rect(dl, ImVec2(x0, y0), ImVec2(x0 + (x1 - x0) * left, y0 + 2), 1,
                               p.accent, p.accent_alt, false);
      // Without input the window might not draw again, and the bar would stand still. This asks
      // for about 30 frames a second while such a toast is up.
      app.host->request_repaint_after(std::chrono::milliseconds(33));
    }
  }
  ImGui::End();
  return out;
}

}  // namespace

// Draws the border and turns the window's edges into resize handles. It runs after the rest of the
// frame, so its cursor replaces one set earlier. Full-screen and maximized windows have neither
// border nor handles.
void chrome_outline(mod::Host& host, const Palette& p, const WindowState& st) {
  if (st.is_fullscreen() || st.is_maximized()) return;
  const float width = ImGui::GetIO().DisplaySize.x, height = ImGui::GetIO().DisplaySize.y;
  ImGui::GetForegroundDrawList()->AddRect(ImVec2(0.5f, 0.5f), ImVec2(width - 0.5f, height - 0.5f),
                                          im(p.border));
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = io.MousePos;
  // Outside the window there is nothing to grab. While an item is held, as in a text selection
  // dragged to the edge, neither the cursor nor a resize may interfere.
  if (m.x < 0 || m.y < 0 || m.x >= width || m.y >= height || ImGui::IsAnyItemActive()) return;
  const float l = m.x, r = width - m.x, t = m.y, b = height - m.y;
  // A corner is an L of two arms, 15 long and 5 thick. In the top left, l = 12 and t = 3 is a
  // corner, l = 12 and t = 12 is not, and l = 20 and t = 3 is the plain top edge. Corners are
  // tested before edges because the arms lie within the edge strips too.
  auto corner = [](float side, float edge_a, float edge_b) {
    return side < 15 && edge_a < 15 && (edge_a < 5 || edge_b < 5);
  };
  std::optional<mod::ResizeEdge> edge;
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
  if (corner(l, t, l)) {
    edge = mod::ResizeEdge::NorthWest;
    cursor = ImGuiMouseCursor_ResizeNWSE;
  } else if (corner(r, t, r)) {
    edge = mod::ResizeEdge::NorthEast;
    cursor = ImGuiMouseCursor_ResizeNESW;
  } else if (corner(l, b, l)) {
    edge = mod::ResizeEdge::SouthWest;
    cursor = ImGuiMouseCursor_ResizeNESW;
  } else if (corner(r, b, r)) {
    edge = mod::ResizeEdge::SouthEast;
    cursor = ImGuiMouseCursor_ResizeNWSE;
  } else if (t < 5) {
    edge = mod::ResizeEdge::North;
    cursor = ImGuiMouseCursor_ResizeNS;
  } else if (b < 5) {
    edge = mod::ResizeEdge::South;
    cursor = ImGuiMouseCursor_ResizeNS;
  } else if (l < 5) {
    edge = mod::ResizeEdge::West;
    cursor = ImGuiMouseCursor_ResizeEW;
  } else if (r < 5) {
    edge = mod::ResizeEdge::East;
    cursor = ImGuiMouseCursor_ResizeEW;
  }
  if (!edge) return;
  ImGui::SetMouseCursor(cursor);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) host.start_resize(*edge);
}

// Hooks that the owning views fill. Those called in this file are tested first, so an empty one
// just leaves its part out; without ribbon_band, for instance, the ribbon's height counts as 0.
std::function<void(mod::App&)> mail_view;
std::function<float(mod::App&, ImVec2, float)> ribbon_band;
std::function<float(mod::App&, theme::FontAtlas&, ImVec2, ImVec2)> side_panel;
std::function<void(mod::App&, theme::FontAtlas&, ImVec2&, ImVec2&)> upcoming_panel;
OverlayWindows assistant_windows;
OverlayWindows team_windows;
OverlayWindows sender_card_window;
OverlayWindows editor_windows;
std::function<void(mod::App&, ImVec2, ImVec2)> search_slot;

// Centres the search box in the whole bar, at most 640 wide, then shifts it as far as needed to
// stay between left and right. For 350, 1200 and a bar of 1400 the answer is 380 to 1020; with
// left at 450 it is 450 to 1090. A gap of 220 or less gives no box.
std::optional<std::pair<float, float>> search_slot_span(float left, float right, float bar_width) {
  if (right - left <= 220) return std::nullopt;
  const float width = std::min(right - left, 640.0f);
  // width is never more than right - left, so the upper bound isn't below the lower one, as
  // std::clamp requires.
  const float x0 = std::clamp((bar_width - width) / 2, left, right - width);
  return std::make_pair(x0, x0 + width);
}

void text(theme::FontAtlas& fonts, const std::string& s) {
  fonts.note(s);
  // Taken as it is, so a percent sign in a subject or name isn't read as a format.
  ImGui::TextUnformatted(s.c_str());
}

std::string drag_ghost_text(size_t n) {
  return "Move " + std::to_string(n) + " item" + (n == 1 ? "" : "s");
}

// Drawn on the foreground list, offset from the pointer by 14 and 8, so it lies above the windows
// and doesn't hide what is under the pointer.
void drag_ghost_label(size_t n, const Palette& p) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImFont* font = ImGui::GetFont();
  const std::string s = drag_ghost_text(n);
  const ImVec2 ts = font->CalcTextSizeA(font->FontSize, 1e9f, 0, s.c_str());
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 at(io.MousePos.x + 14, io.MousePos.y + 8);
  const ImVec2 max(at.x + ts.x + 20, at.y + ts.y + 8);
  dl->AddRectFilled(at, max, im(p.accent), 6);
  dl->AddText(font, font->FontSize, ImVec2(at.x + 10, at.y + 4), im(kWhite), s.c_str());
}

bool consume_key(int key, bool ctrl, bool shift) { return widgets::take_key(key, ctrl, shift); }

namespace {

// A toolkit window covering the whole system window, without padding or
// frame; End() closes it.
void begin_whole_window(const char* id, Color fill, ImGuiWindowFlags extra) {
  // NoBringToFrontOnFocus keeps a click in this window from raising it over the toolkit windows
  // that float above it, such as the notices. Colour and style values are popped right after
  // Begin, so the contents don't inherit them.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::im4(fill));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   extra);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace

// Runs one whole frame, and the order of the calls is part of the behaviour. The pop-up and the
// shortcuts come before the views that read keys, the panes before the events they record are
// applied, and dialogs and editors after that.
void draw_main_window(mod::App& app, theme::FontAtlas& fonts, const WindowState& st) {
  const ImGuiIO& io = ImGui::GetIO();
  const float w = io.DisplaySize.x, h = io.DisplaySize.y;
  // Before anything else reads keys: the pop-up takes its own.
  remind_ui::show_remind_me_popup(app, fonts.fonts());
  begin_whole_window("main", app.palette.window, ImGuiWindowFlags_NoScrollWithMouse);
  handle_shortcuts(app);
  title_bar(app, fonts, st, w);
  const float top =
      kTitleBarHeight + (ribbon_band ? ribbon_band(app, ImVec2(0, kTitleBarHeight), w) : 0);
  navigation_rail(app, fonts, top, h);
  status_bar(app, fonts, w, h);
  // The central area: the live list until the panes exist.
  ImGui::SetCursorScreenPos(ImVec2(kRailWidth, top));
  // At least 1 high, because the toolkit reads 0 as all remaining space and a negative height as a
  // distance from the end. A very low window would otherwise get a child of the wrong size.
  ImGui::BeginChild("central", ImVec2(w - kRailWidth, std::max(h - top - kStatusBarHeight, 1.0f)),
                    false);
  float left = kRailWidth;
  // The folder side panel is drawn only while some surface in the workspace shows mail. It answers
  // its width, and the rest starts to the right of that.
  const auto& surfaces = app.panes.workspace.surfaces;
  const bool any_mail = std::any_of(surfaces.begin(), surfaces.end(), [](const auto& s) {
    return std::holds_alternative<panes::SurfaceKind::Mail>(s.kind.v);
  });
  if (side_panel && any_mail)
    left += side_panel(app, fonts, ImVec2(kRailWidth, top), ImVec2(w, h - kStatusBarHeight));
  // The Upcoming pane takes its edge before the pane tree is laid out.
  ImVec2 tree_min(left, top), tree_max(w, h - kStatusBarHeight);
  // The corners go in by reference, and the panel moves them inwards by what it takes.
  // show_pane_tree then gets the remaining rectangle.
  if (upcoming_panel) upcoming_panel(app, fonts, tree_min, tree_max);
  show_pane_tree(app, fonts, tree_min, tree_max);
  ImGui::EndChild();
  ImGui::End();
  // Before the dialogs: a key the palette takes is gone for them.
  cmdk::show_command_palette(app, fonts.fonts(), &this_frame_presses());
  // Menu choices still waiting when no reading pane ran them this frame.
  mail::context_action_dispatch(app, ImGui::GetFrameCount());
  if (assistant_windows) assistant_windows(app, fonts);
  if (team_windows) team_windows(app, fonts);
  // The tree is drawn by now, so opening, closing or moving panes doesn't change it in the middle
  // of a pass. The focused tab is activated afterwards, so that it is the one the events left in
  // focus.
  mod::apply_pane_events(app);
  mod::activate_focused_tab(app);
  view_dialog(app, fonts);
  if (sender_card_window) sender_card_window(app, fonts);
  if (!app.toasts.empty()) {
    const mod::ToastOutcome out = notice_overlay(app, fonts, w, h);
    // The outcome is applied once the overlay no longer refers to the toasts. The dismissed index
    // is checked against the size because the hook gets the whole App and could have changed the
    // list.
    if (out.action && app.undo_send_hook) app.undo_send_hook(app, *out.action);
    if (out.dismiss && *out.dismiss < app.toasts.size())
      app.toasts.erase(app.toasts.begin() + static_cast<std::ptrdiff_t>(*out.dismiss));
    if (out.undo) {
      // The toasts offering undo go before the hook runs, so a toast that the hook adds isn't
      // removed along with them.
      std::erase_if(app.toasts, [](const mod::Toast& t) { return t.undo; });
      if (app.undo_hook) app.undo_hook(app);
    }
  }
  if (app.dragging_messages > 0) drag_ghost_label(app.dragging_messages, app.palette);
  // Has to precede show_dialogs, so that the settings page has its fonts when it is drawn.
  dialogs::use_settings_fonts(&fonts.fonts());
  dialogs::show_dialogs(app);
  if (editor_windows) editor_windows(app, fonts);
  chrome_outline(*app.host, app.palette, st);
}

std::string title_layout(ImFont* font, const std::string& title, float max_width) {
  return widgets::cut_text(font, title, max_width);
}

// The bar of a pop-out: background, drag handle, title, window buttons. The buttons come last so
// that they lie over the handle and take their own clicks.
void show_winbar(mod::Host& host, theme::FontAtlas& fonts, const Palette& p, const WindowState& st,
                 const std::string& key, const std::string& title) {
  const float width = ImGui::GetIO().DisplaySize.x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(width, kTitleBarHeight), im(p.background));
  chrome_drag(host, st, key, ImVec2(0, 0), ImVec2(width, kTitleBarHeight));
  dl->AddLine(ImVec2(0, kTitleBarHeight - 0.5f), ImVec2(width, kTitleBarHeight - 0.5f),
              im(p.border), 1.0f);
  ImFont* font = fonts.fonts().medium;
  const float left = 20, right = width - (st.is_fullscreen() ? 12 : 3 * kButtonWidth) - 8;
  // In a very narrow window right can fall below left; the room then counts as 0 instead of
  // negative.
  const std::string shown = title_layout(font, title, std::max(0.0f, right - left));
  fonts.note(title);
  const ImVec2 ts = text_size(font, shown);
  // Centred in the whole window, moved left when it would run into the buttons, but not beyond
  // left. In a window 600 wide with right at 450, a title 400 wide would be centred at 100 and
  // starts at 50 instead.
  const float x = std::max(left, std::min((width - ts.x) / 2, right - ts.x));
  draw_text(dl, fonts, font, ImVec2(x, (kTitleBarHeight - ts.y) / 2),
            st.is_focused() ? p.text : p.text_faint, shown);
  if (probe::enabled())
    probe::note(shown + "##winbar", {}, ImVec2(x, (kTitleBarHeight - ts.y) / 2),
                ImVec2(x + ts.x, (kTitleBarHeight + ts.y) / 2), false);
  window_controls(host, p, st, width, kTitleBarHeight);
}

namespace {

// One press together with the context of the window it was made in. All pop-outs share one queue,
// and the context tells whose press it is.
struct PopoutKey {
  ImGuiContext* context;
  int key;
  bool ctrl, shift, alt;
};
std::vector<PopoutKey>& popout_keys() {
  static std::vector<PopoutKey> keys;
  return keys;
}
// Dropped paths, queued in the same way as the presses.
std::vector<std::pair<ImGuiContext*, std::string>>& popout_drops() {
  static std::vector<std::pair<ImGuiContext*, std::string>> drops;
  return drops;
}

}  // namespace

// The pop-out's context must be current when this is called, because the press is filed under it.
void note_popout_key_press(int key, bool ctrl, bool shift, bool alt) {
  popout_keys().push_back({ImGui::GetCurrentContext(), key, ctrl, shift, alt});
}

// Takes the oldest matching press out of the queue and answers whether there was one. Ctrl and
// Shift must match exactly, so asking for Ctrl+S doesn't take Ctrl+Shift+S, and a press with Alt
// never matches. Two equal presses in one frame need two calls.
bool take_popout_key(int key, bool ctrl, bool shift) {
  auto& keys = popout_keys();
  ImGuiContext* context = ImGui::GetCurrentContext();
  auto it = std::find_if(keys.begin(), keys.end(), [&](const PopoutKey& k) {
    return k.context == context && k.key == key && k.ctrl == ctrl && k.shift == shift && !k.alt;
  });
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

// Files each path under the current context. The text is copied into the queue, so the array may
// go away after the call; null entries are passed over.
void note_popout_drop(int count, const char** paths) {
  for (int i = 0; i < count; ++i)
    if (paths[i]) popout_drops().emplace_back(ImGui::GetCurrentContext(), paths[i]);
}

namespace {
// One count for all pop-outs, not kept per context like the drops.
size_t g_popout_dragged = 0;
}  // namespace

void set_popout_dragged_files(size_t count) { g_popout_dragged = count; }
size_t popout_dragged_files() { return g_popout_dragged; }

std::vector<std::string> take_popout_drops() {
  std::vector<std::string> out;
  ImGuiContext* context = ImGui::GetCurrentContext();
  // The predicate moves each matching path to out before its entry is removed. Paths come out in
  // the order they were dropped, those of other windows stay queued, and a second call in the same
  // frame gets nothing.
  std::erase_if(popout_drops(), [&](auto& d) {
    if (d.first != context) return false;
    out.push_back(std::move(d.second));
    return true;
  });
  return out;
}

// Each source appends the pop-outs it wants open; the list is built anew on every call, in the
// order the sources were added.
std::vector<std::function<void(mod::App&, std::vector<PopoutWindow>&)>> popout_sources;

std::vector<PopoutWindow> wanted_popouts(mod::App& app) {
  std::vector<PopoutWindow> out;
  for (const auto& source : popout_sources) source(app, out);
  return out;
}

// Draws one frame of a pop-out in its own context and answers whether it stays open. The contents
// read their keys and drops with take_popout_key and take_popout_drops, and only during this call,
// because the leftovers are thrown away right after.
bool draw_popout(mod::App& app, theme::FontAtlas& fonts, mod::Host& host, PopoutWindow& w,
                 const WindowState& st, bool close_requested) {
  const ImGuiIO& io = ImGui::GetIO();
  const Palette& p = app.palette;
  begin_whole_window(("popout-window" + w.key).c_str(), p.window, 0);
  show_winbar(host, fonts, p, st, w.key, w.bar_title.empty() ? w.title : w.bar_title);
  const float m = w.margin;
  ImGui::SetCursorScreenPos(ImVec2(m, kTitleBarHeight + m));
  // Stays in force while the contents run, so child windows they open start without padding unless
  // they set their own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("popout-content",
                    ImVec2(std::max(1.0f, io.DisplaySize.x - 2 * m),
                           std::max(1.0f, io.DisplaySize.y - kTitleBarHeight - 2 * m)),
                    false);
  // Contents are told of the request to close and decide themselves: by answering true they keep
  // the window open, for example to ask about unsaved text. Without contents this is true, and the
  // request alone decides at the end.
  const bool open = !w.contents || w.contents(host, fonts, close_requested);
  // Presses the content didn't take are gone after its frame.
  std::erase_if(popout_keys(),
                [](const PopoutKey& k) { return k.context == ImGui::GetCurrentContext(); });
  // Files dropped where nothing takes them are discarded too, so they can't turn up in a later
  // frame.
  std::erase_if(popout_drops(),
                [](const auto& d) { return d.first == ImGui::GetCurrentContext(); });
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::End();
  chrome_outline(host, p, st);
  // A pop-out without contents of its own closes when asked to.
  return open && !(close_requested && !w.contents);
}

}  // namespace ui::shell
