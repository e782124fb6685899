// The smart-folder window's form: name, conditions with their live count and
// examples, and its buttons. Its rules are in src/ui/dialogs/smart_folder.*.
#pragma once

#include "ui/mod/app.hpp"

namespace ui::rules_ui {

// "Make a rule from these conditions…": the rule editor on a new rule over
// the query as typed, replacing any editor open or asked for.
void make_rule_from_smart_folder(mod::App& app, const mod::SmartFolderEditor& editor);

void smart_folder_form(mod::App& app, mod::SmartFolderEditor& editor);

}  // namespace ui::rules_ui
