// The drop-down menus of the ribbon's mail groups (Move, Quick Steps, Follow
// Up, Rules), the reading-pane header's "more" menu, the search box's scope
// and the Upcoming pane's menu. Each is drawn while its menu is open and
// acts on the entry chosen, or records it for its opener.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "settings/layout.hpp"
#include "store/records.hpp"
#include "ui/agenda_ui/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/search.hpp"
#include "ui/theme/palette.hpp"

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

// "Summarize" shows while the assistant can run: it is there, the
// organisation's policy leaves it on and the setting "ai_enabled" is not
// exactly "0" (absent counts as on).
bool summarize_shown(bool assistant_available, bool policy_disables,
                     const std::optional<std::string>& ai_enabled);

// The search box's scope picker; answers whether the scope changed.
bool search_scope_menu(mod::SearchScope& scope);

}  // namespace ui::mail

namespace ui::agenda_ui {

// The Upcoming pane's menu: Dock, Show, "Look through mail again" and
// "Hide this pane", recorded for the pane to carry out after drawing.
void upcoming_menu(theme::Color caption, const settings::Saved& saved,
                   std::vector<AgendaAction>& actions);

}  // namespace ui::agenda_ui
