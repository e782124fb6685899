/*
 * Runs one frame of the command palette as an overlay of two ImGui windows, a dimming scrim and a
 * panel above it. The state is lifted out of the App, keys are read, rows are built and the arrow
 * keys applied, and only then is anything drawn. Drawing reports clicks back in a small result
 * struct, while typing and mouse movement edit the state directly. At the end finish_palette
 * either puts the state back, drops it, or runs the chosen entry. Rows are built before the text
 * box is drawn, so a typed letter shows its results one frame later.
 */
#include "ui/cmdk/palette.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/theme/theme.hpp"
#include "ui/widgets/card.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::cmdk {

namespace {

using theme::Color;
using theme::im;
using theme::with_alpha;
using widgets::DrawnItem;

constexpr const char* kCommandIcon = "\xee\x82\x9a";  // command
constexpr const char* kOpenHint = "\xe2\x86\xb5 open   Ctrl+\xe2\x86\xb5 new pane";
constexpr float kRowHeight = 36;
constexpr ImGuiWindowFlags kBare =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// Lets the measuring and drawing code below go without null checks when a theme font is not
// loaded.
ImFont* or_default(ImFont* f) { return f ? f : ImGui::GetFont(); }

// Text cut with "…" to a width, at character boundaries.
std::string fitted(ImFont* font, float size, const std::string& s, float max_width) {
  auto width = [&](const std::string& t) {
    return font->CalcTextSizeA(size, 1e9f, 0, t.c_str()).x;
  };
  // draw_row can ask for a negative width for the subtitle when the title fills a narrow row;
  // nothing is drawn then.
  if (max_width <= 0) return {};
  if (width(s) <= max_width) return s;
  std::string cut = s;
  while (!cut.empty()) {
    // Drops one whole UTF-8 character per pass by stepping back over continuation bytes to the
    // lead byte. For 61 C3 A9 ("aé"), n goes from 2 to 1 and "a" is left. If even the ellipsis is
    // too wide, the loop ends with an empty cut and the ellipsis alone is returned.
    size_t n = cut.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
    cut.resize(n);
    if (width(cut + "\xe2\x80\xa6") <= max_width) break;
  }
  return cut + "\xe2\x80\xa6";
}

// A key counts when the toolkit saw it go down or the host noted its press,
// and nobody took it yet this frame; either way it is taken now.
PaletteKeys read_keys(const std::vector<panes::KeyPress>* presses) {
  const ImGuiIO& io = ImGui::GetIO();
  PaletteKeys keys;
  keys.ctrl = io.KeyCtrl;
  auto pressed = [&](ImGuiKey k) {
    const int key = ImGui::GetKeyIndex(k);
    bool down = widgets::key_pressed(key);
    // The key_taken check comes first, so a press the host noted is not counted again after
    // something else used it.
    if (presses && !widgets::key_taken(key))
      for (const auto& p : *presses)
        if (p.key == key) {
          down = true;
          // Ctrl may already be up again when the frame starts, so its state at the moment of the
          // press counts as well.
          keys.ctrl = keys.ctrl || p.ctrl;
        }
    widgets::drop_key_press(key);
    return down;
  };
  keys.escape = pressed(ImGuiKey_Escape);
  keys.down = pressed(ImGuiKey_DownArrow);
  keys.up = pressed(ImGuiKey_UpArrow);
  // Both Enter keys must go through pressed(), because it also takes them. Written as one "||"
  // with this call first, a main Enter would skip the keypad call and leave that key for others.
  const bool enter = pressed(ImGuiKey_Enter);
  keys.enter = pressed(ImGuiKey_KeyPadEnter) || enter;
  return keys;
}

// What the mouse did in one frame. `clicked` is an index into the rows drawn, and `new_pane` has
// meaning only beside it.
struct Drawn {
  std::optional<size_t> clicked;
  bool new_pane = false;
  bool close = false;
};

// Submits an invisible button as the hit area and paints the row over it by hand. The hover, click
// and scroll calls refer to the last item, so they must stay ahead of any other widget.
void draw_row(const mod::App& app, const theme::Fonts& fonts, const PaletteEntry& e, size_t i,
              bool selected, bool scroll_here, float width, mod::PaletteState& state, Drawn& out) {
  const theme::Palette& p = app.palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + kRowHeight);
  // Each row uses the same button name; the index on the ID stack keeps their IDs apart.
  ImGui::PushID(static_cast<int>(i));
  ImGui::InvisibleButton("cmdk-row", ImVec2(width, kRowHeight));
  ImGui::PopID();
  widgets::note_last_item(DrawnItem::Kind::Button, e.title, e.subtitle);
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiIO& io = ImGui::GetIO();
  // Only a moving mouse selects. Otherwise a pointer resting on the list would take the selection
  // back whenever the arrow keys moved it or scrolled another row underneath.
  if (hovered && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) state.selected = i;
  if (ImGui::IsItemClicked()) {
    out.clicked = i;
    out.new_pane = io.KeyCtrl;
  }
  if (scroll_here) ImGui::SetScrollHereY(0.5f);
  if (selected)
    theme::fill_rounded_rect(dl, min, max, 8, p.accent, with_alpha(p.accent, 120), true);
  else if (hovered)
    dl->AddRectFilled(min, max, im(p.hover), 8);
  const float mid = min.y + kRowHeight / 2;
  ImFont* icons = or_default(fonts.icons);
  const ImVec2 gs = icons->CalcTextSizeA(15, 1e9f, 0, e.icon.c_str());
  dl->AddText(icons, 15, ImVec2(min.x + 18 - gs.x / 2, mid - gs.y / 2),
              im(selected ? p.accent_text : p.text_muted), e.icon.c_str());
  ImFont* title_font = or_default(selected ? fonts.medium : fonts.body);
  // Title and subtitle share the row: in a row 588 wide the title gets at most 323. After a title
  // of 200 the subtitle starts at 248 and may take 588 - 200 - 140 = 248, ending at 496 and
  // leaving 92 for the text on the right.
  const std::string title = fitted(title_font, 14, e.title, 0.55f * width);
  const ImVec2 ts = title_font->CalcTextSizeA(14, 1e9f, 0, title.c_str());
  dl->AddText(title_font, 14, ImVec2(min.x + 38, mid - ts.y / 2), im(p.text), title.c_str());
  ImFont* body = or_default(fonts.body);
  if (!e.subtitle.empty()) {
    const std::string sub = fitted(body, 12, e.subtitle, width - ts.x - 140);
    const ImVec2 ss = body->CalcTextSizeA(12, 1e9f, 0, sub.c_str());
    dl->AddText(body, 12, ImVec2(min.x + 48 + ts.x, mid - ss.y / 2), im(p.text_faint), sub.c_str());
  }
  // entry_for fills in a shortcut for commands only, so the hint never hides one.
  const std::string right = selected && !e.is_command() ? kOpenHint : e.shortcut;
  if (!right.empty()) {
    const ImVec2 rs = body->CalcTextSizeA(11.5f, 1e9f, 0, right.c_str());
    dl->AddText(body, 11.5f, ImVec2(max.x - 10 - rs.x, mid - rs.y / 2), im(p.text_faint),
                right.c_str());
    widgets::note_item(DrawnItem::Kind::Text, right, {}, ImVec2(max.x - 10 - rs.x, min.y), max);
  }
}

