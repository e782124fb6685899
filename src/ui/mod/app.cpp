/*
 * Builds the App, turns engine events into changes to it, and does each frame's work before
 * drawing. create_app opens the cache and engine first, because the settings, lists and panes it
 * fills in afterwards are read from them. handle_engine_event often just sets a dirty flag;
 * frame_logic drains the waiting events and then acts on the flags, so a burst of events costs one
 * reload. Toasts are stamped with the host's clock and dropped by the same clock in frame_logic.
 * close_app must flush the pending sends before it stops the workers.
 */
#include "ui/mod/app.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/seams.hpp"

#include "ui/mod/lists.hpp"
#include "ui/mod/live_list.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "service/notify.hpp"
#include "service/service.hpp"
#include "startup/backends.hpp"
#include "startup/engine_start.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "sync/families.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/list_loader.hpp"
#include "ui/mod/remind.hpp"
#include "ui/ribbon/config.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A finite decimal number, the whole text; nothing otherwise.
std::optional<float> parse_finite(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  // strtof sets errno on a range error but doesn't clear it on success, so a value left by an
  // earlier call would look like a failure here.
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text->c_str(), &end);
  // The end test refuses trailing text such as "1.5x", ERANGE refuses "1e99", and isfinite refuses
  // "inf" and "nan", which strtof itself accepts.
  if (end != text->c_str() + text->size() || errno == ERANGE || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Answers 0 both when the variable is unset and when its text names no tab; create_app then leaves
// the App's tab as it is.
int ribbon_tab_from_env() {
  const char* v = std::getenv("TAMSIVANE_RIBBON_TAB");
  return v ? ribbon_tab_from_text(v) : 0;
}

int64_t file_size_or_zero(const fs::path& p) {
  // With an error code, a file that doesn't exist gives 0 instead of throwing. That is an ordinary
  // case for the "-wal" file, which comes and goes.
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

void measure_cache(App& app) {
  if (app.cache_path.empty()) return;
  // The write-ahead log counts too, since it can hold much of the data not yet moved into the main
  // file.
  app.cache_size = file_size_or_zero(app.cache_path) + file_size_or_zero(app.cache_path + "-wal");
}

// The pointer leads into app.folders, so it must not be kept across a reload of the folders. It is
// null when the mailbox has no folders listed or none is marked as the inbox.
const store::Folder* inbox_of(const App& app, int64_t mailbox) {
  auto it = app.folders.find(mailbox);
  if (it == app.folders.end()) return nullptr;
  for (const auto& f : it->second)
    if (f.well_known && *f.well_known == "inbox") return &f;
  return nullptr;
}

// Splits the handle into what the window uses: the ways to wake the workers, the stream of events,
// and a stop function.
EngineLink link_engine(engine::EngineHandle handle) {
  EngineLink link{handle.sync, handle.fast, std::move(handle.events), {}, std::nullopt};
  // Only a Microsoft 365 client has a settings-sync worker.
  if (handle.graph) link.settings_sync = handle.wake_settings;
  link.autolabel = handle.wake_autolabel;
  // Must stay last: it moves the handle into the closure, so everything else has to be taken from
  // it before. The handle then lives as long as the link's stop function.
  link.stop = [h = std::move(handle)] { engine::stop_workers(h); };
  return link;
}

// New mail and reminders also go to the desktop while notifications are on.
void notify(const App& app, const engine::EngineEvent::Variant& event) {
  if (!app.prefs.notifications) return;
  if (auto n = service::notification_for(event)) service::notify_desktop(n->title, n->body);
}

}  // namespace

// The values come through a function rather than a store, so the rules for missing and odd texts
// don't depend on where settings are kept. A theme other than "dark" or "light" leaves the
// default.
Preferences read_preferences(
    const std::function<std::optional<std::string>(const std::string&)>& get) {
  Preferences p;
  const auto theme = get("theme");
  if (theme && *theme == "dark") p.theme = ThemeChoice::Dark;
  if (theme && *theme == "light") p.theme = ThemeChoice::Light;
  // A zoom the toolkit can't draw at (0, NaN, huge) would leave the window
  // without fonts; only a sane factor is taken.
  if (auto z = parse_finite(get("zoom")); z && *z >= 0.25f && *z <= 4.0f) p.zoom = *z;
  // A missing or unreadable delay is one second. Zero marks an opened message read at the first
  // frame that checks it.
  p.mark_read_secs = parse_finite(get("mark_read_secs")).value_or(1.0f);
  const auto n = get("notifications");
  // On unless the stored text is exactly "0", so a missing setting means on.
  p.notifications = !(n && *n == "0");
  return p;
}

// The first match wins: an error keeps its triangle whatever it says, and an action comes before
// the wording. The rest goes by the English text, such as "Reminder: " or "3 reminders are back in
// your inbox" from handle_engine_event, so rewording a toast can change its icon.
unsigned toast_icon(const Toast& t) {
  const std::string& s = t.text;
  if (t.kind == ToastKind::Error) return 0xE193;                                           // alert-triangle
  if (t.action) return 0xE4F2;                                                             // send-horizonal
  if (s.rfind("Reminder", 0) == 0 || s.find("reminders") != std::string::npos) return 0xE03A;  // alarm-clock
  if (s.size() > 8 && s.rfind("Scheduled", 0) == 0) return 0xE087;                        // clock-4
  if (s.size() < 6) return 0xE06C;                                                         // check
  if (s.rfind("Copied", 0) == 0) return 0xE219;                                            // clipboard-check
  return 0xE06C;
}

// One leading plus sign is allowed and leading zeros don't matter: "+3" and "03" give 3, while
// "5", "3a" and an empty text give 0.
int ribbon_tab_from_text(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  unsigned n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Leaving as soon as n passes 255 keeps a long run of digits from overflowing: n is at most
    // 255 before the next step, so at most 2,559 after it.
    if (n > 255) return 0;
  }
  return n >= 1 && n <= 4 ? static_cast<int>(n) : 0;
}

