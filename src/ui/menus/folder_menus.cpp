#include "ui/menus/folder_menus.hpp"

#include <imgui.h>

#include <utility>

#include "store/mailboxes.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/theme/icons.hpp"

namespace ui::mail {

namespace {

constexpr const char* kFolderPlus = "\xee\x83\x99";  // U+E0D9 folder-plus
constexpr const char* kSyncNow = "\xee\x85\x85";     // U+E145
constexpr const char* kUpdate = "\xee\x85\x88";      // U+E148
constexpr const char* kRebuild = "\xee\x82\xad";     // U+E0AD
constexpr const char* kRemove = "\xee\x86\xb2";      // U+E1B2

std::string label(const char* glyph, const char* text) { return std::string(glyph) + "  " + text; }

bool item(const char* glyph, const char* text) {
  return ImGui::MenuItem(label(glyph, text).c_str());
}

void send_sync(mod::App& app, engine::SyncCommand::Variant command) {
  if (app.engine) (void)app.engine->sync.send(engine::SyncCommand{std::move(command)});
}

const store::Folder* loaded_folder(const mod::App& app, const std::string& id) {
  for (const auto& [mailbox, folders] : app.folders)
    for (const auto& f : folders)
      if (f.id == id) return &f;
  return nullptr;
}

// Changes one stored field of a mailbox's row.
template <class Edit>
bool edit_mailbox(mod::App& app, int64_t mailbox_id, Edit edit) {
  if (!app.store) return false;
  auto mailbox = store::get_mailbox(*app.store, mailbox_id);
  if (!mailbox.ok() || !*mailbox) return false;
  store::Mailbox changed = **mailbox;
  edit(changed);
  return store::update_mailbox_settings(*app.store, changed).ok();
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
  for (const auto& [text, value] : kPresets)
    if (ImGui::Selectable(text, months >= 0 && static_cast<uint32_t>(months) == value))
      actions.push_back({FolderPaneAction::SetCacheMonths{mailbox_id, value}});
}

void mailbox_menu(FolderPaneActions& actions, const store::Mailbox& mailbox) {
  using A = FolderPaneAction;
  if (item(kFolderPlus, "New folder\xe2\x80\xa6"))
    actions.push_back({A::NewFolder{mailbox.id, std::nullopt}});
  if (item(kSyncNow, "Sync now")) actions.push_back({A::SyncMailbox{mailbox.id}});
  if (ImGui::BeginMenu("Keep mail offline")) {
    keep_mail_menu(actions, mailbox.id, mailbox.cache_months);
    ImGui::EndMenu();
  }
  bool include = mailbox.in_unified;
  if (ImGui::MenuItem("Include in All Inboxes", nullptr, &include))
    actions.push_back({A::IncludeInAllInboxes{mailbox.id, include}});
  ImGui::Separator();
  if (item(kRebuild, "Rebuild cache for this mailbox"))
    actions.push_back({A::RebuildCache{mailbox.id}});
  if (mailbox.kind != store::MailboxKind::Primary && item(kRemove, "Remove mailbox"))
    actions.push_back({A::RemoveMailbox{mailbox.id}});
}

void folder_menu(mod::App& app, FolderPaneActions& actions, const store::Folder& folder,
                 const std::vector<std::string>& favorites) {
  using A = FolderPaneAction;
  namespace icon = theme::icon;
  if (item(icon::kCheck, "Mark All as Read")) actions.push_back({A::MarkAllRead{folder.id}});
  const bool favorite = std::find(favorites.begin(), favorites.end(), folder.id) != favorites.end();
  if (item(icon::kStar, favorite ? "Remove from Favorites" : "Show in Favorites"))
    actions.push_back({A::ToggleFavorite{folder.id}});
  if (item(kUpdate, "Update Folder"))
    actions.push_back({A::UpdateFolder{folder.id, folder.mailbox_id}});
  ImGui::Separator();
  if (item(kFolderPlus, "New Folder\xe2\x80\xa6"))
    actions.push_back({A::NewFolder{folder.mailbox_id, folder.id}});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ctrl+Shift+E");
  if (!folder.well_known) {
    if (item(icon::kPencil, "Rename Folder\xe2\x80\xa6"))
      actions.push_back({A::RenameFolder{folder.id}});
    if (item(icon::kTrash, "Delete Folder")) actions.push_back({A::DeleteFolder{folder.id}});
  }
  ImGui::Separator();
  if (item(icon::kColumns, "Open in new pane"))
    actions.push_back({A::OpenInNewPane{folder.id, folder.name, folder.mailbox_id}});
  if (item(icon::kCopy, "Copy folder name") && app.host) app.host->set_clipboard(folder.name);
}

void apply_folder_pane_actions(mod::App& app, FolderPaneActions& actions) {
  using A = FolderPaneAction;
  FolderPaneActions taken;
  taken.swap(actions);
  for (auto& action : taken) {
    std::visit(
        [&](auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, A::MarkAllRead>) {
            mod::mark_folder_read(app, a.folder_id);
          } else if constexpr (std::is_same_v<T, A::ToggleFavorite>) {
            mod::toggle_favorite_folder(app, a.folder_id);
          } else if constexpr (std::is_same_v<T, A::UpdateFolder>) {
            send_sync(app, engine::SyncCommand::SyncFolder{a.folder_id});
          } else if constexpr (std::is_same_v<T, A::SyncMailbox>) {
            send_sync(app, engine::SyncCommand::SyncMailbox{a.mailbox_id});
          } else if constexpr (std::is_same_v<T, A::RebuildCache>) {
            send_sync(app, engine::SyncCommand::RebuildMailbox{a.mailbox_id});
          } else if constexpr (std::is_same_v<T, A::RemoveMailbox>) {
            app.menus.remove_mailbox = a.mailbox_id;
          } else if constexpr (std::is_same_v<T, A::SetCacheMonths>) {
            edit_mailbox(app, a.mailbox_id, [&](store::Mailbox& m) {
              m.cache_months = static_cast<int32_t>(a.months);
            });
            send_sync(app, engine::SyncCommand::SyncMailbox{a.mailbox_id});
            mod::reload_mailboxes(app);
          } else if constexpr (std::is_same_v<T, A::IncludeInAllInboxes>) {
            edit_mailbox(app, a.mailbox_id, [&](store::Mailbox& m) { m.in_unified = a.include; });
            mod::reload_mailboxes(app);
            mod::reload_live_list(app);
          } else if constexpr (std::is_same_v<T, A::OpenInNewPane>) {
            app.panes.pane_events.push_back(mod::pane_event::OpenInNewPane{
                model::ListSource{model::ListSource::Folder{a.folder_id}}, a.title, a.mailbox_id});
          } else if constexpr (std::is_same_v<T, A::NewFolder>) {
            const mod::FolderTarget target =
                a.parent_id ? mod::FolderTarget{mod::FolderTarget::Kind::Subfolder, *a.parent_id}
                            : mod::FolderTarget{mod::FolderTarget::Kind::TopLevel, {}};
            app.actions.new_folder = mod::NewFolderDialog{"", target, a.mailbox_id, {}, false};
          } else if constexpr (std::is_same_v<T, A::RenameFolder>) {
            if (const store::Folder* f = loaded_folder(app, a.folder_id))
              app.actions.new_folder = mod::NewFolderDialog{
                  f->name, {mod::FolderTarget::Kind::Rename, f->id}, f->mailbox_id, {}, false};
          } else if constexpr (std::is_same_v<T, A::DeleteFolder>) {
            mod::delete_folder(app, a.folder_id);
          }
        },
        action.value);
  }
}

}  // namespace ui::mail