Drawn draw_palette(mod::App& app, const theme::Fonts& fonts, mod::PaletteState& state,
                   const std::vector<PaletteEntry>& rows, bool scroll) {
  Drawn out;
  const theme::Palette& p = app.palette;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 screen = io.DisplaySize;

  // The backdrop, which closes the palette when clicked.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, app.dark ? 110 : 50));
  ImGui::Begin("cmdk-scrim", nullptr, kBare | ImGuiWindowFlags_NoFocusOnAppearing);
  // Raised every frame, with the panel raised after it, so the order stays scrim, then panel,
  // above the windows already there.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::InvisibleButton("scrim", screen);
  if (ImGui::IsItemClicked()) out.close = true;
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  // The panel.
  const float width = std::floor(std::min(screen.x - 40, 600.0f));
  const ImVec2 origin(std::floor((screen.x - width) / 2), 90);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // With a spacing of 4, three rows need 3 * 40 + 14 = 134. Ten would need 414, so the height
  // stops at 380 and the list scrolls. No rows still count as one, which leaves room for the "No
  // matches" text.
  const float list_h = std::min(
      (spacing + kRowHeight) * static_cast<float>(std::max<size_t>(rows.size(), 1)) + 14, 380.0f);
  const float field_h = 16 + 2 * ImGui::GetStyle().FramePadding.y;
  const float input_h = 14 + field_h + 10;
  ImGui::SetNextWindowPos(origin);
  // The 1 is the separator line; the line and the list are placed below from the same input_h, so
  // these sums must change together.
  ImGui::SetNextWindowSize(ImVec2(width, input_h + 1 + list_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::im4(p.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(p.border));
  if (!state.focused) ImGui::SetNextWindowFocus();
  ImGui::Begin("cmdk", nullptr, kBare | ImGuiWindowFlags_NoScrollbar);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Draw lists paint in call order, so the glow has to come before the input row and the list.
  theme::fill_circle(dl, ImVec2(origin.x + 80, origin.y), 260, 70,
                     with_alpha(p.accent, app.dark ? 50 : 30));

  // The input row: the icon and the text box.
  const widgets::CardField field{"##cmdk-query", "Type a command or folder\xe2\x80\xa6",
                                 kCommandIcon,   p.text_muted,
                                 p.text_faint,   fonts.icons,
                                 fonts.body};
  // The rows in hand still belong to the old query. The selection returns to the best match, and
  // the repaint brings the frame that shows the new rows.
  if (widgets::card_input_row(field, origin, width, state.query, state.focused)) {
    state.selected = 0;
    if (app.host) app.host->request_repaint();
  }

  const float sep_y = origin.y + input_h;
  dl->AddLine(ImVec2(origin.x, sep_y + 0.5f), ImVec2(origin.x + width, sep_y + 0.5f), im(p.border),
              1);

  // The results.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, sep_y + 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  // A child window without a border ignores WindowPadding unless this flag is set.
  ImGui::BeginChild("cmdk-list", ImVec2(width, list_h), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  // Measured inside the child, so the padding and any scrollbar are already taken off.
  const float row_w = ImGui::GetContentRegionAvail().x;
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(row_w, 10));
    const char* none = "No matches";
    const float tw = ImGui::CalcTextSize(none).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (row_w - tw) / 2);
    widgets::text(none, p.text_faint);
    ImGui::Dummy(ImVec2(row_w, 10));
  }
  for (size_t i = 0; i < rows.size(); ++i)
    draw_row(app, fonts, rows[i], i, i == state.selected, scroll && i == state.selected, row_w,
             state, out);
  ImGui::EndChild();
  ImGui::PopStyleVar();

  // Must be read before End(), while the panel is still the current window.
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  widgets::card_shadow("cmdk-scrim", origin, size, 14);
  return out;
}

}  // namespace