void open_search_at_start(App& app, const std::string& query) {
  if (!app.store) return;
  // run_search is given just the App, so the text and the scope have to be in place before it.
  app.list.search_text = query;
  app.mail_views.search_scope = SearchScope::AllMailboxes;
  run_search(app);
  // A conversation's row stands for its newest message.
  const auto ids = list_row_ids(app.list.rows, app.list.messages);
  // A search that finds nothing stays on show with no message opened.
  if (ids.empty()) return;
  with_live_list(
      app, [&](ListModel& m, const ListContext& cx) { select_message(m, cx, ids.front(), true); });
  refresh_list_counts(app);
}

// A file that can't be read or parsed leaves the App untouched, since nothing is stored until both
// have worked. The sample is then shown twice over: as the one entry of a made-up list of shares,
// and as the selected share itself.
void show_team_demo(App& app, const std::filesystem::path& file) {
  auto text = util::read_regular_file(file);
  if (!text.ok()) return;
  auto doc = util::json::parse(*text);
  if (!doc.ok()) return;
  const util::json::Value* id = doc->find("id");
  // Copied out now, because id points into doc, which is moved away further down. A missing id, or
  // one that isn't a string, gives "qa".
  const std::string share = id && id->kind == util::json::Kind::String ? id->text : "qa";
  util::json::Value team;
  team.kind = util::json::Kind::String;
  team.text = "team.example";
  util::json::Value shares;
  shares.kind = util::json::Kind::Array;
  // A copy, since the share's own slot takes the document itself below.
  shares.items.push_back(*doc);
  util::json::Value listed;
  listed.kind = util::json::Kind::Object;
  listed.members.emplace_back("team", std::move(team));
  listed.members.emplace_back("shares", std::move(shares));
  team_ui::TeamPanels& t = app.team;
  t.share_list = team_ui::TeamSlot::loaded(std::move(listed));
  // The window lists the shares again a minute after this, so the sample
  // stays that long.
  t.last_list_refresh = app.host ? app.host->now() : Clock::now();
  t.shares[share] = team_ui::TeamSlot::loaded(std::move(doc).value());
  t.selected_share = share;
  t.conversations_open = true;
}

