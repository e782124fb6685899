// The window's state and the operations on it that need no drawing: start-up,
// taking in the engine's events, the steps of a frame that move state
// forward, and the close. The drawing lives in ui/shell over this record.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/channel.hpp"
#include "engine/engine.hpp"
#include "settings/layout.hpp"
#include "settings/sign_in.hpp"
#include "settings/snippets.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/accounts_ui/form.hpp"
#include "ui/agenda_ui/pane.hpp"
#include "ui/brand/card_data.hpp"
#include "ui/brand/logos.hpp"
#include "ui/images/pictures.hpp"
#include "ui/mod/actions_state.hpp"
#include "ui/mod/assist_state.hpp"
#include "ui/mod/closing.hpp"
#include "ui/mod/host.hpp"
#include "ui/mod/mail_views_state.hpp"
#include "ui/mod/menus_state.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/mod/remind_state.hpp"
#include "ui/mod/rules_state.hpp"
#include "ui/mod/settings_state.hpp"
#include "ui/mod/settle.hpp"
#include "ui/mod/signatures_state.hpp"
#include "ui/mod/snippets_page_state.hpp"
#include "ui/mod/toast.hpp"
#include "ui/mod/updates.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/reading/state.hpp"
#include "ui/ribbon/catalogue.hpp"
#include "ui/team_ui/panels.hpp"
#include "ui/theme/palette.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace ui::mod {

class ListLoader;

enum class SurfaceKind { Mail = 0, Calendar = 1, People = 2, Tasks = 3 };
enum class ThemeChoice { System, Light, Dark };

// Preferences read at start; a missing or unparsable value keeps its default.
struct Preferences {
  ThemeChoice theme = ThemeChoice::System;
  float zoom = 1.0f;
  double mark_read_secs = 0.0;
  bool notifications = true;
};
Preferences read_preferences(
    const std::function<std::optional<std::string>(const std::string&)>& get);

// What the engine handle looks like to the window: the real workers, or a
// test's channels.
struct EngineLink {
  util::Sender<engine::SyncCommand> sync;
  util::Sender<engine::FastCommand> fast;
  util::Receiver<engine::EngineEvent> events;
  std::function<void()> stop;  // asks the workers to end
  // Wakes the settings-sync worker; absent when none runs (it needs a
  // Microsoft 365 account).
  std::optional<util::Sender<util::Wake>> settings_sync;
  // Wakes the auto-label worker (a change on the Auto labels page).
  util::Sender<util::Wake> autolabel;
};

// The command palette while it is open: the typed text, the highlighted
// row and whether the text box has asked for the keyboard yet.
struct PaletteState {
  std::string query;
  size_t selected = 0;
  bool focused = false;
  bool operator==(const PaletteState&) const = default;
};

struct App {
  Host* host = nullptr;
  // Wakes the window from any thread; what workers are handed.
  engine::Repaint repaint;
  // Wakes it for news that may change nothing shown (StartOptions::quiet_wake).
  engine::Repaint quiet_wake;
  std::filesystem::path data_dir;
  settings::SignInConfig config;
  std::optional<store::Store> store;
  std::string cache_path;
  // Reads long lists after their first page (ui/mod/list_loader.hpp); none
  // in tests of the logic, whose lists load whole.
  std::shared_ptr<ListLoader> list_loader;
  std::optional<EngineLink> engine;
  std::string backend_kind;  // "Demo (offline)" for the demo
  // The Microsoft 365 session; none in demo mode.
  std::shared_ptr<engine::GraphClient> graph;

  Preferences prefs;
  uint64_t startup_ms = 0;  // opening the cache and the first lists, at start
  theme::Palette palette = theme::light_palette();
  bool dark = false;
  bool theme_applied = false;

