#include "ui/mod/settle.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ui/mod/app.hpp"
#include "ui/mod/live_list.hpp"

namespace ui::mod {

namespace {

// Every field a folder's row, menu or count can show; the sync token isn't.
bool same_folder(const store::Folder& a, const store::Folder& b) {
  return a.id == b.id && a.mailbox_id == b.mailbox_id && a.parent_id == b.parent_id &&
         a.name == b.name && a.well_known == b.well_known && a.unread == b.unread &&
         a.total == b.total && a.nest_level == b.nest_level;
}

bool same_mailbox(const store::Mailbox& a, const store::Mailbox& b) {
  return a.id == b.id && a.address == b.address && a.display_name == b.display_name &&
         a.kind == b.kind && a.enabled == b.enabled && a.cache_months == b.cache_months &&
         a.sort_order == b.sort_order && a.last_sync == b.last_sync &&
         a.last_error == b.last_error && a.in_unified == b.in_unified;
}

template <class T, class Same>
bool same_all(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

// What a reload of the mailboxes can change on screen.
struct ShownLists {
  std::vector<store::Mailbox> mailboxes;
  std::map<int64_t, std::vector<store::Folder>> folders;
  std::map<int64_t, std::string> providers;
  std::vector<std::pair<std::string, std::string>> smart_folders, views;
  std::map<std::string, int64_t> smart_folder_counts;
  int64_t pending = 0;

  explicit ShownLists(const App& app)
      : mailboxes(app.mailboxes),
        folders(app.folders),
        providers(app.list.mailbox_providers),
        smart_folder_counts(app.list.smart_folder_counts),
        pending(app.pending_count) {
    for (const auto& f : app.list.smart_folders) smart_folders.emplace_back(f.name, f.query);
    for (const auto& v : app.list.views) views.emplace_back(v.name, v.layout);
  }

  bool operator==(const ShownLists& o) const {
    if (!same_all(mailboxes, o.mailboxes, same_mailbox) || folders.size() != o.folders.size())
      return false;
    for (auto a = folders.begin(), b = o.folders.begin(); a != folders.end(); ++a, ++b)
      if (a->first != b->first || !same_all(a->second, b->second, same_folder)) return false;
    return providers == o.providers && smart_folders == o.smart_folders && views == o.views &&
           smart_folder_counts == o.smart_folder_counts && pending == o.pending;
  }
};

// Whether handling `event` may change what is shown, before it is handled;
// the reloads a change asks for are judged by what they read.
bool may_show(const App& app, const engine::EngineEvent::Variant& event) {
  using E = engine::EngineEvent;
  if (const auto* s = std::get_if<E::Status>(&event)) return s->text != app.status;
  if (const auto* b = std::get_if<E::MailboxBusy>(&event))
    return (app.syncing_mailboxes.count(b->mailbox_id) > 0) != b->busy;
  // Without a loader the list is read again in the next frame.
  if (std::holds_alternative<E::MessagesChanged>(event) ||
      std::holds_alternative<E::FoldersChanged>(event))
    return !app.list_loader;
  return !std::holds_alternative<E::PendingChanged>(event);
}

}  // namespace

bool settle_between_frames(App& app) {
  bool shown = false;
  const int64_t pending = app.pending_count;
  if (app.engine) {
    for (auto ev = app.engine->events.try_recv(); ev.has_value();
         ev = app.engine->events.try_recv()) {
      shown = shown || may_show(app, ev.value->value);
      handle_engine_event(app, std::move(ev.value->value));
    }
  }
  if (app.pending_count != pending) shown = true;
  if (app.folders_dirty) {
    const ShownLists before(app);
    app.folders_dirty = false;
    reload_mailboxes(app);
    if (!(ShownLists(app) == before)) shown = true;
  }
  if (take_live_list_rest(app)) shown = true;
  refresh_stale_list(app);
  return shown || app.list_dirty;
}

}  // namespace ui::mod
