// What the ribbon shows, worked out from the user's RibbonCfg (the setting
// "ribbon") without drawing: the seven tabs, the built-in groups of each
// tab, a tab's group list in display order, and every edit the
// customisation window and the ribbon menu make. The drawing is
// src/ui/ribbon_view.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/ribbon.hpp"

namespace ui::ribbon {

using settings::CustomButton;
using settings::CustomGroup;
using settings::RibbonCfg;

// The customiser's one pending edit, applied after all group rows are drawn.
struct GroupDeletion {
  std::string id;
  bool operator==(const GroupDeletion&) const = default;
};
struct GroupMove {
  size_t position = 0;
  bool later = false;
  bool operator==(const GroupMove&) const = default;
};
using PendingGroupEdit = std::variant<std::monostate, GroupDeletion, GroupMove>;

struct GroupRow {
  std::string id;
  std::string caption;
  bool custom = false;  // one of the user's own groups
};
// The customisation window while it is open: the command search text all
// its "Add button" menus share, and the tab being edited (above 6 reads as 6).
struct RibbonCustomizeState {
  std::string search;
  size_t tab = 0;
  bool operator==(const RibbonCustomizeState&) const = default;
};

struct RibbonTab {
  std::string_view id, caption;
};
// Index order is the customisation window's tab strip.
inline constexpr std::array<RibbonTab, 7> kRibbonTabs{{
    {"mail", "Home (Mail)"},
    {"calendar", "Home (Calendar)"},
    {"people", "Home (People)"},
    {"tasks", "Home (To Do)"},
    {"sendrecv", "Send / Receive"},
    {"folder", "Folder"},
    {"view", "View"},
}};

struct BuiltInGroup {
  std::string_view tab, id, caption;
};
// Every built-in group, per tab in default order; a tab's groups are added
// here and drawn by the code its id's prefix names.
inline constexpr std::array<BuiltInGroup, 26> kBuiltInGroups{{
    {"mail", "mail.new", "New"},
    {"mail", "mail.delete", "Delete, Archive, Remind"},
    {"mail", "mail.respond", "Reply, Reply All, Forward"},
    {"mail", "mail.move", "Move and Quick Steps"},
    {"mail", "mail.tags", "Read, Tag, Follow Up"},
    {"mail", "mail.rules", "Rules"},
    {"mail", "mail.undo", "Undo and folder pane"},
    {"calendar", "calendar.new", "New"},
    {"calendar", "calendar.today", "Today"},
    {"calendar", "calendar.view", "Day, Week, Month"},
    {"people", "people.new", "New"},
    {"people", "people.contact", "Selected contact"},
    {"tasks", "tasks.new", "New"},
    {"tasks", "tasks.show", "Show completed"},
    {"sendrecv", "sendrecv.sync", "Send / Receive"},
    {"sendrecv", "sendrecv.offline", "Work Offline"},
    {"sendrecv", "sendrecv.cache", "Mailboxes and outbox"},
    {"folder", "folder.current", "This folder"},
    {"folder", "folder.manage", "New, Rename, Delete"},
    {"folder", "folder.mailbox", "Mailboxes"},
    {"view", "view.layout", "Layout"},
    {"view", "view.reading", "Reading pane"},
    {"view", "view.conversations", "Conversations"},
    {"view", "view.density", "Density"},
    {"view", "view.theme", "Theme"},
    {"view", "view.zoom", "Zoom"},
}};

// The tab the ribbon shows: the title bar's choice (2 Send / Receive,
// 3 Folder, 4 View), else the Home tab of the focused view's kind
// (0 mail, 1 calendar, 2 people, 3 tasks).
std::string_view shown_tab_id(int chosen_tab, int surface_kind);
// The window as it opens: no search text, on the tab the ribbon shows.
RibbonCustomizeState customize_state_for(int chosen_tab, int surface_kind);
// The tab's index in kRibbonTabs; 6 for an unknown id.
size_t tab_index(std::string_view tab_id);
// The id at an index, any index above 6 read as 6.
std::string_view tab_at(size_t index);

// A tab's groups in display order: the user's order first, then what it
// doesn't name, built-in before own groups. Hidden groups are included.
std::vector<GroupRow> group_catalogue(const RibbonCfg& cfg, std::string_view tab_id);
// "custom." and the smallest number from 1 no group uses.
std::string next_custom_group_id(const RibbonCfg& cfg);
// Default order, every group shown, the tab's own groups removed.
void reset_tab(RibbonCfg& cfg, std::string_view tab_id);

// The part of a group id before its first point (the whole id without one).
std::string_view group_prefix(std::string_view group_id);

bool group_shown(const RibbonCfg& cfg, std::string_view group_id);
// Takes every copy of the id out of `hidden`, and appends it when hiding.
void set_group_shown(RibbonCfg& cfg, const std::string& group_id, bool shown);

// The customiser's one pending edit of the tab's rows: a move stores the
// whole swapped order under the tab; a deletion takes the own group out of
// `groups` and `hidden` but leaves `order` as it is.
void apply_group_edit(RibbonCfg& cfg, std::string_view tab_id, const PendingGroupEdit& edit);
// "My buttons" on the tab, with the next free id; answers the id.
std::string add_own_group(RibbonCfg& cfg, std::string_view tab_id);
CustomGroup* find_own_group(RibbonCfg& cfg, std::string_view group_id);
const CustomGroup* find_own_group(const RibbonCfg& cfg, std::string_view group_id);

// Takes the edited copy into the live one; true when anything differed, which
// is when the setting must be written.
bool take_changes(RibbonCfg& live, const RibbonCfg& edited);

// The name a user button shows: its label trimmed, or the command's own.
std::string button_caption(const CustomButton& button, std::string_view command_label);
// A group's name in the ribbon menu.
std::string menu_caption(std::string_view caption);

// Zoom one step out or in from z, kept within 0.7 to 2.0, and the text it
// is stored as ("1.1").
float zoom_step(float z, bool in);
std::string zoom_text(float z);
// "110%".
std::string zoom_percent(float z);

}  // namespace ui::ribbon
