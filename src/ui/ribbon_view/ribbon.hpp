// Draws the ribbon from ui::mod::App::ribbon (the band under the title bar,
// its groups, the customise button and the ribbon menu) and the "Customize
// the ribbon" window from App::ribbon_customize. What is shown and every
// edit are worked out in src/ui/ribbon/catalogue.* and flow.*; what the
// built-in buttons do is src/ui/ribbon_view/effects.*.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/mod/app.hpp"
#include "ui/ribbon/flow.hpp"

namespace ui::ribbon {

// The band at `min`, `width` wide: its fill and outline, 10 points of
// margin left and right and 6 above and below, the ribbon inside. Answers
// its height.
float ribbon_band(mod::App& app, ImVec2 min, float width);

// The whole ribbon for this frame, at the cursor, `row_width` wide.
void ribbon_body(mod::App& app, float row_width);
void ribbon_groups(mod::App& app, float row_width);
void group_cell(mod::App& app, GroupFlow& flow, float row_width, const std::string& group_id);
void ribbon_tail(mod::App& app, GroupFlow& flow);
std::optional<float> remembered_width(const mod::App& app, const std::string& key);
// One group's content: a built-in group by its id's prefix, else the user's
// group with that id; `wrap` breaks a user group's buttons onto more rows.
void show_ribbon(mod::App& app, const std::string& group_id, bool wrap = false);

void open_customize_window(mod::App& app);
void show_customize_window(mod::App& app);
void customize_button(mod::App& app);
void ribbon_menu(mod::App& app);

// Puts the band into the main window's frame and the window into the modal
// host; once.
void install_ribbon();

}  // namespace ui::ribbon

namespace ui::calendar {

// The Calendar, People and To Do Home tabs' groups, given the group id.
void show_calendar_ribbon(mod::App& app, std::string_view group_id);
// Filled by the People and To Do views; they draw nothing until then.
extern std::function<void(mod::App&, std::string_view group_id)> show_people_ribbon,
    show_tasks_ribbon;

}  // namespace ui::calendar
