// Folder actions: what the New Folder and Delete folder dialogs start with,
// favourites, and Mark All as Read.
#include <algorithm>

#include "nlohmann/json.hpp"
#include "store/lists.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"

namespace ui::mod {

namespace {

constexpr int64_t kMarkReadLimit = 100000;

}  // namespace

// When the list shows a folder, the dialog starts with that folder as parent and with its mailbox;
// if the folder can't be found, no dialog opens. For other lists the target keeps its default and
// acting_mailbox picks the mailbox.
void open_new_folder_dialog(App& app) {
  FolderTarget target;
  int64_t mailbox = 0;
  const ListModel* list = app.actions.list;
  if (list && std::holds_alternative<model::ListSource::Folder>(list->list_source.value)) {
    const auto& id = std::get<model::ListSource::Folder>(list->list_source.value).id;
    const store::Folder* folder = find_any_folder(app, id);
    if (!folder) return;
    target = {FolderTarget::Kind::Subfolder, folder->id};
    mailbox = folder->mailbox_id;
  } else {
    if (app.mailboxes.empty()) return;
    mailbox = acting_mailbox(app);
  }
  app.actions.new_folder = NewFolderDialog{"", target, mailbox, std::nullopt, false};
}

void delete_folder(App& app, const std::string& folder_id) {
  const store::Folder* folder = find_any_folder(app, folder_id);
  if (!folder) return;
  if (folder->well_known) {
    push_error_toast(app, "Outlook's built-in folders can't be deleted.");
    return;
  }
  // Nothing is deleted here. The request takes the id, name and total out of the record, so it
  // doesn't hold on to the folder pointer.
  app.actions.delete_folder = DeleteFolderRequest{folder->id, folder->name, folder->total};
}

void toggle_favorite_folder(App& app, const std::string& folder_id) {
  auto& favorites = app.actions.favorites;
  if (auto it = std::find(favorites.begin(), favorites.end(), folder_id); it != favorites.end())
    favorites.erase(it);
  else
    favorites.push_back(folder_id);
  // The whole list is saved after each toggle, in order: with a and b stored, toggling a leaves
  // ["b"], and toggling it again gives ["b","a"].
  save_setting(app, "favorites", nlohmann::json(favorites).dump());
}

void mark_folder_read(App& app, const std::string& folder_id) {
  if (!app.store) return;
  std::vector<std::string> ids;
  if (auto listed =
          store::list_messages(*app.store, model::ListSource{model::ListSource::Folder{folder_id}},
                               true, kMarkReadLimit);
      listed.ok()) {
    ids.reserve(listed->size());
    for (auto& m : *listed) ids.push_back(std::move(m.id));
  }
  const store::Folder* folder = find_any_folder(app, folder_id);
  if (!folder || ids.empty()) return;
  // The count is taken before the ids are moved into the change, since a moved-from vector can't
  // be relied on for its size. All ids travel in one change, so 250 messages are queued together
  // and the toast says 250.
  const size_t n = ids.size();
  (void)queue_op(app, folder->mailbox_id, model::Op{model::Op::MarkRead{std::move(ids), true}});
  push_toast(app, "Marked " + std::to_string(n) + " item(s) as read");
}

}  // namespace ui::mod
