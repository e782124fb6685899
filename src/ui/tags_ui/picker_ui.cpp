// The tag picker card, the tags menu and the colour grid.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "tags/tags.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::tags_ui {

namespace {

using theme::im;
using widgets::DrawnItem;

constexpr float kRowHeight = 30;
constexpr const char* kPartial = "\xee\x84\x9c";  // U+E11C minus

// A press of the key this frame, taken so that the search field sees
// neither the arrows (its cursor stays) nor Escape (its text stays); also
// one whose release came in the same poll, which only the host noted.
bool take_press(ImGuiKey k) {
  const int key = ImGui::GetKeyIndex(k);
  // The host's note counts only while the key isn't marked as taken.
  const bool down =
      widgets::key_pressed(key) || (!widgets::key_taken(key) && shell::pressed_this_frame(key));
  // Comes after the reading, or the press would be gone before it could be reported. It runs
  // whether or not there was one.
  widgets::drop_key_press(key);
  return down;
}

// Has to run before the search field is drawn, since the field would otherwise react to the same
// keys.
PickerKeys read_picker_keys() {
  PickerKeys keys;
  keys.down = take_press(ImGuiKey_DownArrow);
  keys.up = take_press(ImGuiKey_UpArrow);
  keys.escape = take_press(ImGuiKey_Escape);
  const bool enter = take_press(ImGuiKey_Enter);
  // Both Enter keys are taken before their results are joined. If the second call stood right of
  // the `||`, a press of the main Enter would skip it and leave a keypad press for the search
  // field.
  keys.enter = take_press(ImGuiKey_KeyPadEnter) || enter;
  return keys;
}

// Falls back to the current ImGui font when the settings fonts or their body font aren't there, so
// the result can be used without a check.
ImFont* body_font() {
  const theme::Fonts* f = dialogs::settings_fonts();
  return f && f->body ? f->body : ImGui::GetFont();
}

// `mid` is the vertical centre: a text 16 points high at mid 115 starts at 107. `x` is the left
// edge, or the right edge when right-aligned. This paints through the draw list only, so it
// neither takes up layout space nor wraps.
void text_at(ImDrawList* dl, float size, float x, float mid, theme::Color colour,
             const std::string& s, bool right_aligned = false) {
  ImFont* f = body_font();
  const ImVec2 ts = f->CalcTextSizeA(size, 1e9f, 0, s.c_str());
  dl->AddText(f, size, ImVec2(right_aligned ? x - ts.x : x, mid - ts.y / 2), im(colour), s.c_str());
}

// One 30-point row; true when clicked.
bool picker_row(const mod::App& app, size_t index, size_t highlighted, float width,
                const std::string& shown) {
  const theme::Palette& p = app.palette;
  // Read before the button, which moves the cursor to the next row.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + kRowHeight);
  // The button has the same name in each row, so the index tells the rows apart.
  ImGui::PushID(static_cast<int>(index));
  const bool clicked = ImGui::InvisibleButton("tag-row", ImVec2(width, kRowHeight));
  ImGui::PopID();
  widgets::note_last_item(DrawnItem::Kind::Button, shown);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The draw list paints in order, so callers add a row's text and marks after this call or the
  // background would cover them. The keyboard's row keeps its stronger colour under the mouse too.
  if (index == highlighted)
    dl->AddRectFilled(min, max, im(p.accent_bg_strong), 6);
  else if (ImGui::IsItemHovered())
    dl->AddRectFilled(min, max, im(p.hover), 6);
  return clicked;
}

// Draws the card and reports a clicked row without acting on it. It changes the filter text, the
// highlighted row and the focus flag in `picker.counters[1]`; the rest is up to show_tag_picker.
std::optional<size_t> draw_picker(mod::App& app, reading::TagPickerRequest& picker,
                                  const PickerRows& rows, size_t& highlighted) {
  const theme::Palette& p = app.palette;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // A work area 1280 wide gives 420 points, starting 430 from its left edge; one 400 wide gives
  // 360. Rounding down keeps the card on whole coordinates.
  const float w = std::floor(std::min(vp->WorkSize.x - 40, 420.0f));
  const ImVec2 origin(std::floor(vp->WorkPos.x + vp->WorkSize.x / 2 - w / 2), vp->WorkPos.y + 110);
  std::optional<size_t> chosen;
  ImGui::SetNextWindowPos(origin);
  ImGui::SetNextWindowSize(ImVec2(w, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::im4(p.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(p.border));
  // The flag is 0 when a picker has just opened and after each toggle, so focus is asked for once
  // and not in every frame. The call applies to the next Begin and has to stand before it.
  if (!picker.counters[1]) ImGui::SetNextWindowFocus();
  ImGui::Begin("tag-picker", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // Raises the card above windows drawn earlier in each frame, without taking the focus.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  widgets::text(std::string(theme::icon::kTag) + " " + picker_title(picker.targets.size()), p.text);
  ImGui::SetNextItemWidth(-1);
  if (!picker.counters[1]) {
    // Applies to the next widget, so the search field must follow directly.
    ImGui::SetKeyboardFocusHere();
    picker.counters[1] = 1;
  }
  if (ImGui::InputTextWithHint("##tag-query", "Find or create a tag\xe2\x80\xa6", &picker.filter)) {
    // The rows of this frame still belong to the old text. The highlight goes back to the first
    // row, and the repaint brings the rows for the new text.
    highlighted = 0;
    if (app.host) app.host->request_repaint();
  }
  ImGui::Dummy(ImVec2(0, 4));
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // At least one row's height is kept, for the hint shown when there are no rows. With a spacing
  // of 4, three rows take 102 points, and ten would need 340 but get 320 and scroll.
  const float list_h = std::min(
      (kRowHeight + spacing) * static_cast<float>(std::max<size_t>(rows.count(), 1)), 320.0f);
  ImGui::BeginChild("tag-picker-list", ImVec2(0, list_h));
  const float row_w = ImGui::GetContentRegionAvail().x;
  // Looked up once per frame, not per row, because each lookup searches the loaded list.
  const auto targets = loaded_targets(app, picker.targets);
  // Fetched after BeginChild so that what is painted belongs to the list and is clipped to it
  // while scrolling.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < rows.tags.size(); ++i) {
    const Tag& t = rows.tags[i];
    const std::string name = tags::display_name(t.name);
    // Taken before picker_row moves the cursor, because the square, the name and the mark are
    // placed from this corner.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (picker_row(app, i, highlighted, row_w, name)) chosen = i;
    const float mid = min.y + kRowHeight / 2;
    dl->AddRectFilled(ImVec2(min.x + 10, mid - 6), ImVec2(min.x + 22, mid + 6),
                      im(tag_colour(t.color)), 3);
    text_at(dl, 14, min.x + 32, mid, p.text, name);
    const Mark mark = mark_for(t.name, targets);
    if (mark != Mark::None) {
      const char* glyph = mark == Mark::All ? theme::icon::kCheck : kPartial;
      ImFont* f = body_font();
      const ImVec2 gs = f->CalcTextSizeA(14, 1e9f, 0, glyph);
      dl->AddText(f, 14, ImVec2(min.x + row_w - 12 - gs.x / 2, mid - gs.y / 2), im(p.accent),
                  glyph);
      widgets::note_item(DrawnItem::Kind::Text, glyph, name, min, ImVec2(min.x + row_w, mid));
    }
  }
  if (rows.create) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const std::string text = create_row_text(rows.trimmed);
    // The create row's index is the number of tags, as finish_picker expects: with four tags
    // listed it is 4.
    if (picker_row(app, rows.tags.size(), highlighted, row_w, text)) chosen = rows.tags.size();
    const float mid = min.y + kRowHeight / 2;
    ImFont* f = body_font();
    const ImVec2 gs = f->CalcTextSizeA(14, 1e9f, 0, theme::icon::kPlus);
    dl->AddText(f, 14, ImVec2(min.x + 16 - gs.x / 2, mid - gs.y / 2), im(p.accent),
                theme::icon::kPlus);
    text_at(dl, 14, min.x + 32, mid, p.accent, text);
  }
  if (rows.count() == 0) widgets::text("No tags yet. Type a name to create one.", p.text_muted);
  ImGui::EndChild();
  widgets::text("Enter toggles \xc2\xb7 \xe2\x86\x91\xe2\x86\x93 move \xc2\xb7 Esc closes",
                p.text_muted);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  return chosen;
}

}  // namespace

bool menu_item(const std::string& label) {
  const bool chosen = ImGui::MenuItem(label.c_str());
  widgets::note_last_item(DrawnItem::Kind::Menu, label);
  return chosen;
}

// Runs one frame of the picker in a fixed order: take the request out of the App, build the rows
// from the filter as it stood, read the keys, move the highlight, draw, then carry out the choice.
// finish_picker puts the request back, so a return before it would close the picker.
void show_tag_picker(mod::App& app) {
  if (!app.reading.tag_picker) return;
  reading::TagPickerRequest picker = std::move(*app.reading.tag_picker);
  app.reading.tag_picker.reset();
  const PickerRows rows = picker_rows(app.actions.tags, picker.filter);
  const PickerKeys keys = read_picker_keys();
  // A negative counter is raised to 0 first, as converting it to size_t would give a huge row
  // number.
  size_t highlighted = static_cast<size_t>(std::max(picker.counters[0], 0));
  picker_keys(keys, rows.count(), highlighted);
  std::optional<size_t> chosen = draw_picker(app, picker, rows, highlighted);
  picker.counters[0] = static_cast<int>(highlighted);
  // A clicked row wins over Enter in the same frame. With no rows the highlighted number is 0,
  // which finish_picker ignores.
  if (!chosen && keys.enter) chosen = highlighted;
  // The rows the choice points into are the ones drawn, before any typing
  // of this frame.
  finish_picker(app, std::move(picker), rows, chosen, keys.escape);
  // The card was drawn before the choice took effect, so another frame is needed to show new marks
  // or the closed picker.
  if ((chosen || keys.escape || keys.up || keys.down) && app.host) app.host->request_repaint();
}

// Draws inside a popup that the caller has begun and returns the chosen action without carrying it
// out. The marks take in only those `ids` that are loaded.
std::optional<mod::TagMenuAction> show_tags_menu(mod::App& app,
                                                 const std::vector<std::string>& ids) {
  using A = mod::TagMenuAction;
  std::optional<A> chosen;
  const auto targets = loaded_targets(app, ids);
  const auto list = app.actions.tags;
  if (!list.empty()) {
    // The labels are built ahead of the child window because it needs the width of the widest one
    // when it begins. They are then reused as the items' texts.
    std::vector<std::string> labels;
    float width = 0;
    for (const auto& t : list) {
      labels.push_back(menu_label(mark_for(t.name, targets), t));
      width = std::max(width, ImGui::CalcTextSize(labels.back().c_str()).x);
    }
    const float item_h = ImGui::GetTextLineHeightWithSpacing();
    const float height = std::min(item_h * static_cast<float>(list.size()) + 4, 360.0f);
    ImGui::BeginChild("tags-menu-list", ImVec2(width + 40, height));
    for (size_t i = 0; i < list.size(); ++i) {
      // Tints the whole label, so the mark and the name take the tag's colour along with the
      // square.
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(tag_colour(list[i].color)));
      if (menu_item(labels[i])) chosen = A{A::Toggle{list[i].name}};
      ImGui::PopStyleColor();
    }
    ImGui::EndChild();
  }
  ImGui::Separator();
  if (menu_item(std::string(theme::icon::kPlus) + "  New tag\xe2\x80\xa6  (Ctrl+T)"))
    chosen = A{A::NewTag{}};
  if (menu_item(std::string(theme::icon::kClose) + "  Clear all tags")) chosen = A{A::ClearAll{}};
  if (menu_item(std::string(theme::icon::kSettings) + "  Manage tags\xe2\x80\xa6"))
    chosen = A{A::ManageTags{}};
  if (chosen) ImGui::CloseCurrentPopup();
  return chosen;
}