  std::string window_title;  // last title sent
  std::string status;
  // When the search the status line counts began: once the rest of its
  // list is in, the line gives the whole time, not the first page's.
  std::optional<std::chrono::steady_clock::time_point> search_began;
  SurfaceKind active_kind = SurfaceKind::Mail;
  int ribbon_tab = 1;
  // The ribbon: the user's configuration (setting "ribbon"), the
  // customisation window while open, and what the drawing remembers between
  // frames (never saved): each group's width in one row ("~tail" for the
  // customise button), the band's last rectangle, icons-only while drawing.
  ribbon::RibbonCfg ribbon;
  std::optional<ribbon::RibbonCustomizeState> ribbon_customize;
  struct RibbonMemory {
    std::map<std::string, float> widths;
    std::optional<std::pair<std::pair<float, float>, std::pair<float, float>>> rect;
    bool icons_only = false;
  } ribbon_memory;
  // The Settings window: open, its tab (kept while closed), the Connection
  // page's edit copy while open, the background service's probe cache.
  bool settings_open = false;
  SettingsTab settings_tab = SettingsTab::Connection;
  std::optional<settings::SignInConfig> conn_form;
  ServiceStatus service_status;
  // Work offline, shared with every start of the workers (they read it,
  // the window flips it), so it survives a restart of the engine.
  std::shared_ptr<std::atomic<bool>> offline = std::make_shared<std::atomic<bool>>(false);
  std::optional<PaletteState> command_palette;
  // Changes whenever mailboxes, folders, smart folders or tags are read
  // again (lists_reloaded), so views may keep what they derive from them
  // until then.
  uint64_t lists_generation = 0;
  // The Upcoming pane: its layout, lists and worker (ui/agenda_ui/pane.hpp).
  agenda_ui::AgendaPane agenda;
  // The add-account dialog, open while set (ui/accounts_ui/add_account.hpp).
  std::optional<accounts_ui::AddAccountForm> add_account_form;

  std::vector<store::Mailbox> mailboxes;
  std::map<int64_t, std::vector<store::Folder>> folders;
  std::optional<int64_t> current_mailbox;
  std::string list_title = "All Inboxes";
  std::set<int64_t> syncing_mailboxes;
  SettledMarks settled_marks;  // the status line and busy marks last drawn
  // The cache, looked at while a mailbox's first pass runs.
  FirstPassWatch first_pass_watch;
  // The loaded list's counts; the message list model fills them.
  size_t items = 0, unread = 0, selected = 0;

  bool list_dirty = false;
  // Changed elsewhere: read again on the list loader's thread.
  bool list_stale = false;
  std::chrono::steady_clock::time_point last_list_reload{};
  bool folders_dirty = false;
  int64_t cache_size = 0;
  std::chrono::steady_clock::time_point cache_size_at{};
  int64_t pending_count = 0;
  int64_t scheduled_count = 0;

  std::vector<Toast> toasts;

  // Control requests from other processes, filled on the listener's thread.
  std::mutex control_mutex;
  std::deque<mcp::ControlMessage> control_rx;

  // Hooks for later owners; empty until they are filled.
  // After the live list reloaded: the lists of other panes.
  std::function<void(App&)> reload_message_list_hook;
  std::function<void(App&)> save_workspace_hook;
  std::function<void(App&)> held_sends_at_close_hook;
  std::function<void(App&, int64_t held_send)> undo_send_hook;
  std::function<void(App&)> undo_hook;
  // The assistant's guided set-up, the team window's shared conversations,
  // the recent-opens panel and the team connection check (Settings ▸
  // Productivity), filled by the views that own them.
  std::function<void(App&)> ai_setup_hook;
  std::function<void(App&)> team_hook;
  std::function<void(App&)> recent_opens_hook;
  std::function<void(App&)> check_me_hook;
  // The ribbon's customisation window.
  std::function<void(App&)> customize_ribbon_hook;
  // Drops the brand logos shown and cached in memory (the General page's
  // "brand logos" switch); filled by the logo cache's owner.
  std::function<void(App&)> clear_brand_logos_hook;
  // Messages being dragged from the list; the list view sets it.
  size_t dragging_messages = 0;

  // Mail, folder, tag and App actions (ui/mod/actions.hpp).
  ActionState actions;

  // The reading pane: document cache, pictures and history shown, its seams.
  reading::ReadingState reading;

  // Pictures of messages: their bytes, the disk cache and the textures.
  images::Pictures pictures;
  // Brand logos: the workers' channels, the answers and their textures.
  std::unique_ptr<brand::LogoCache> logo_cache;
  // What the sender card shows, the last record gathered, and the thread
  // that gathers it.
  std::optional<brand::SenderCardData> sender_card_data;
  std::unique_ptr<brand::CardGatherer> sender_card_gatherer;

