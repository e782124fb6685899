/*
 * Draws the buttons of the mail and folder groups with ImGui and turns a click into a GroupAction,
 * or into a PendingGroupEdit for the customiser's rows. Most bodies change nothing themselves:
 * they return Kind::None on a frame without a click, and the caller acts on the rest. The Move,
 * Quick Steps, Tag and Follow Up menus differ, as their callbacks act directly and their clicks
 * don't show in the returned action. folder_groups_for prepares the input of the two folder
 * bodies, and marks_read decides the direction of Unread/Read.
 */
#include "ui/ribbon/groups.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::ribbon {

namespace g = theme::icon;
using widgets::icon_button;
using Kind = GroupAction::Kind;

namespace {

// Buttons of a group sit on one row.
void next() { ImGui::SameLine(); }

GroupAction on_targets(Kind kind, const std::vector<std::string>& targets) {
  GroupAction a;
  a.kind = kind;
  a.targets = targets;
  return a;
}

}  // namespace

FolderGroups folder_groups_for(const model::ListSource& source,
                               const std::map<int64_t, std::vector<store::Folder>>& folders) {
  FolderGroups g;
  const auto* shown = std::get_if<model::ListSource::Folder>(&source.value);
  if (!shown) return g;
  // The current folder needs only its id, so this group is enabled even if the loaded lists don't
  // hold the folder.
  g.current_enabled = true;
  g.current_folder = shown->id;
  // Managing needs the folder's record, copied here from whichever mailbox lists the id. A
  // well-known folder is passed over, so Rename and Delete stay disabled for it.
  for (const auto& [mailbox, list] : folders)
    for (const auto& f : list)
      if (f.id == shown->id && !f.well_known) {
        g.manage_enabled = true;
        g.manage_folder = f;
      }
  return g;
}

GroupAction folder_current_group(bool enabled, const std::optional<std::string>& folder_id,
                                 const std::vector<std::string>& favorites, bool icons_only) {
  widgets::Disabled greyed(!enabled);
  GroupAction a;
  // The button call stands first in the condition so that it is drawn even without a folder; the
  // second test guards the dereference in the body.
  if (icon_button(g::kCheck, "Mark All as Read", "", icons_only) && folder_id)
    a = {Kind::MarkFolderRead, *folder_id};
  if (folder_id) {
    const bool pinned =
        std::find(favorites.begin(), favorites.end(), *folder_id) != favorites.end();
    next();
    if (icon_button(g::kStar, pinned ? "Remove from Favorites" : "Show in Favorites", "",
                    icons_only))
      a = {Kind::ToggleFavorite, *folder_id};
  }
  return a;
}

GroupAction folder_manage_group(bool enabled, const std::optional<store::Folder>& folder,
                                bool icons_only) {
  widgets::Disabled greyed(!enabled);
  GroupAction a;
  // As above, the button is drawn first and the folder tested after, so the row looks the same
  // with nothing to manage.
  if (icon_button(g::kPencil, "Rename Folder", "", icons_only) && folder)
    a = {Kind::RenameFolder, folder->id, folder->name};
  next();
  if (icon_button(g::kTrash, "Delete Folder", "Move the folder to Deleted Items", icons_only) &&
      folder)
    a = {Kind::DeleteFolder, folder->id};
  return a;
}

// One unread message decides for the whole selection: with one read and one unread target the
// answer is true and both get marked read; with two read ones it is false and both get marked
// unread. No targets gives false.
bool marks_read(const std::vector<std::string>& targets,
                const std::vector<store::Message>& loaded) {
  for (const auto& id : targets) {
    auto it = std::find_if(loaded.begin(), loaded.end(),
                           [&](const store::Message& m) { return m.id == id; });
    if (it != loaded.end() && !it->is_read) return true;
  }
  return false;
}