void show_command_palette(mod::App& app, const theme::Fonts& fonts,
                          const std::vector<panes::KeyPress>* presses, PaletteCache* cache) {
  if (!app.command_palette || !app.host) return;
  static PaletteCache own;
  if (!cache) cache = &own;
  // Moving from an optional leaves it engaged, hence the reset. From here on only finish_palette
  // puts the state back, so an early return in between would close the palette and lose the query.
  std::optional<mod::PaletteState> state = std::move(app.command_palette);
  app.command_palette.reset();

  // Keys before anything is drawn, so the text box never sees them.
  const PaletteKeys keys = read_keys(presses);
  // palette_rows also clamps `selected` to the new rows, which palette_keys relies on.
  std::vector<PaletteEntry> rows = palette_rows(app, state->query, state->selected, cache);
  const KeyOutcome k = palette_keys(keys, rows.size(), state->selected);

  const Drawn drawn = draw_palette(app, fonts, *state, rows, k.moved);
  std::optional<PaletteEntry> chosen;
  bool new_pane = false;
  // A click wins over Enter in the same frame. Entries are moved out of `rows` only here, after
  // the last use of the list for drawing.
  if (drawn.clicked && *drawn.clicked < rows.size()) {
    chosen = std::move(rows[*drawn.clicked]);
    new_pane = drawn.new_pane;
  } else if (k.chosen) {
    chosen = std::move(rows[*k.chosen]);
    new_pane = k.new_pane;
  }
  // The palette has already been drawn in this frame, so closing it takes another frame to clear
  // it from the screen.
  if (k.moved || k.close || drawn.close) app.host->request_repaint();
  finish_palette(app, *app.host, std::move(state), std::move(chosen), new_pane,
                 k.close || drawn.close);
}

}  // namespace ui::cmdk