// The App is built on the heap and must stay where it is: the actions and the reading pane keep
// pointers to its list. A failed engine start returns its error, and the half-built App goes with
// it.
util::Result<std::unique_ptr<App>> create_app(const StartOptions& options, Host& host) {
  auto app = std::make_unique<App>();
  app->host = &host;
  app->data_dir = options.data_dir;
  app->actions.calendar = calendar::new_calendar_view(host.wall_now());
  app->repaint = options.repaint;
  remind_ui::start_remind(*app);
  if (options.offline) app->offline = options.offline;
  // Without a quiet wake the workers use the full repaint. app->quiet_wake keeps what was given,
  // even if empty, so code that reads it has to make the same choice again.
  const engine::Repaint quiet = options.quiet_wake ? options.quiet_wake : options.repaint;
  app->quiet_wake = options.quiet_wake;
  EngineStart start;
  start.repaint = quiet;
  // The engine gets the App's own flag, so the window and the workers agree on whether the program
  // is offline.
  start.offline = app->offline;
  start.start_workers = options.start_engine;
  TV_ASSIGN(auto started, ui::mod::start_engine(options.data_dir, start));
  app->config = std::move(started.config);
  app->cache_path = started.cache_path;
  app->store.emplace(std::move(started.store));
  app->backend_kind = started.backends.backend ? started.backends.backend->kind_name() : "";
  app->graph = started.backends.graph;
  // Without a handle, app->engine stays empty, which is why its users test it first.
  if (started.handle) app->engine.emplace(link_engine(std::move(*started.handle)));
  // Keeps copies of the start options and backends, since it may run long after create_app has
  // returned. A failed start returns before a.engine is touched, so the former link stays in
  // place.
  app->actions.restart_workers = [start, backends = started.backends](App& a) -> util::Status {
    TV_ASSIGN(auto handle, start_workers_again(a.data_dir, a.cache_path, backends, start));
    a.engine.emplace(link_engine(std::move(handle)));
    return {};
  };
  app->pictures = images::start_pictures(options.data_dir, options.repaint);
  app->logo_cache =
      brand::start_logo_workers(app->cache_path, started.backends.backend, options.repaint);
  app->clear_brand_logos_hook = [](App& a) {
    if (a.logo_cache) a.logo_cache->clear();
  };
  // A reference into the App's store, which was filled above; the preferences, agenda and ribbon
  // are read through it.
  const store::Store& s = *app->store;
  app->prefs =
      read_preferences([&s](const std::string& key) { return store::get_setting(s, key); });
  app->agenda = agenda_ui::load_agenda_state(s);
  app->ribbon = ribbon::load_ribbon_config(s);
  if (const int tab = ribbon_tab_from_env(); tab > 0) app->ribbon_tab = tab;
  // One live list: the actions and the reading pane read the App's own.
  app->actions.list = &app->list;
  app->reading.list = &app->list;
  // The loader is optional: if it can't start, list_loader stays empty and the start goes on.
  if (options.list_in_steps)
    if (auto loader = ListLoader::start(app->cache_path, quiet); loader.ok())
      app->list_loader = std::move(loader).value();
  start_live_list(*app);  // also counts the pending changes
  if (options.repaint) init_updates(app->updates, options.repaint);
  start_actions(*app);
  install_panes(*app);
  install_seams(*app);
  start_mail_views(*app);
  measure_cache(*app);
  // Each switch acts when the window starts, not again when a new
  // connection rebuilds the App.
  static std::atomic<bool> switches_read{false};
  // exchange answers the former value, so the first call in the process gets true here and every
  // later one false.
  const bool starting = !switches_read.exchange(true);
  if (starting) {
    if (const char* query = std::getenv("TAMSIVANE_OPEN"); query && util::is_valid_utf8(query))
      open_search_at_start(*app, query);
    if (const char* kind = std::getenv("TAMSIVANE_ADD_ACCOUNT"); kind && *kind)
      app->add_account_form = accounts_ui::new_account_form(kind);
    if (const char* file = std::getenv("TAMSIVANE_TEAM_DEMO");
        file && *file && util::is_valid_utf8(file))
      show_team_demo(*app, file);
    if (const char* kind = std::getenv("TAMSIVANE_SETUP"))
      app->assist.setup_on_open = ai_engines::parse_engine(kind);
  }
  app->customize_ribbon_hook = [](App& a) {
    a.ribbon_customize = ribbon::customize_state_for(a.ribbon_tab, a.panes.current_view);
  };
  // Being set is enough, whatever the value. The hook is assigned just above, so it can be called
  // here.
  if (starting && std::getenv("TAMSIVANE_RIBBON_EDIT")) app->customize_ribbon_hook(*app);
  app->cache_size_at = host.now() + std::chrono::seconds(60);
  const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - options.started).count();
  app->startup_ms = static_cast<uint64_t>(ms);
  app->status = "Ready \xe2\x80\x93 opened cache in " + std::to_string(ms) + " ms";
  return app;
}

