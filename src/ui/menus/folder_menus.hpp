// The folder pane's three row menus (a favourite, a mailbox heading, a
// folder) and the handler of what they record. The menus change nothing
// while drawing: each choice becomes one action in the pane's list for the
// frame, which apply_folder_pane_actions carries out in order after the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::mail {

struct FolderPaneAction {
  struct MarkAllRead {  // 3
    std::string folder_id;
  };
  struct ToggleFavorite {  // 4
    std::string folder_id;
  };
  struct UpdateFolder {  // 5
    std::string folder_id;
    int64_t mailbox_id = 0;
  };
  struct SyncMailbox {  // 6
    int64_t mailbox_id = 0;
  };
  struct RebuildCache {  // 7
    int64_t mailbox_id = 0;
  };
  struct RemoveMailbox {  // 8
    int64_t mailbox_id = 0;
  };
  struct SetCacheMonths {  // 9
    int64_t mailbox_id = 0;
    uint32_t months = 0;  // 0: all mail
  };
  struct IncludeInAllInboxes {  // 10
    int64_t mailbox_id = 0;
    bool include = true;
  };
  struct OpenInNewPane {  // 12
    std::string folder_id, title;
    int64_t mailbox_id = 0;
  };
  struct NewFolder {  // 13
    int64_t mailbox_id = 0;
    std::optional<std::string> parent_id;
  };
  struct RenameFolder {  // 14
    std::string folder_id;
  };
  struct DeleteFolder {  // 15
    std::string folder_id;
  };
  std::variant<MarkAllRead, ToggleFavorite, UpdateFolder, SyncMailbox, RebuildCache, RemoveMailbox,
               SetCacheMonths, IncludeInAllInboxes, OpenInNewPane, NewFolder, RenameFolder,
               DeleteFolder>
      value;
};
using FolderPaneActions = std::vector<FolderPaneAction>;

// The menus' entries, drawn inside the open pop-up.
void favorite_menu(FolderPaneActions& actions, const std::string& folder_id);
void mailbox_menu(FolderPaneActions& actions, const store::Mailbox& mailbox);
void folder_menu(mod::App& app, FolderPaneActions& actions, const store::Folder& folder,
                 const std::vector<std::string>& favorites);
// The months presets of "Keep mail offline".
void keep_mail_menu(FolderPaneActions& actions, int64_t mailbox_id, int32_t months);

// Carries the actions out in order and empties the list.
void apply_folder_pane_actions(mod::App& app, FolderPaneActions& actions);

}  // namespace ui::mail
