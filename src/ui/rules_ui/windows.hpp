// Draws the rule editor (`ui::mod::App::rules.editor`) and the Rules window
// (shown while `app.menus.rules_window` is set). Their logic is in
// src/ui/rules_ui/editor.* and src/ui/rules_ui/rules_window.*.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/mod/app.hpp"
#include "ui/rules_ui/rules_window.hpp"

namespace ui::rules_ui {

// The conditions box with its operator chips; answers the parse error's
// message, none while the query parses. `id` names the box ("rule-q",
// "smart-q").
std::optional<std::string> query_field(mod::App& app, std::string& query, const char* id);
// One row per sample, at most five.
void show_query_matches(mod::App& app,
                        const std::vector<std::pair<std::string, std::string>>& samples);

// The editor for one frame while one is open or asked for.
void show_rule_window(mod::App& app);
// The Rules window for one frame while it is asked for, and its end of frame.
void show_rules_window(mod::App& app);
// The window's content.
void rules_pane(mod::App& app, RulesFrame& frame);

// Adds both windows to the modal host's later windows, once.
void install_rules_windows();

}  // namespace ui::rules_ui