void reload_mailboxes(App& app) { reload_live_mailboxes(app); }

// A mailbox without a known inbox adds nothing, so before the folders are read the sum is 0 and
// the title shows no count.
int64_t inbox_unread_sum(const App& app) {
  int64_t sum = 0;
  for (const auto& m : app.mailboxes)
    if (const auto* f = inbox_of(app, m.id)) sum += f->unread;
  return sum;
}

std::string account_kinds_text(const App& app) {
  return account_kinds_text(app.list, settings::is_m365(app.config), app.backend_kind);
}

// With the Calendar up and no mailbox the title is "Calendar - Tamsivane". A mailbox puts its
// address in the middle, and three unread messages add " (3)" at the end.
std::string window_title_text(const App& app) {
  std::string view;
  switch (app.active_kind) {
    case SurfaceKind::Mail:
      view = app.list_title;
      break;
    case SurfaceKind::Calendar:
      view = "Calendar";
      break;
    case SurfaceKind::People:
      view = "People";
      break;
    case SurfaceKind::Tasks:
      view = "To-Do List";
      break;
  }
  const store::Mailbox* shown = nullptr;
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) {
      shown = &m;
      break;
    }
  // Without a primary mailbox the first one listed lends its address.
  if (shown == nullptr && !app.mailboxes.empty()) shown = &app.mailboxes.front();
  std::string title = view;
  if (shown) title += " - " + shown->address;
  title += " - Tamsivane";
  if (const int64_t n = inbox_unread_sum(app); n >= 1) title += " (" + std::to_string(n) + ")";
  return title;
}

void lists_reloaded(App& app) {
  // Static rather than a member, so an App rebuilt for a new connection goes on counting and can't
  // repeat a generation that its predecessor used.
  static uint64_t generations = 0;  // the interface thread's alone
  app.lists_generation = ++generations;
}

// No flag at all counts as online.
bool working_offline(const App& app) { return app.offline && app.offline->load(); }

void push_toast(App& app, const std::string& text) {
  Toast t;
  t.text = text;
  // Has to be the host's clock, because frame_logic compares it with the host's time to decide
  // when the toast goes.
  t.created = app.host->now();
  app.toasts.push_back(std::move(t));
  // Toasts may be pushed between frames; without a request the text could wait for the next input
  // to appear.
  app.host->request_repaint();
}

void push_error_toast(App& app, const std::string& text) {
  push_toast(app, text);
  // Relies on push_toast adding at the end, so that back() is the toast just made.
  app.toasts.back().kind = ToastKind::Error;
}

void drop_expired_toasts(App& app, Clock::time_point now) {
  app.toasts = expire_toasts(app.toasts, now);
}

namespace {

// A mailto unsubscribe queued a message, so the pending count moves.
void unsubscribed(App& app, const engine::UnsubscribeOutcome& outcome) {
  using K = engine::UnsubscribeOutcome::Kind;
  switch (outcome.kind) {
    case K::Accepted:
      push_toast(app, "Unsubscribed. " + outcome.text + " accepted the request.");
      break;
    case K::RequestSent:
      push_toast(app, "Unsubscribe request sent to " + outcome.text);
      break;
    case K::WebPage:
      if (app.host) (void)app.host->open_address(outcome.text);
      push_toast(app, "This list only offers a web page: opened it in your browser to finish");
      break;
    case K::Failed:
      push_error_toast(app, "Couldn't unsubscribe: " + outcome.text);
      break;
  }
  if (app.store) app.pending_count = store::count_pending_ops(*app.store);
}

// A mailbox's listing replaces its entry whole, in the listed order.
void take_server_rules(App& app, const engine::EngineEvent::ServerRules& listed) {
  if (listed.error) {
    // An entry holds either rules or an error text, so a failed listing takes the place of the
    // rules shown before.
    app.rules.server_rules[listed.mailbox_id] = *listed.error;
    return;
  }
  std::vector<server_rules::ServerRule> rules;
  rules.reserve(listed.rules.size());
  for (const auto& raw : listed.rules) rules.push_back(server_rules::parse_server_rule_text(raw));
  app.rules.server_rules[listed.mailbox_id] = std::move(rules);
}

// A search or a saved query may match what a newly stored body says; the
// other lists show only what the rows hold.
bool lists_matches_of_text(const model::ListSource& source) {
  return std::holds_alternative<model::ListSource::Search>(source.value) ||
         std::holds_alternative<model::ListSource::Query>(source.value);
}

}  // namespace

