// The drop-down menus of the ribbon's mail groups (Move, Quick Steps, Follow
// Up, Rules) and the reading-pane header's "more" menu. Each is drawn while
// its menu is open and acts on the entry chosen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::mail {

// The Move menu's folders for the selection's first mailbox: the first 12
// without a well-known name, in tree order, as (label, folder id); the label
// is three blanks per level of depth, then the name.
std::vector<std::pair<std::string, std::string>> move_menu_folders(
    mod::App& app, const std::vector<std::string>& selection);

enum class QuickStep { Done, ReplyAndDelete, ForwardTo, MoveToArchive };
void run_quick_step(mod::App& app, const std::vector<std::string>& selection, QuickStep step);

// "Find related (same sender)": the query for mail from that address.
std::string same_sender_query(std::string_view address);

// "Run rules on Inboxes now" over the window's store, with its toast.
void run_rules_now(mod::App& app);

void move_menu(mod::App& app, const std::vector<std::string>& selection);
void quick_steps_menu(mod::App& app, const std::vector<std::string>& selection);
void follow_up_menu(mod::App& app, const std::vector<std::string>& selection);
void rules_menu(mod::App& app);
void message_more_menu(mod::App& app, const store::Message& message);

}  // namespace ui::mail
