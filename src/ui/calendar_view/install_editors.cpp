// Where the editors and the People and To Do views enter the main window:
// the tab bodies, the ribbon groups, Ctrl+N per view and the two editor
// windows over everything else.
#include <utility>

#include "ui/calendar_view/calendar_view.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/ribbon_view/effects.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"

namespace ui::calendar {

namespace {

// Ctrl+N in the Calendar, People and To Do views.
void take_new_requests(mod::App& app) {
  auto& keys = app.panes.keys;
  if (std::exchange(keys.new_event, false)) ribbon::new_appointment(app);
  if (std::exchange(keys.new_contact, false)) edit_contact(app, {});
  if (std::exchange(keys.new_task, false)) app.actions.tasks.focus_new = true;
}

}  // namespace

void install_editor_views() {
  shell::other_tab_body = [](mod::App& app, int kind) {
    if (kind == 1)
      show_calendar_pane(app);
    else if (kind == 2)
      show_people_pane(app);
    else if (kind == 3)
      show_tasks_pane(app);
  };
  show_people_ribbon = people_ribbon_groups;
  show_tasks_ribbon = tasks_ribbon_groups;
  shell::editor_windows = [](mod::App& app, theme::FontAtlas& fonts) {
    take_new_requests(app);
    show_event_editor(app, &fonts.fonts());
    show_contact_editor(app, &fonts.fonts());
  };
}

}  // namespace ui::calendar
