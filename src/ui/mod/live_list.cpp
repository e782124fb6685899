/*
 * Runs the message list of the App's window and copies its results into the App fields that the
 * bars and title read. Model operations go through with_live_list, which needs a store, and the
 * functions that change the list finish by calling refresh_list_counts. With a list loader, a
 * first page or a stale list is completed later: refresh_stale_list asks for the read and
 * take_live_list_rest merges the result into app.list.
 */
#include "ui/mod/live_list.hpp"

#include <algorithm>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/store.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/list_loader.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::mod {

void with_live_list(App& app, const std::function<void(ListModel&, const ListContext&)>& f) {
  if (!app.store) return;
  f(app.list, list_context(app));
}

// Counts cover loaded messages only: with a first page of 200 loaded, neither `items` nor `unread`
// can exceed 200.
void refresh_list_counts(App& app) {
  const ListModel& m = app.list;
  app.list_title = m.list_title;
  app.current_mailbox = m.current_mailbox;
  app.items = m.messages.size();
  app.unread = static_cast<size_t>(std::count_if(m.messages.begin(), m.messages.end(),
                                                 [](const auto& msg) { return !msg.is_read; }));
  app.selected = m.selection.size();
}

void reload_live_mailboxes(App& app) {
  with_live_list(app, [&app](ListModel& m, const ListContext& cx) {
    reload_mailboxes(m, cx);
    app.mailboxes = m.mailboxes;
    app.folders = m.folders;
    app.pending_count = m.pending_count;
  });
  lists_reloaded(app);
}

void reload_live_list(App& app) {
  if (!app.store) return;  // nothing loaded: the App keeps its own defaults
  with_live_list(app, [](ListModel& m, const ListContext& cx) { reload_message_list(m, cx); });
  // refresh_list_counts doesn't copy the scheduled count, so it is taken over separately.
  app.scheduled_count = app.list.scheduled_count;
  refresh_list_counts(app);
}

void open_live_location(App& app, model::ListSource source, std::string title,
                        std::optional<int64_t> mailbox) {
  if (!app.store) return;
  with_live_list(app, [&](ListModel& m, const ListContext& cx) {
    open_location(m, cx, std::move(source), std::move(title), mailbox);
  });
  refresh_list_counts(app);
}

bool take_live_list_rest(App& app) {
  if (!app.list_loader || !(app.list.rest_pending || app.list.refreshing)) return false;
  // Taken before the merge, because the status text compared below was written with the first
  // page's size.
  const size_t first = app.list.messages.size();
  bool taken = false;
  with_live_list(app, [&](ListModel& m, const ListContext& cx) {
    if (auto loaded = app.list_loader->take()) {
      // The load number ties a result to the list that asked for it. A failure while this list
      // still lacks its rest forces a full read here; a failed refresh only settles, leaving the
      // shown messages in place.
      if (loaded->failed && loaded->load == m.load && m.rest_pending) {
        reload_message_list(m, cx);  // the first page alone would stay
        taken = true;
      } else if (loaded->unchanged || loaded->failed) {
        rest_settled(m, loaded->load);
      } else {
        taken = take_rest(m, cx, loaded->load, std::move(loaded->messages), loaded->fingerprint);
      }
    }
    // A list swapped in from another tab asks again for what it still lacks.
    if ((m.rest_pending || m.refreshing) && !app.list_loader->awaits(m.load) && cx.load_rest)
      cx.load_rest(m);
  });
  if (!taken) return false;
  app.scheduled_count = app.list.scheduled_count;
  refresh_list_counts(app);
  // A search's "200+ results in 4 ms" gets its count and the whole time.
  const std::string partial = std::to_string(first) + "+ results";
  // The status is replaced only while it still begins with the partial count, such as "200+
  // results", so a message shown since then survives.
  if (app.status.rfind(partial, 0) == 0 && app.search_began)
    app.status = search_status(
        app.list, std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - *app.search_began)
                      .count());
  return true;
}

void list_changed_elsewhere(App& app) {
  if (app.list_loader)
    app.list_stale = true;
  else
    app.list_dirty = true;
}

void refresh_stale_list(App& app) {
  if (!app.list_stale || !app.store) return;
  const ListModel& m = app.list;
  // The stale flag stays set while a read is awaited, so a later call asks again once that read is
  // done.
  if ((m.refreshing || m.rest_pending) && app.list_loader && app.list_loader->awaits(m.load))
    return;
  app.list_stale = false;
  with_live_list(app, [](ListModel& m, const ListContext& cx) { refresh_in_background(m, cx); });
  // The hook runs before the counts are copied, so what it changes in app.list is counted too.
  if (app.reload_message_list_hook) app.reload_message_list_hook(app);
  app.scheduled_count = app.list.scheduled_count;
  refresh_list_counts(app);
}

void start_live_list(App& app) {
  if (!app.store) return;
  ListModel& m = app.list;
  // These defaults stand when no last folder is stored, when its lookup fails or when the folder
  // is gone.
  m.list_source = model::ListSource{model::ListSource::Unified{"inbox"}};
  m.list_title = "All Inboxes";
  m.current_mailbox.reset();
  // The one flag serves every Mail tab: a parked list takes it when shown.
  m.conversations =
      store::get_setting(*app.store, "conversations") == std::optional<std::string>("1");
  reload_live_mailboxes(app);
  if (auto id = store::get_setting(*app.store, "last_folder")) {
    auto folder = store::get_folder(*app.store, *id);
    if (folder.ok() && folder->has_value()) {
      m.list_source = model::ListSource{model::ListSource::Folder{(*folder)->id}};
      m.list_title = (*folder)->name;
      m.current_mailbox = (*folder)->mailbox_id;
    }
  }
  with_live_list(app, [](ListModel& m, const ListContext& cx) { reload_in_steps(m, cx); });
  app.scheduled_count = app.list.scheduled_count;
  refresh_list_counts(app);
}

void live_body_ready(App& app, const std::string& message_id) {
  ListModel& m = app.list;
  m.fetching_bodies.erase(message_id);
  // The fetch is marked finished for any message, but a body is read only for the one still open;
  // with nothing open the comparison also ends here.
  if (!app.store || m.open_message != message_id) return;
  auto body = store::get_body(*app.store, message_id);
  m.open_body = body.ok() ? *body : std::nullopt;
}

void live_body_failed(App& app, const std::string& message_id, const std::string& error) {
  app.list.fetching_bodies.erase(message_id);
  // The id is stored with the error to tell which message it belongs to; a later failure replaces
  // the pair.
  app.list.body_error = std::make_pair(message_id, error);
}

}  // namespace ui::mod
