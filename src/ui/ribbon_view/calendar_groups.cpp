// The Calendar Home tab's groups: New Appointment and New Meeting, Today,
// and the view's span, acting on App::actions.calendar.
#include <imgui.h>

#include <utility>

#include "ui/ribbon_view/effects.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::calendar {

// Draws the body of one group, picked by its full id, and applies a click at once, where the mail
// groups answer an action for later. An id that matches no branch draws nothing.
void show_calendar_ribbon(mod::App& app, std::string_view group_id) {
  const bool io = app.ribbon_memory.icons_only;
  if (group_id == "calendar.new") {
    if (widgets::icon_button(theme::icon::kCalendar, "New Appointment", "Ctrl+N", io))
      ribbon::new_appointment(app);
    ImGui::SameLine();
    if (widgets::icon_button(theme::icon::kPeople, "New Meeting", "", io))
      ribbon::new_meeting(app);
  } else if (group_id == "calendar.today") {
    if (widgets::icon_button(theme::icon::kCircleDot, "Today", "", io)) ribbon::calendar_today(app);
  } else if (group_id == "calendar.view") {
    const std::pair<const char*, CalMode> modes[] = {{"Day", CalMode::Day},
                                                     {"Work Week", CalMode::WorkWeek},
                                                     {"Week", CalMode::Week},
                                                     {"Month", CalMode::Month}};
    bool first = true;
    for (const auto& [label, mode] : modes) {
      // exchange answers the old value and leaves false behind, so only the first span goes
      // without SameLine and the four share one row.
      if (!std::exchange(first, false)) ImGui::SameLine();
      // The current span is drawn as selected but stays clickable; picking it again still marks
      // the view dirty.
      if (widgets::selectable(label, app.actions.calendar.mode == mode, true))
        ribbon::set_calendar_mode(app, mode);
    }
  }
}

}  // namespace ui::calendar
