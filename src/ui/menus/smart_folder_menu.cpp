/*
 * Turns a pick in a smart folder's row menu into work in two steps. smart_folder_menu copies what
 * a choice needs into its slot, so the slot doesn't depend on the row's record afterwards.
 * carry_out_smart_folder_slots then empties the slots and hands the copies to the editor, the pane
 * events, the rule editor or the store.
 */
#include "ui/menus/smart_folder_menu.hpp"

#include <imgui.h>

#include <utility>

#include "store/smart_folders.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/theme/icons.hpp"

namespace ui::mail {

namespace {

constexpr const char* kOpenPane = "\xee\x82\x98";  // U+E098

bool item(const char* glyph, const char* text) {
  return ImGui::MenuItem((std::string(glyph) + "  " + text).c_str());
}

}  // namespace

void smart_folder_menu(const store::SmartFolder& folder, SmartFolderSlots& slots) {
  namespace icon = theme::icon;
  if (item(icon::kPencil, "Edit\xe2\x80\xa6")) slots.edit = folder;
  if (item(kOpenPane, "Open in new pane")) slots.open = folder;
  if (item(icon::kZap, "Make a rule from these conditions\xe2\x80\xa6")) slots.rule = folder.query;
  ImGui::Separator();
  if (item(icon::kTrash, "Delete smart folder")) slots.remove = folder.id;
}

void carry_out_smart_folder_slots(mod::App& app, SmartFolderSlots& slots) {
  // Each exchange empties its slot before acting, so a pick is carried out once and not again on
  // the next call.
  if (auto edit = std::exchange(slots.edit, std::nullopt))
    app.mail_views.smart_folder_editor = std::move(*edit);
  if (auto open = std::exchange(slots.open, std::nullopt))
    app.panes.pane_events.push_back(mod::pane_event::OpenInNewPane{
        model::ListSource{model::ListSource::Query{open->query}}, open->name, std::nullopt});
  if (auto query = std::exchange(slots.rule, std::nullopt)) {
    settings::Rule rule;
    rule.query = std::move(*query);
    app.menus.rule_editor = std::move(rule);
  }
  if (auto id = std::exchange(slots.remove, std::nullopt); id && app.store) {
    // A failed delete ends here with its cause shown and no reload. This is the last slot handled,
    // so the return skips no other choice.
    if (auto removed = store::remove_smart_folder(*app.store, *id); !removed.ok()) {
      mod::push_error_toast(app, "Couldn't delete the smart folder: " + removed.error().cause());
      return;
    }
    mod::with_live_list(app, [](mod::ListModel& m, const mod::ListContext& cx) {
      mod::reload_smart_folders(m, cx);
    });
    mod::push_toast(app, "Smart folder deleted");
  }
}

}  // namespace ui::mail