void handle_engine_event(App& app, engine::EngineEvent::Variant event) {
  using E = engine::EngineEvent;
  // Both get the event before the branches below, since a branch may move data out of it, as the
  // one for a loaded attachment does.
  reading::note_engine_event(app.reading, event);
  agenda_ui::note_engine_event(app.agenda, event);
  std::visit(
      [&app](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::Status>) {
          app.status = e.text;
        } else if constexpr (std::is_same_v<T, E::MailboxBusy>) {
          if (e.busy)
            app.syncing_mailboxes.insert(e.mailbox_id);
          else
            app.syncing_mailboxes.erase(e.mailbox_id);
          // The time of the last sync is read again when a mailbox stops being busy, not when it
          // starts.
          if (!e.busy) refresh_sync_time(app, e.mailbox_id);
        } else if constexpr (std::is_same_v<T, E::FoldersChanged>) {
          app.folders_dirty = true;
          list_changed_elsewhere(app);
        } else if constexpr (std::is_same_v<T, E::MessagesChanged>) {
          if (!e.bodies_only || lists_matches_of_text(app.list.list_source))
            list_changed_elsewhere(app);
          app.actions.tasks_dirty = true;  // the To Do view lists flagged mail
          // The unread counts of the title and the rail come with the
          // folders, which the list's reload doesn't read.
          app.folders_dirty = true;
        } else if constexpr (std::is_same_v<T, E::EventsChanged>) {
          app.actions.calendar_dirty = true;
        } else if constexpr (std::is_same_v<T, E::TasksChanged>) {
          app.actions.tasks_dirty = true;
        } else if constexpr (std::is_same_v<T, E::ContactsChanged>) {
          app.actions.people_dirty = true;
        } else if constexpr (std::is_same_v<T, E::BodyReady>) {
          live_body_ready(app, e.message_id);
        } else if constexpr (std::is_same_v<T, E::BodyFailed>) {
          live_body_failed(app, e.message_id, e.error);
        } else if constexpr (std::is_same_v<T, E::PendingChanged>) {
          if (app.store) app.pending_count = store::count_pending_ops(*app.store);
          app.remind.outbox_stale = true;
        } else if constexpr (std::is_same_v<T, E::OpFailed> || std::is_same_v<T, E::Error>) {
          push_error_toast(app, e.text);
        } else if constexpr (std::is_same_v<T, E::Notice>) {
          if (e.error)
            push_error_toast(app, e.text);
          else
            push_toast(app, e.text);
        } else if constexpr (std::is_same_v<T, E::NewMessages>) {
          push_toast(app, e.count == 1 ? "New mail in " + e.mailbox + ": " + e.subject
                                       : std::to_string(e.count) + " new messages in " + e.mailbox);
          // Here e is the bare event, while notify takes the variant, so a copy is wrapped up
          // again.
          notify(app, E::Variant(e));
        } else if constexpr (std::is_same_v<T, E::RemindersDue>) {
          push_toast(app, e.count == 1 ? "Reminder: " + e.subject
                                       : std::to_string(e.count) + " reminders are back in your inbox");
          app.list_dirty = true;
          notify(app, E::Variant(e));
        } else if constexpr (std::is_same_v<T, E::TagsChanged>) {
          // The category pass changed the tag list (names, colours), not the
          // messages: their counts stand, and the list is read again where
          // it reads long lists, off this thread.
          tags_reload(app, TagCounts::Keep);
          list_changed_elsewhere(app);
          if (app.actions.mark_panes_stale) app.actions.mark_panes_stale(app);
        } else if constexpr (std::is_same_v<T, E::SettingsSynced>) {
          // Another computer's lists replaced ours: say which, then read
          // them again (smart folders and views come with the folder list).
          std::string labels;
          // The separator goes before every label but the first: labels A and B give "A, B".
          for (const auto& family : e.families)
            labels += (labels.empty() ? "" : ", ") + settings_sync::family_label(family);
          push_toast(app, "Updated from your other computer: " + labels);
          tags_reload(app);
          app.folders_dirty = true;
          app.list_dirty = true;
          if (app.actions.list) app.actions.list->folders_dirty = true;
        } else if constexpr (std::is_same_v<T, E::MailboxAdded>) {
          app.folders_dirty = true;
          app.menus.shared_mailbox = closed_shared_mailbox_form();
          push_toast(app, "Mailbox added \xe2\x80\x93 syncing now");
        } else if constexpr (std::is_same_v<T, E::MailboxAddFailed>) {
          // A closed form has no one to tell.
          if (auto& form = app.menus.shared_mailbox; form.open()) {
            // The form stays open with the error in it, and clearing adding ends its wait so that
            // it can be used again.
            form.adding = false;
            form.error = e.error;
          }
        } else if constexpr (std::is_same_v<T, E::SignInBrowserOpened>) {
          // A late report never replaces a code or an approval view.
          auto& progress = app.actions.sign_in_progress;
          if (!progress || std::holds_alternative<SignInProgress::Starting>(progress->form))
            progress = SignInProgress{SignInProgress::Browser{e.url}};
        } else if constexpr (std::is_same_v<T, E::DeviceCode>) {
          // Replaces whatever was on show, unlike the browser report above, because the user can't
          // go on without the code.
          app.actions.sign_in_progress =
              SignInProgress{SignInProgress::Code{e.user_code, e.verification_uri}};
          // The code is on the clipboard before the page opens, ready to be pasted there.
          app.host->set_clipboard(e.user_code);
          (void)app.host->open_address(e.verification_uri);
        } else if constexpr (std::is_same_v<T, E::AdminConsentNeeded>) {
          app.actions.sign_in_progress =
              SignInProgress{SignInProgress::AdminApproval{e.consent_url, e.error}};
        } else if constexpr (std::is_same_v<T, E::SignedIn>) {
          app.actions.sign_in_progress.reset();
          app.settings_open = false;
          push_toast(app, "Signed in to Microsoft 365");
          app.folders_dirty = true;
          if (app.engine)
            app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncAll{}});
          // The user may be in the browser at this point, so the window asks to come forward.
          app.host->raise();
        } else if constexpr (std::is_same_v<T, E::SignInFailed>) {
          app.actions.sign_in_progress.reset();
          // Kept as well as shown, since the toast expires.
          app.actions.sign_in_error = e.error;
          push_error_toast(app, "Sign-in failed: " + e.error);
        } else if constexpr (std::is_same_v<T, E::ServerRules>) {
          take_server_rules(app, e);
        } else if constexpr (std::is_same_v<T, E::ServerRuleFailed>) {
          app.rules.server_rule_status = e.error;
          push_error_toast(app, e.error);
        } else if constexpr (std::is_same_v<T, E::ScheduledSent>) {
          if (app.store) {
            // A failed count keeps the previous one.
            if (auto n = store::count_scheduled_sends(*app.store); n.ok()) app.scheduled_count = *n;
          }
          app.status = "Scheduled message sent: " + e.subject;
          remind_ui::scheduled_sent(app);
        } else if constexpr (std::is_same_v<T, E::SnoozedFolderReady>) {
          remind_ui::snoozed_folder_ready(app, e);
        } else if constexpr (std::is_same_v<T, E::AttachmentLoaded>) {
          images::store_fetched(app.pictures.loader, e.key, std::move(e.data));
        } else if constexpr (std::is_same_v<T, E::AttachmentSaved>) {
          push_toast(app, "Saved to " + e.path);
        } else if constexpr (std::is_same_v<T, E::UnsubscribeResult>) {
          unsubscribed(app, e.outcome);
        }
        // The other kinds belong to views that aren't part of the window yet.
      },
      event);
}

