// The contents of the ribbon groups that act on mail: the Folder tab's
// "folder.current" and "folder.manage", the Home tab's mail.delete,
// mail.move, mail.tags and mail.respond, and the per-group buttons of the
// ribbon customiser. The ribbon draws each group's frame and caption and
// hands the body what it decided (enabled, current folder, target messages);
// a body draws its buttons left to right and answers what was clicked, which
// the ribbon carries out once the frame's drawing is done.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/list_source.hpp"
#include "store/records.hpp"
#include "ui/ribbon/catalogue.hpp"

namespace ui::ribbon {

// What a click in a group asks for.
struct GroupAction {
  enum class Kind {
    None,
    MarkFolderRead,  // folder_id
    ToggleFavorite,  // folder_id
    RenameFolder,    // folder_id, folder_name: open the folder-name dialog prefilled
    DeleteFolder,    // folder_id: moved to Deleted Items
    Delete,          // targets, not the permanent variant
    Archive,         // targets
    Remind,          // targets: the remind-me pop-up
    SetRead,         // targets, read
    Reply,           // the open message
    ReplyAll,
    Forward,
  };
  Kind kind = Kind::None;
  std::string folder_id;
  std::string folder_name;
  std::vector<std::string> targets;
  bool read = false;
  bool operator==(const GroupAction&) const = default;
};

// What the ribbon hands the two folder groups, from the shown location.
struct FolderGroups {
  bool current_enabled = false;
  std::optional<std::string> current_folder;
  bool manage_enabled = false;
  std::optional<store::Folder> manage_folder;  // a folder the user made
};
FolderGroups folder_groups_for(const model::ListSource& source,
                               const std::map<int64_t, std::vector<store::Folder>>& folders);

GroupAction folder_current_group(bool enabled, const std::optional<std::string>& folder_id,
                                 const std::vector<std::string>& favorites,
                                 bool icons_only = false);
// Drawn after the ribbon's own New Folder button.
GroupAction folder_manage_group(bool enabled, const std::optional<store::Folder>& folder,
                                bool icons_only = false);

// Whether Unread/Read marks the targets read: true as soon as one target
// found in the loaded list is unread; targets not loaded don't count.
bool marks_read(const std::vector<std::string>& targets, const std::vector<store::Message>& loaded);

// The menus the Home tab's groups open; each draws its own items (and acts
// on them) while open. Absent ones draw an empty menu.
struct MailMenus {
  std::function<void(const std::vector<std::string>&targets)> move, quick_steps, follow_up;
  // Draws the tag menu and answers the action chosen in it, if any; that is
  // applied to a copy of the targets once the menu is drawn.
  std::function<std::function<void(std::vector<std::string>)>()> tags;
};

GroupAction delete_group(const std::vector<std::string>& targets, bool icons_only = false);
void move_group(const std::vector<std::string>& targets, const MailMenus& menus);
GroupAction tags_group(const std::vector<std::string>& targets,
                       const std::vector<store::Message>& loaded, const MailMenus& menus,
                       bool icons_only = false);
// `message_open`: a message is shown in the reading pane.
GroupAction respond_group(bool message_open, bool icons_only = false);

void group_edit_buttons(const GroupRow& group, size_t position, size_t count,
                        PendingGroupEdit& pending);

}  // namespace ui::ribbon