// Works in two stages. The outer function draws the menu in each frame and gives an empty function
// while nothing is chosen, so callers must test it before calling. The inner one applies the
// choice to the ids it is called with; `targets` serves only for the marks. Both hold `app` by
// reference and must not outlive it.
std::function<std::function<void(std::vector<std::string>)>()> ribbon_tags_menu(
    mod::App& app, std::vector<std::string> targets) {
  return [&app, targets = std::move(targets)]() -> std::function<void(std::vector<std::string>)> {
    auto chosen = show_tags_menu(app, targets);
    if (!chosen) return {};
    return [&app, action = std::move(*chosen)](std::vector<std::string> ids) {
      mod::apply_message_action(app, std::move(ids), action);
    };
  };
}

// Draws the palette as cells of 20 points with gaps of 4, so a full row of nine is 212 wide, and
// returns the clicked index. It opens and closes nothing: each caller provides the popup or menu
// and closes it after a pick.
std::optional<int32_t> color_grid(int32_t current) {
  std::optional<int32_t> chosen;
  ImGui::PushID("color-grid");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int32_t i = 0; i < tags::kPaletteSize; ++i) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + 20, min.y + 20);
    // The cells share one button name, so the index on the ID stack makes each of them clickable
    // on its own.
    ImGui::PushID(i);
    if (ImGui::InvisibleButton("cell", ImVec2(20, 20))) chosen = i;
    ImGui::PopID();
    const std::string name(tags::palette_entry(i).name);
    widgets::note_last_item(DrawnItem::Kind::Button, name, name);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", name.c_str());
    dl->AddRectFilled(ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, max.y - 1), im(tag_colour(i)),
                      4);
    // The outline lies one point outside the cell, in the gap between cells, and so leaves the
    // colour uncovered.
    if (grid_outlined(i, current))
      dl->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1),
                  IM_COL32(255, 255, 255, 255), 5, 0, 2);
    // Stays on the line except after cells 8, 17 and 24. Leaving out the last cell lets whatever
    // follows the grid start on a new line.
    if (i + 1 < tags::kPaletteSize && !grid_row_ends_after(i)) ImGui::SameLine();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  return chosen;
}

// The static flag lets only the first call through. A second one would add both windows to the
// list again and have them drawn twice per frame.
void install_tags_windows() {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  dialogs::later_windows().push_back(&show_tag_picker);
  dialogs::later_windows().push_back(&confirm_delete_tag);
  dialogs::set_settings_page(mod::SettingsTab::Tags, &show_tags_page);
}

}  // namespace ui::tags_ui
