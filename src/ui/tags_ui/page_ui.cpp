// The Tags page, "Delete tag?" and the folder pane's Tags section.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "tags/tags.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::tags_ui {

namespace {

using theme::im;
using widgets::DrawnItem;

constexpr const char* kCloudOff = "\xee\x82\x8d";  // U+E08D cloud-off

// Reads the state of the item drawn just before, so it has to be called right after the input and
// before any other widget. A field left by a mouse click is deactivated too, but with no Enter
// press in that frame the result is false.
bool enter_pressed_in_last_field() {
  return ImGui::IsItemDeactivated() &&
         (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
}

}  // namespace

// The invisible button takes the space and the click, and the colour is painted over it one point
// in from each side, so a size of 22 shows a 20-point square. The corner is read first because the
// button moves the cursor on.
bool swatch(const char* id, int32_t color, float size, const char* hover) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
  widgets::note_last_item(DrawnItem::Kind::Button, id, hover);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x + 1, min.y + 1),
                                            ImVec2(min.x + size - 1, min.y + size - 1),
                                            im(tag_colour(color)), 4);
  return clicked;
}

// Has to be called in each frame, not just on the click: `open_it` is true for one frame, while
// BeginPopup goes on returning true until the popup closes. Opening and drawing both happen here
// so that the popup's name resolves under the same ID stack; otherwise BeginPopup would look for a
// different popup. The result is empty in frames without a pick.
std::optional<int32_t> grid_popup(const char* popup, bool open_it, int32_t current) {
  if (open_it) ImGui::OpenPopup(popup);
  std::optional<int32_t> chosen;
  if (ImGui::BeginPopup(popup)) {
    chosen = color_grid(current);
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return chosen;
}

// Moves the page's state out of the App for the frame and puts it back in the last line. An early
// return in between would lose the typed name, an open rename and a waiting deletion, and anything
// other code writes to `tags_page` meanwhile is overwritten at the end.
void show_tags_page(mod::App& app) {
  const theme::Palette& p = app.palette;
  mod::TagsPageState page = std::move(app.actions.tags_page);
  app.actions.tags_page = {};
  const theme::Fonts* fonts = dialogs::settings_fonts();
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
  ImGui::TextWrapped(
      "Tags are Outlook categories, so they also show in Outlook and Outlook on the web. "
      "Changes sync to your Outlook category list.");
  ImGui::PopStyleColor();
  widgets::note_last_item(DrawnItem::Kind::Text,
                          "Tags are Outlook categories, so they also show in Outlook and Outlook "
                          "on the web. Changes sync to your Outlook category list.");
  ImGui::Dummy(ImVec2(0, 8));

  // The add row.
  const bool open_add = swatch("new-tag-color", page.new_color, 22, "Color");
  // The picked colour is only remembered in the page here; it reaches a tag when the row is
  // submitted.
  if (auto c = grid_popup("new-tag-colors", open_add, page.new_color)) page.new_color = *c;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(260);
  ImGui::InputTextWithHint("##new-tag-name", "New tag name", &page.new_name);
  widgets::note_last_item(DrawnItem::Kind::Text, "##new-tag-name", "New tag name");
  // Asked before the button is drawn, since from then on the button would be the last item.
  bool submit = enter_pressed_in_last_field();
  ImGui::SameLine();
  // The button stands left of the `||` so that it is drawn even in the frame where Enter has
  // already submitted. The other way round it would vanish for that frame.
  submit = widgets::button(std::string(theme::icon::kPlus) + "  Add tag", "") || submit;
  // Runs before the error line below, so a refusal shows in the same frame.
  if (submit) submit_new_tag(app, page);
  if (page.error) widgets::text(*page.error, p.red);
  ImGui::Dummy(ImVec2(0, 8));

  // The grid; its requests are carried out after it.
  std::optional<std::pair<std::string, int32_t>> recolour;
  std::optional<std::pair<std::string, std::string>> rename;
  std::optional<mod::TagsPageState::Deletion> deletion;
  // A copy, so the rows don't depend on what happens to the App's own list while they are drawn.
  const auto list = app.actions.tags;
  // Refers to the map inside `page`, so `page` must not be moved or counted again before the last
  // row is drawn.
  const auto& counts = page_counts(app, page);
  // The 20-point swatch plus the cell padding of 4 above and below, and 4 more. Three tags give 32
  // * 3 + 8 = 104 points; from 11 tags on (360) the height stays at 330 and the list scrolls.
  const float row_h = 20 + 8 + 4;
  ImGui::BeginChild("tags-list",
                    ImVec2(0, std::min(row_h * static_cast<float>(list.size()) + 8, 330.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  if (ImGui::BeginTable("tags-grid", 4, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("color", ImGuiTableColumnFlags_WidthFixed, 20);
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("count", ImGuiTableColumnFlags_WidthFixed, 110);
    ImGui::TableSetupColumn("actions", ImGuiTableColumnFlags_WidthFixed, 64);
    for (const auto& t : list) {
      // The widgets in each row share names such as "tag-color" and "##rename"; the full tag name
      // on the ID stack keeps them apart.
      ImGui::PushID(t.name.c_str());
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool open_swatch = swatch("tag-color", t.color, 20, "Change color");
      if (auto c = grid_popup("tag-colors", open_swatch, t.color)) recolour.emplace(t.name, *c);
      ImGui::TableNextColumn();
      const std::string shown = tags::display_name(t.name);
      // The page holds a single rename, so one row at most shows a field. Pressing another row's
      // pencil replaces it and drops the text typed so far.
      if (page.rename && page.rename->name == t.name) {
        ImGui::SetNextItemWidth(220);
        ImGui::InputText("##rename", &page.rename->text);
        widgets::note_last_item(DrawnItem::Kind::Text, "##rename", t.name);
        // Leaving the field without Enter submits nothing and keeps the row in edit with its text.
        if (enter_pressed_in_last_field()) rename.emplace(t.name, page.rename->text);
      } else {
        widgets::text(shown, p.text, fonts ? fonts->medium : nullptr, 13.5f);
        if (t.id.empty()) {
          ImGui::SameLine();
          widgets::text(std::string(kCloudOff) + " not in Outlook yet", p.text_faint);
        }
      }
      ImGui::TableNextColumn();
      const auto it = counts.find(t.name);
      const int64_t count = it == counts.end() ? 0 : it->second;
      widgets::text(messages_text(count), p.text_muted);
      ImGui::TableNextColumn();
      // The name cell of this row is already drawn, so the field appears in the next frame. It
      // starts with the display name, while the full name stays the key that finds the row.
      if (widgets::button(theme::icon::kPencil, "Rename", {.frame_on_hover_only = true}))
        page.rename = mod::TagsPageState::Rename{t.name, shown};
      ImGui::SameLine();
      // The count is the one shown in this frame and travels with the request into the
      // confirmation. The last value leaves the check box clear.
      if (widgets::button(theme::icon::kTrash, "Delete", {.frame_on_hover_only = true}))
        deletion = mod::TagsPageState::Deletion{t.name, count, false};
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  // Owed whatever BeginChild returned, unlike EndTable, which is called only after a BeginTable
  // that returned true.
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 6));
  widgets::text(
      "Renaming updates the messages Tamsivane has downloaded. Older mail that's only on the "
      "server keeps the old tag, the same as in Outlook.",
      p.text_faint);

  // Both requests carry the tag's name as it was drawn, so the colour goes first, while that name
  // still holds.
  if (recolour) mod::set_tag_color(app, recolour->first, recolour->second);
  // Writes the outcome into `page`, so it has to come before `page` is moved back.
  if (rename) submit_rename(app, page, rename->first, rename->second);
  if (deletion) page.pending_delete = std::move(deletion);
  app.actions.tags_page = std::move(page);
}

// The dialog is up for as long as a deletion is pending. Each frame takes the deletion out, draws
// it and hands it to answer_delete, which puts it back when there was no answer. The check box
// edits the deletion itself, so its state survives from frame to frame that way.
void confirm_delete_tag(mod::App& app) {
  if (!app.actions.tags_page.pending_delete) return;
  mod::TagsPageState::Deletion deletion = std::move(*app.actions.tags_page.pending_delete);
  // Moving out of an optional leaves it engaged. Without the reset a cancelled deletion would stay
  // pending with emptied contents and the dialog would come back.
  app.actions.tags_page.pending_delete.reset();
  const theme::Palette& p = app.palette;
  DeleteAnswer answer = DeleteAnswer::None;
  bool open = true;
  if (dialogs::modal_window("Delete tag?", &open, 420)) {
    widgets::text("Delete \"" + tags::display_name(deletion.name) + "\" from your tag list?");
    // With no messages to clean there is no check box, and the flag keeps the value it came with.
    if (deletion.count > 0)
      widgets::check_box(remove_from_messages_text(deletion.count), deletion.remove_from_messages);
    ImGui::Dummy(ImVec2(0, 8));
    if (widgets::button("Delete", "", {.fill = p.red, .text_colour = theme::rgb(0xffffff)}))
      answer = DeleteAnswer::Delete;
    ImGui::SameLine();
    if (widgets::button("Cancel", "")) answer = DeleteAnswer::Cancel;
  }
  ImGui::End();
  // A window closed without a button counts as Cancel; as None it would be put back and open again
  // in the next frame. A Delete pressed in that frame still wins.
  if (!open && answer == DeleteAnswer::None) answer = DeleteAnswer::Cancel;
  answer_delete(app, std::move(deletion), answer);
}

// Only records the choice. The slots are acted on by apply_section_slots after the rows are drawn,
// so the menu itself changes nothing in the App.
void tag_row_menu(const std::string& name, int32_t color, SectionSlots& slots) {
  if (menu_item(std::string(theme::icon::kColumns) + "  Open in new pane"))
    slots.open.emplace(name, tags::display_name(name));
  if (ImGui::BeginMenu("\xee\x81\xb6  Color")) {  // U+E076 circle
    if (auto c = color_grid(color)) {
      slots.colour.emplace(name, *c);
      // The grid is made of plain buttons, which don't close a menu when clicked the way a menu
      // item does.
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndMenu();
  }
  if (menu_item(std::string(theme::icon::kSettings) + "  Manage tags\xe2\x80\xa6"))
    slots.manage = true;
}

// Draws one row per tag through the caller's `row` and returns the clicked tag's query and title,
// leaving the navigation to the caller. Drops are carried out at once, menu choices after the
// loop.
std::optional<TagNavigation> show_tags_section(mod::App& app, const SectionRowDrawer& row,
                                               const std::optional<std::string>& shown_query) {
  const theme::Palette& p = app.palette;
  std::optional<TagNavigation> navigation;
  SectionSlots slots;
  // A copy, because drop_on_tag acts on the App while the loop still holds references into the
  // list.
  const auto list = app.actions.tags;
  for (const auto& t : list) {
    const std::string query = tags::tag_query(t.name);
    const std::string shown = tags::display_name(t.name);
    SectionRow look;
    // Built from the full name, so two tags with the same display name still have different row
    // ids.
    look.id = "tag-" + t.name;
    look.label = shown;
    look.icon_colour = tag_colour(t.color);
    const auto it = app.actions.tag_unread.find(t.name);
    look.count = it == app.actions.tag_unread.end() ? 0 : it->second;
    // An empty `shown_query` equals no string, so then no row is selected.
    look.selected = shown_query == query;
    const SectionRowResult r = row(look);
    const std::string hover = section_hover_text(t);
    widgets::note_last_item(DrawnItem::Kind::Button, shown, hover);
    if (r.hovered) ImGui::SetTooltip("%s", hover.c_str());
    if (r.clicked) navigation = TagNavigation{query, shown};
    if (!r.dropped.empty()) drop_on_tag(app, t.name, r.dropped);
    const std::string popup = "tag-menu-" + t.name;
    if (r.right_clicked) ImGui::OpenPopup(popup.c_str());
    if (ImGui::BeginPopup(popup.c_str())) {
      tag_row_menu(t.name, t.color, slots);
      ImGui::EndPopup();
    }
  }
  if (widgets::button(std::string(theme::icon::kPlus) + "  New tag\xe2\x80\xa6", "",
                      {.fill = theme::Color{}, .text_colour = p.text_muted, .size = 12.5f}))
    mod::open_settings(app, mod::SettingsTab::Tags);
  apply_section_slots(app, slots);
  return navigation;
}

}  // namespace ui::tags_ui
