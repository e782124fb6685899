// Draws the tags in the window: the tag picker (`App::reading.tag_picker`),
// the tags menu, the colour grid, the Tags page and its "Delete tag?"
// confirmation (`App::actions.tags_page`) and the folder pane's Tags
// section with its row menu. The decisions are in src/ui/tags_ui/picker.*;
// the changes are the App's tag actions (src/ui/mod/actions.hpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/tags_ui/picker.hpp"
#include "ui/theme/palette.hpp"

namespace ui::tags_ui {

// The picker card over the main window while one is open.
void show_tag_picker(mod::App& app);

// The tags submenu's entries for these messages; the chosen entry, if any.
std::optional<mod::TagMenuAction> show_tags_menu(mod::App& app,
                                                 const std::vector<std::string>& ids);
// The ribbon's Tag menu for these messages: draws it and answers the
// carrying-out of its choice, applied to the targets once it is drawn.
std::function<std::function<void(std::vector<std::string>)>()> ribbon_tags_menu(
    mod::App& app, std::vector<std::string> targets);

// The 25 swatches in rows of 9, 9 and 7, the current one outlined; the
// index clicked, if any.
std::optional<int32_t> color_grid(int32_t current);
// A clickable swatch `size` points square, filled inset by 1 with the
// colour (grey outside the palette); true when clicked.
bool swatch(const char* id, int32_t color, float size, const char* hover);
// The swatch's pop-up holding the grid, opened when `open_it`; the index
// picked, which closes it.
std::optional<int32_t> grid_popup(const char* popup, bool open_it, int32_t current);

// The Settings window's Tags page.
void show_tags_page(mod::App& app);
// "Delete tag?" while a deletion waits for it.
void confirm_delete_tag(mod::App& app);

// One row of the folder pane as the section asks for it, and what the
// pane's row reports back.
struct SectionRow {
  std::string id;
  std::string label;
  theme::Color icon_colour;
  int64_t count = 0;
  bool selected = false;
};
struct SectionRowResult {
  bool clicked = false, hovered = false, right_clicked = false;
  std::vector<std::string> dropped;
};
using SectionRowDrawer = std::function<SectionRowResult(const SectionRow&)>;
// Where a click on a tag row goes: the tag's query and the list's title.
struct TagNavigation {
  std::string query;
  std::string title;
};
// The rows of the folder pane's Tags section, drawn by the pane's own row,
// and the "New tag…" button; `shown_query` is the query the message list
// shows, if it shows one.
std::optional<TagNavigation> show_tags_section(mod::App& app, const SectionRowDrawer& row,
                                               const std::optional<std::string>& shown_query);
// The row's menu: Open in new pane, Color (the grid), Manage tags…; each
// fills its slot for the section to carry out after its rows.
void tag_row_menu(const std::string& name, int32_t color, SectionSlots& slots);

// A menu entry noted in the draw log; true when chosen.
bool menu_item(const std::string& label);

// Puts the picker and the confirmation among the modal host's windows and
// the page into the Settings window; once, at start.
void install_tags_windows();

}  // namespace ui::tags_ui
