/*
 * Draws the entries of pop-up menus with ImGui and builds the text shown over a mailbox heading.
 * An entry returns true in the frame it is picked, and that frame appends an action holding ids
 * and values taken from the row's record. mailbox_menu nests keep_mail_menu as a submenu. Copying
 * a folder's name skips the action list and goes straight to the host's clipboard.
 * mailbox_hover_text draws nothing and only reads the mailbox and the provider names.
 */
#include "ui/menus/folder_menus.hpp"

#include <imgui.h>

#include <utility>

#include "ui/mod/format.hpp"
#include "ui/theme/icons.hpp"

namespace ui::mail {

namespace {

constexpr const char* kFolderPlus = "\xee\x83\x99";  // U+E0D9 folder-plus
constexpr const char* kSyncNow = "\xee\x85\x85";     // U+E145
constexpr const char* kUpdate = "\xee\x85\x88";      // U+E148
constexpr const char* kRebuild = "\xee\x82\xad";     // U+E0AD
constexpr const char* kRemove = "\xee\x86\xb2";      // U+E1B2

std::string label(const char* glyph, const char* text) { return std::string(glyph) + "  " + text; }

// The joined string is a temporary that lives until MenuItem returns, which is long enough because
// ImGui keeps no pointer to a label.
bool item(const char* glyph, const char* text) {
  return ImGui::MenuItem(label(glyph, text).c_str());
}

}  // namespace

void favorite_menu(FolderPaneActions& actions, const std::string& folder_id) {
  if (ImGui::MenuItem("Remove from Favorites"))
    actions.push_back({FolderPaneAction::ToggleFavorite{folder_id}});
}

void keep_mail_menu(FolderPaneActions& actions, int64_t mailbox_id, int32_t months) {
  static constexpr std::pair<const char*, uint32_t> kPresets[] = {
      {"1 month", 1},    {"3 months", 3}, {"6 months", 6},
      {"12 months", 12}, {"2 years", 24}, {"All", 0}};
  // At most one preset is marked: 24 marks "2 years", 0 marks "All", and 5 or a negative value
  // marks none. The sign test comes before the cast so that a negative isn't turned into a huge
  // unsigned number.
  for (const auto& [text, value] : kPresets)
    if (ImGui::Selectable(text, months >= 0 && static_cast<uint32_t>(months) == value))
      actions.push_back({FolderPaneAction::SetCacheMonths{mailbox_id, value}});
}

void mailbox_menu(FolderPaneActions& actions, const store::Mailbox& mailbox) {
  using A = FolderPaneAction;
  if (item(kFolderPlus, "New folder\xe2\x80\xa6"))
    actions.push_back({A::NewFolder{std::nullopt, mailbox.id}});
  if (item(kSyncNow, "Sync now")) actions.push_back({A::SyncMailbox{mailbox.id}});
  if (ImGui::BeginMenu("Keep mail offline")) {
    keep_mail_menu(actions, mailbox.id, mailbox.cache_months);
    ImGui::EndMenu();
  }
  // MenuItem flips this copy when picked, so the action carries the new state: a mailbox that is
  // included now sends false. The record itself is const and stays as it was.
  bool include = mailbox.in_unified;
  if (ImGui::MenuItem("Include in All Inboxes", nullptr, &include))
    actions.push_back({A::SetInAllInboxes{mailbox.id, include}});
  ImGui::Separator();
  if (item(kRebuild, "Rebuild cache for this mailbox"))
    actions.push_back({A::RebuildMailbox{mailbox.id}});
  // The kind is tested first, so the entry isn't even drawn for a primary mailbox.
  if (mailbox.kind != store::MailboxKind::Primary && item(kRemove, "Remove mailbox"))
    actions.push_back({A::AskRemoveMailbox{mailbox.id}});
}

void folder_menu(mod::App& app, FolderPaneActions& actions, const store::Folder& folder,
                 const std::vector<std::string>& favorites) {
  using A = FolderPaneAction;
  namespace icon = theme::icon;
  if (item(icon::kCheck, "Mark All as Read")) actions.push_back({A::MarkAllRead{folder.id}});
  const bool favorite = std::find(favorites.begin(), favorites.end(), folder.id) != favorites.end();
  // Both labels push the same toggle; the favourites list decides only the wording.
  if (item(icon::kStar, favorite ? "Remove from Favorites" : "Show in Favorites"))
    actions.push_back({A::ToggleFavorite{folder.id}});
  if (item(kUpdate, "Update Folder")) actions.push_back({A::SyncFolder{folder.id}});
  ImGui::Separator();
  if (item(kFolderPlus, "New Folder\xe2\x80\xa6"))
    actions.push_back({A::NewFolder{folder.id, folder.mailbox_id}});
  // IsItemHovered speaks of the last item drawn, so this has to stay directly after New Folder.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ctrl+Shift+E");
  if (!folder.well_known) {
    if (item(icon::kPencil, "Rename Folder\xe2\x80\xa6"))
      actions.push_back({A::RenameFolder{folder.id}});
    if (item(icon::kTrash, "Delete Folder")) actions.push_back({A::DeleteFolder{folder.id}});
  }
  ImGui::Separator();
  if (item(icon::kColumns, "Open in new pane"))
    actions.push_back({A::OpenInNewPane{
        folder.name, model::ListSource{model::ListSource::Folder{folder.id}}, folder.mailbox_id}});
  if (item(icon::kCopy, "Copy folder name") && app.host) app.host->set_clipboard(folder.name);
}

std::string mailbox_hover_text(const store::Mailbox& mailbox,
                               const std::map<int64_t, std::string>& providers) {
  std::string kind;
  switch (mailbox.kind) {
    case store::MailboxKind::Primary:
      kind = "Your mailbox";
      break;
    case store::MailboxKind::Shared:
      kind = "Shared mailbox";
      break;
    case store::MailboxKind::Delegate:
      kind = "Delegate mailbox";
      break;
    case store::MailboxKind::Imap: {
      auto it = providers.find(mailbox.id);
      kind = it == providers.end() ? "IMAP account" : it->second;
      break;
    }
  }
  // Zero or less reads "All mail"; 3 reads "Last 3 months".
  const std::string cache = mailbox.cache_months <= 0
                                ? "All mail"
                                : "Last " + std::to_string(mailbox.cache_months) + " months";
  const std::string synced = mailbox.last_sync ? mod::full_date_text(*mailbox.last_sync) : "never";
  std::string text = mailbox.address + "\n" + kind + "\nCache: " + cache + "\nLast sync: " + synced;
  if (mailbox.last_error) text += "\n\xee\x86\x93 " + *mailbox.last_error;  // U+E193
  return text;
}

}  // namespace ui::mail
