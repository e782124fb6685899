// The folder pane's three row menus (a favourite, a mailbox heading, a
// folder) and the mailbox heading's hover text. The menus change nothing
// while drawing: each choice becomes one action in the pane's list for the
// frame, which mod::apply_folder_actions carries out in order after the rows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/mail_views.hpp"

namespace ui::mail {

// The pane's own action list: the menus append to the list the rows use.
using FolderPaneAction = mod::FolderPaneAction;
using FolderPaneActions = std::vector<mod::FolderPaneAction>;

// The menus' entries, drawn inside the open pop-up.
void favorite_menu(FolderPaneActions& actions, const std::string& folder_id);
void mailbox_menu(FolderPaneActions& actions, const store::Mailbox& mailbox);
void folder_menu(mod::App& app, FolderPaneActions& actions, const store::Folder& folder,
                 const std::vector<std::string>& favorites);
// The months presets of "Keep mail offline".
void keep_mail_menu(FolderPaneActions& actions, int64_t mailbox_id, int32_t months);

// The mailbox heading's hover text: address, kind, months kept, last sync
// and the last error when there is one.
std::string mailbox_hover_text(const store::Mailbox& mailbox,
                               const std::map<int64_t, std::string>& providers);

}  // namespace ui::mail
