#include "ui/mod/settle.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/host.hpp"
#include "ui/mod/list_loader.hpp"
#include "ui/mod/live_list.hpp"

namespace ui::mod {

namespace {

// Every field a folder's row, menu or count can show; the sync token isn't.
bool same_folder(const store::Folder& a, const store::Folder& b) {
  return a.id == b.id && a.mailbox_id == b.mailbox_id && a.parent_id == b.parent_id &&
         a.name == b.name && a.well_known == b.well_known && a.unread == b.unread &&
         a.total == b.total && a.nest_level == b.nest_level;
}

// The time of a mailbox's last sync shows only in its hover text and on the
// Settings window's Mailboxes page: a pass moving it draws while that is open.
bool same_mailbox(const store::Mailbox& a, const store::Mailbox& b, bool sync_time_shown) {
  return a.id == b.id && a.address == b.address && a.display_name == b.display_name &&
         a.kind == b.kind && a.enabled == b.enabled && a.cache_months == b.cache_months &&
         a.sort_order == b.sort_order && (!sync_time_shown || a.last_sync == b.last_sync) &&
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
  bool sync_time_shown = false;

  explicit ShownLists(const App& app)
      : mailboxes(app.mailboxes),
        folders(app.folders),
        providers(app.list.mailbox_providers),
        smart_folder_counts(app.list.smart_folder_counts),
        pending(app.pending_count),
        sync_time_shown(app.settings_open) {
    for (const auto& f : app.list.smart_folders) smart_folders.emplace_back(f.name, f.query);
    for (const auto& v : app.list.views) views.emplace_back(v.name, v.layout);
  }

  bool operator==(const ShownLists& o) const {
    const auto same = [this](const store::Mailbox& a, const store::Mailbox& b) {
      return same_mailbox(a, b, sync_time_shown);
    };
    if (!same_all(mailboxes, o.mailboxes, same) || folders.size() != o.folders.size())
      return false;
    for (auto a = folders.begin(), b = o.folders.begin(); a != folders.end(); ++a, ++b)
      if (a->first != b->first || !same_all(a->second, b->second, same_folder)) return false;
    return providers == o.providers && smart_folders == o.smart_folders && views == o.views &&
           smart_folder_counts == o.smart_folder_counts && pending == o.pending;
  }
};

// Whether handling `event` may change what is shown, before it is handled;
// the reloads a change asks for are judged by what they read, and the status
// line and busy marks by where the whole batch leaves them.
bool may_show(const App& app, const engine::EngineEvent::Variant& event) {
  using E = engine::EngineEvent;
  if (std::holds_alternative<E::Status>(event) || std::holds_alternative<E::MailboxBusy>(event))
    return false;
  // Without a loader the list is read again in the next frame.
  if (std::holds_alternative<E::MessagesChanged>(event) ||
      std::holds_alternative<E::FoldersChanged>(event))
    return !app.list_loader;
  return !std::holds_alternative<E::PendingChanged>(event);
}

bool marks_differ(const App& app) {
  return app.status != app.settled_marks.status || app.syncing_mailboxes != app.settled_marks.busy;
}

// Whether a mailbox is busy with its first pass: it never ended one, or it
// isn't listed yet.
bool first_pass_running(const App& app) {
  for (const int64_t id : app.syncing_mailboxes) {
    const auto it = std::find_if(app.mailboxes.begin(), app.mailboxes.end(),
                                 [id](const store::Mailbox& mb) { return mb.id == id; });
    if (it == app.mailboxes.end() || !it->last_sync) return true;
  }
  return false;
}

std::optional<std::chrono::steady_clock::duration> first_pass_look_in(const App& app) {
  if (!app.store || !first_pass_running(app)) return std::nullopt;
  const auto& next = app.first_pass_watch.next;
  if (!next) return std::chrono::steady_clock::duration::zero();
  return std::max(*next - app.host->now(), std::chrono::steady_clock::duration::zero());
}

// A look of the first pass's, once due: what another connection committed
// since the last one is read, the list on the loader's thread. Answers
// whether the folders or mailboxes shown changed.
bool take_first_pass_look(App& app) {
  FirstPassWatch& watch = app.first_pass_watch;
  const auto due = first_pass_look_in(app);
  if (!due) watch.next.reset();
  if (!due || *due > due->zero()) return false;
  watch.next = app.host->now() + kFirstPassLook;
  const auto version = data_version(*app.store);
  if (!version || version == watch.version) return false;
  watch.version = version;
  const ShownLists before(app);
  reload_mailboxes(app);
  list_changed_elsewhere(app);
  refresh_stale_list(app);
  return !(ShownLists(app) == before);
}

}  // namespace

void refresh_sync_time(App& app, int64_t mailbox_id) {
  if (!app.store) return;
  auto read = store::get_mailbox(*app.store, mailbox_id);
  if (!read.ok() || !read->has_value()) return;
  for (auto* list : {&app.mailboxes, &app.list.mailboxes})
    for (auto& m : *list)
      if (m.id == mailbox_id) {
        m.last_sync = (*read)->last_sync;
        m.last_error = (*read)->last_error;
      }
}

void note_marks_drawn(App& app) {
  app.settled_marks.status = app.status;
  app.settled_marks.busy = app.syncing_mailboxes;
  app.settled_marks.recheck_at.reset();
}

std::optional<std::chrono::steady_clock::duration> marks_recheck_in(const App& app) {
  if (!app.settled_marks.recheck_at) return std::nullopt;
  return std::max(*app.settled_marks.recheck_at - app.host->now(),
                  std::chrono::steady_clock::duration::zero());
}

bool take_marks_recheck(App& app) {
  auto& at = app.settled_marks.recheck_at;
  if (!at || app.host->now() < *at) return false;
  at.reset();
  return marks_differ(app);
}

std::optional<std::chrono::steady_clock::duration> between_frames_due_in(const App& app) {
  auto due = marks_recheck_in(app);
  if (auto look = first_pass_look_in(app); look && (!due || *look < *due)) due = look;
  if (auto pane = agenda_ui::upcoming_refresh_in(app); pane && (!due || *pane < *due)) due = pane;
  return due;
}

bool take_due_between_frames(App& app) {
  bool shown = take_marks_recheck(app);
  if (take_first_pass_look(app)) shown = true;
  if (auto pane = agenda_ui::upcoming_refresh_in(app); pane && *pane <= pane->zero())
    shown = agenda_ui::settle_upcoming(app) || shown;
  return shown;
}

bool settle_between_frames(App& app) {
  bool shown = false;
  const int64_t pending = app.pending_count;
  const ShownLists before(app);
  if (app.engine) {
    for (auto ev = app.engine->events.try_recv(); ev.has_value();
         ev = app.engine->events.try_recv()) {
      shown = shown || may_show(app, ev.value->value);
      handle_engine_event(app, std::move(ev.value->value));
    }
  }
  if (app.pending_count != pending) shown = true;
  if (app.folders_dirty) {
    app.folders_dirty = false;
    reload_mailboxes(app);
  }
  if (!(ShownLists(app) == before)) shown = true;
  if (!shown && marks_differ(app) && !app.settled_marks.recheck_at)
    app.settled_marks.recheck_at = app.host->now() + kMarksSettle;
  if (take_live_list_rest(app)) shown = true;
  refresh_stale_list(app);
  // The Upcoming worker's answers, and a scan the news asked for.
  if (agenda_ui::settle_upcoming(app)) shown = true;
  return shown || app.list_dirty;
}

}  // namespace ui::mod