GroupAction delete_group(const std::vector<std::string>& targets, bool icons_only) {
  widgets::Disabled greyed(targets.empty());
  GroupAction a;
  if (icon_button(g::kTrash, "Delete", "Delete", icons_only)) a = on_targets(Kind::Delete, targets);
  next();
  if (icon_button(g::kArchive, "Archive", "Backspace", icons_only))
    a = on_targets(Kind::Archive, targets);
  next();
  if (icon_button(g::kAlarm, "Remind", "Remind me: hide it until you need it  (H)", icons_only))
    a = on_targets(Kind::Remind, targets);
  return a;
}

// Returns no action, because the chosen menu item is carried out inside the callback while the
// menu is open.
void move_group(const std::vector<std::string>& targets, const MailMenus& menus) {
  widgets::Disabled greyed(targets.empty());
  widgets::menu_button(g::kFolder, "Move", "", [&] {
    if (menus.move) menus.move(targets);
  });
  next();
  widgets::menu_button(g::kZap, "Quick Steps", "", [&] {
    if (menus.quick_steps) menus.quick_steps(targets);
  });
}

GroupAction tags_group(const std::vector<std::string>& targets,
                       const std::vector<store::Message>& loaded, const MailMenus& menus,
                       bool icons_only) {
  widgets::Disabled greyed(targets.empty());
  GroupAction a;
  if (icon_button(g::kMailOpen, "Unread/Read", "Ctrl+Q / Ctrl+U", icons_only)) {
    a = on_targets(Kind::SetRead, targets);
    // Worked out at the click, from the messages loaded in that frame, so the action carries a
    // fixed direction and not a toggle.
    a.read = marks_read(targets, loaded);
  }
  next();
  std::function<void(std::vector<std::string>)> chosen;
  widgets::menu_button(g::kTag, "Tag", "Tag messages (Ctrl+T)", [&] {
    if (menus.tags) chosen = menus.tags();
  });
  // Stays empty on frames where the tag menu is closed or nothing was picked, and calling an empty
  // std::function throws. Run here, the action comes after menu_button has returned.
  if (chosen) chosen(targets);
  next();
  widgets::menu_button(g::kFlag, "Follow Up", "", [&] {
    if (menus.follow_up) menus.follow_up(targets);
  });
  return a;
}

GroupAction respond_group(bool message_open, bool icons_only) {
  widgets::Disabled greyed(!message_open);
  GroupAction a;
  if (icon_button(g::kReply, "Reply", "Ctrl+R", icons_only)) a.kind = Kind::Reply;
  next();
  if (icon_button(g::kReplyAll, "Reply All", "Ctrl+Shift+R", icons_only)) a.kind = Kind::ReplyAll;
  next();
  if (icon_button(g::kForward, "Forward", "Ctrl+F", icons_only)) a.kind = Kind::Forward;
  // Nothing to answer when no message is open, whatever reached the button.
  if (!message_open) a.kind = Kind::None;
  return a;
}

void group_edit_buttons(const GroupRow& group, size_t position, size_t count,
                        PendingGroupEdit& pending) {
  // The buttons have no text and repeat on each row, so the group id on ImGui's ID stack keeps
  // them apart; the PopID at the end must match it.
  ImGui::PushID(group.id.c_str());
  if (group.custom) {
    if (icon_button(g::kTrash, "", "Delete this group")) pending = GroupDeletion{group.id};
    next();
  }
  {
    // The braces end the greying before the next button. Comparing position + 1 avoids count - 1,
    // which would wrap around for a count of 0. With 3 rows, position 2 can't move later.
    widgets::Disabled greyed(position + 1 >= count);
    if (icon_button(g::kChevronDown, "", "Move later")) pending = GroupMove{position, true};
  }
  next();
  {
    widgets::Disabled greyed(position == 0);
    if (icon_button(g::kChevronUp, "", "Move earlier")) pending = GroupMove{position, false};
  }
  ImGui::PopID();
}

}  // namespace ui::ribbon