namespace {

// An opened unread message becomes read once it has been shown for the
// delay; until then the window wakes itself so it happens without input.
void mark_read_timer(App& app, std::chrono::steady_clock::time_point now) {
  ListModel& m = app.list;
  // Nothing to time when no message is open, when it is already read, or when several are
  // selected.
  if (!m.open_header || m.open_header->is_read || m.selection.size() > 1) return;
  // The message whose id is in kept_unread stays unread however long it is open.
  if (m.kept_unread == m.open_header->id) return;
  const float shown = std::chrono::duration<float>(now - m.opened_at).count();
  if (shown >= app.prefs.mark_read_secs) {
    set_read_state(app, {m.open_header->id}, true);
    m.open_header->is_read = true;  // the list's copy catches up on its reload
    return;
  }
  // The extra 0.02 s puts the wake just past the delay; rounding down to whole milliseconds could
  // otherwise bring it slightly early. With a delay of 1 s and 0.5 s shown, it comes after about
  // 520 ms.
  const auto left = std::chrono::duration<double>(app.prefs.mark_read_secs - shown + 0.02);
  app.host->request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

}  // namespace

// Answers true when the palette was chosen anew and the caller has to apply it: on the App's first
// frame, and when light and dark change places. The order matters: events come first, then the
// reloads they asked for, then the steps that look at the lists.
bool frame_logic(App& app) {
  Host& host = *app.host;
  const auto now = host.now();
  // Theme: the setting, else the desktop's, light when unknown.
  bool want_dark = app.prefs.theme == ThemeChoice::Dark;
  if (app.prefs.theme == ThemeChoice::System) want_dark = host.system_dark().value_or(false);
  bool apply = false;
  if (want_dark != app.dark || !app.theme_applied) {
    app.dark = want_dark;
    app.palette = want_dark ? theme::dark_palette() : theme::light_palette();
    app.theme_applied = true;
    apply = true;
  }
  if (app.engine) {
    // Emptied completely before the flags are looked at, so ten changes reported together lead to
    // one reload in this same frame.
    for (auto ev = app.engine->events.try_recv(); ev.has_value();
         ev = app.engine->events.try_recv())
      handle_engine_event(app, std::move(ev.value->value));
  }
  images::frame_step(app.pictures);
  take_live_list_rest(app);
  refresh_stale_list(app);
  if (app.folders_dirty) {
    // Cleared before the reload, so that a change noted while it runs is kept for the next frame.
    app.folders_dirty = false;
    reload_mailboxes(app);
  }
  if (app.list_dirty) {
    // At most one reload in 250 ms. If the last was 100 ms ago, the flag stays set and a wake is
    // asked for in 260 ms, by which time 360 ms have passed and the test holds.
    if (now - app.last_list_reload > milliseconds(250)) {
      app.list_dirty = false;
      app.last_list_reload = now;
      reload_live_list(app);
      app.list_stale = false;  // that read is newer
      if (app.reload_message_list_hook) app.reload_message_list_hook(app);
    } else {
      host.request_repaint_after(milliseconds(260));
    }
  }
  handle_control_requests(app);
  take_search_request(app);
  take_connection_report(app.assist.connection);
  drain_ai_jobs(app.assist);
  mark_read_timer(app, now);
  update_step(app);
  app.selected = app.list.selection.size();  // the views select between frames
  remind_ui::flush_pending_sends(app, &host, false);
  drop_expired_toasts(app, now);
  // A toast goes when its time is up; nothing else about it moves.
  if (auto left = until_first_toast_expires(app.toasts, now)) host.request_repaint_after(*left);
  // The first measure after start waits 70 s (the start puts this a minute
  // ahead); then one every 10 s.
  if (now - app.cache_size_at > std::chrono::seconds(10)) {
    measure_cache(app);
    app.cache_size_at = now;
  }
  const std::string title = window_title_text(app);
  // The host is called just when the text differs from the title last set, though the title is
  // worked out every frame.
  if (title != app.window_title) {
    host.set_title(title);
    app.window_title = title;
  }
  note_marks_drawn(app);
  return apply;
}

// The order matters: the pending sends are flushed and both hooks run while the workers are still
// up, and stopping comes after. The App itself is left in place, with its engine link still set
// but stopped.
void close_app(App& app) {
  remind_ui::flush_pending_sends(app, nullptr, true);
  if (app.held_sends_at_close_hook) app.held_sends_at_close_hook(app);
  if (app.save_workspace_hook) app.save_workspace_hook(app);
  // An App without an engine has nothing to stop, and an empty stop function must not be called,
  // as that would throw.
  if (app.engine && app.engine->stop) app.engine->stop();
  images::close_pictures(app.pictures);
}

}  // namespace ui::mod