  // Panes and tabs: the workspace, each Mail tab's list, pane events, views.
  PaneState panes;

  // The live message list of the current location (ui/mod/live_list.hpp);
  // the list fields above are kept equal to it.
  ListModel list;
  // The update checks and downloads (ui/mod/updates.hpp).
  Updates updates;

  // Reminders, held and scheduled sends, the Scheduled & Outbox lists (ui/mod/remind.hpp).
  RemindState remind;

  // Message menu choices and the modal windows' requests (ui/mod/menus_state.hpp).
  MenuState menus;

  // The folder pane, message list and search box (ui/mod/mail_views_state.hpp).
  MailViewState mail_views;

  // The rule editor and the listed server rules (ui/mod/rules_state.hpp).
  RulesState rules;

  // The Signatures page (ui/mod/signatures_state.hpp).
  SignaturesPageState signatures;

  // The composer's snippet list and when it was read (ui::compose::cached_snippets).
  struct ComposeSnippets {
    std::shared_ptr<const std::vector<settings::Snippet>> list;
    std::optional<std::chrono::steady_clock::time_point> read_at;
  } compose_snippets;

  // The Settings window's Snippets page (ui/mod/snippets_page_state.hpp).
  SnippetsPageState snippets_page;

  // Assistant jobs, the connection check, the set-up, summaries, Instant
  // Reply and Ask (ui/mod/assist_state.hpp).
  AssistState assist;
  // The team jobs' channel and the team windows (ui/team_ui/panels.hpp).
  team_ui::TeamPanels team = team_ui::new_team_panels();
};

struct StartOptions {
  std::filesystem::path data_dir;
  std::chrono::steady_clock::time_point started;
  bool start_engine = true;
  engine::Repaint repaint;  // thread-safe wake of the window
  // The work-offline switch to hand the workers; a new one when empty.
  std::shared_ptr<std::atomic<bool>> offline;
  bool list_in_steps = false;  // long lists show their first page first
  // Wakes the window for news that may change nothing shown (the engine's
  // events, the list loader's reads); the window settles it with
  // settle_between_frames and draws only when that asks. Unset: `repaint`.
  engine::Repaint quiet_wake;
};

// Builds the App: config, the store, the backends and workers, preferences
// and lists, then the "Ready" status.
util::Result<std::unique_ptr<App>> create_app(const StartOptions& options, Host& host);

// What the start-up switches do; create_app reads each from the environment
// once a process, after the lists and panes are restored.
// TAMSIVANE_RIBBON_TAB: an optional "+" and decimal digits, at most 255; 1 to
// 4 is the ribbon tab to open on, anything else gives 0.
int ribbon_tab_from_text(std::string_view text);
// TAMSIVANE_OPEN: the text searched for over all mailboxes, and the first
// message found opened alone.
void open_search_at_start(App& app, const std::string& query);
// TAMSIVANE_TEAM_DEMO: the team window opened on the shared conversation the
// JSON file holds, as if the team service had just listed it; a file that
// can't be read as JSON changes nothing.
void show_team_demo(App& app, const std::filesystem::path& file);

// Reloads mailboxes and folders from the store.
void reload_mailboxes(App& app);

// The sum, over the loaded mailboxes, of their Inbox's unread count.
int64_t inbox_unread_sum(const App& app);
// "Demo (offline)", then the IMAP providers; "no accounts" when empty.
std::string account_kinds_text(const App& app);
// "{view}{mailbox} - Tamsivane{unread}".
std::string window_title_text(const App& app);

// A new lists_generation, never given to any App of this process before.
void lists_reloaded(App& app);

// Whether the user chose to work offline.
bool working_offline(const App& app);

void push_toast(App& app, const std::string& text);
void push_error_toast(App& app, const std::string& text);
// Drops toasts whose lifetime ended by now.
void drop_expired_toasts(App& app, std::chrono::steady_clock::time_point now);

// One engine event's effect on the App.
void handle_engine_event(App& app, engine::EngineEvent::Variant event);

// The steps of a frame that need no drawing, in order: the theme choice,
// engine events, throttled reloads, control requests, toasts, the cache size
// and the title. Returns true when the theme must be applied to the toolkit.
bool frame_logic(App& app);

// Stops the workers and runs the close hooks; called once when the window
// closes.
void close_app(App& app);

}  // namespace ui::mod
