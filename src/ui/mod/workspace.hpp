// The window's panes and tabs as the App sees them: each Mail tab's own list
// state, the queue of pane events that views record while the tree is drawn
// and the frame applies after it, the saved layout, saved views, the
// keyboard's pane moves and the requests of other processes.
//
// Only one list state is live, inside the App's `ListModel`; every other
// Mail tab's state is parked by list number and exchanged with the live one
// (a move, never a copy of the rows) when its tab is drawn or focused.
// Nothing changes the tree while it is drawn except focus on a click and
// divider weights; everything else becomes a `PaneEvent`, applied in queue
// order after the tree, and the layout is saved once per frame that applied
// any.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "control/channel.hpp"
#include "model/list_source.hpp"
#include "store/records.hpp"
#include "ui/compose/state.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/panes/shortcuts.hpp"
#include "ui/panes/split_inbox.hpp"
#include "ui/panes/tree.hpp"

namespace ui::mod {

struct App;

// One Mail tab's message list while another tab's is live.
struct MailListState {
  model::ListSource list_source{model::ListSource::Unified{"inbox"}};
  std::string list_title;
  std::optional<int64_t> current_mailbox;
  std::vector<store::Message> messages;
  std::vector<ListRow> rows;
  std::set<std::string, std::less<>> expanded_conversations;
  SnoozeMarks snoozed_marks;
  std::string split_tab;
  std::vector<std::pair<std::string, int64_t>> split_counts;
  std::vector<std::string> selection;
  std::optional<std::string> anchor;
  std::optional<std::string> open_message;
  std::optional<store::Message> open_header;
  std::optional<store::MessageBody> open_body;
  Clock::time_point opened_at{};
  std::optional<std::string> kept_unread;
  std::optional<std::pair<std::string, std::string>> body_error;
  bool scroll_to_selection = false;
  std::optional<SavedLocation> saved_location;
  std::string search_text;
  bool list_dirty = false;  // stale: reloads when next shown
  Clock::time_point last_list_reload{};
};

// A stale state with no search, rows or selection, whose last reload counts
// as 5 s ago, so it loads as soon as it is shown.
MailListState new_mail_list_state(model::ListSource source, std::string title,
                                  std::optional<int64_t> mailbox, Clock::time_point now);
// Exchanges every per-list field of the live list with a parked state.
void exchange_list(ListModel& live, MailListState& parked);

namespace pane_event {
struct FocusPane {
  uint64_t pane = 0;
};
struct ActivateTab {
  uint64_t surface = 0;
};
struct CloseTab {
  uint64_t surface = 0;
};
struct SplitPane {
  uint64_t pane = 0;
  panes::DropZone side = panes::DropZone::Right;
};
struct MoveTab {
  uint64_t surface = 0;
  uint64_t pane = 0;
  panes::DropZone zone = panes::DropZone::Centre;
};
struct ToggleZoom {
  uint64_t pane = 0;
};
struct OpenKindTab {
  uint64_t pane = 0;
  panes::SurfaceKind kind;
};
struct OpenInNewPane {
  model::ListSource source;
  std::string title;
  std::optional<int64_t> mailbox;
};
struct OpenMessageTab {
  std::string id;
};
struct OpenLocationTab {
  model::ListSource source;
  std::string title, title_detail;  // shown as "{} · {}"
  std::optional<int64_t> mailbox;
  std::string split_tab;
  std::string search_text;
};
}  // namespace pane_event

using PaneEvent = std::variant<pane_event::FocusPane, pane_event::ActivateTab, pane_event::CloseTab,
                               pane_event::SplitPane, pane_event::MoveTab, pane_event::ToggleZoom,
                               pane_event::OpenKindTab, pane_event::OpenInNewPane,
                               pane_event::OpenMessageTab, pane_event::OpenLocationTab>;

// The name box of "Save current view" / "Rename view".
struct ViewDialog {
  std::string name;
  std::optional<std::string> editing;  // the view being renamed
  bool focus_pending = true;
};

// Requests the shortcuts leave for the views that answer them.
struct KeyRequests {
  bool focus_search = false;
  bool shortcuts_window = false;
  bool new_folder_dialog = false;
  bool new_event = false, new_contact = false, new_task = false;
};

// Everything the panes add to the App, held by it as one member.
struct PaneState {
  panes::Workspace workspace =
      panes::new_workspace(panes::SurfaceKind{panes::SurfaceKind::Mail{0}});
  std::map<uint32_t, MailListState> mail_lists;  // parked, by list number
  uint32_t live_mail = 0, last_mail = 0, max_mail = 0;
  bool show_folder_pane = true;
  std::vector<PaneEvent> pane_events;
  std::vector<panes::PaneRect> pane_rects;  // as drawn last frame
  uint8_t current_view = 0;                 // 0 Mail and Message, 1 Calendar, 2 People, 3 Tasks
  std::optional<ViewDialog> view_dialog;
  std::vector<store::View> views;
  KeyRequests keys;
  std::shared_ptr<ListEffects> effects;  // the list's requests to the workers
  // Seams to the composer windows and the mail actions, filled by their
  // owners; empty, the request is dropped.
  std::function<void(App&, compose::ComposeState)> open_compose;
  std::function<void(App&, panes::Shortcut)> mail_shortcut;
};

// The live list of the App.
ListModel& live_list(App& app);
const ListModel& live_list(const App& app);
// The context the list operations need, over the App's store and workers.
ListContext list_context(App& app);
// The split-inbox tabs and classifier for a list that shows an Inbox.
std::optional<SplitInbox> split_inbox_for(const store::Store& store);

// --- lists and tabs ---------------------------------------------------------

void switch_mail_list(App& app, uint32_t number);
std::optional<uint32_t> target_mail_list(const App& app);
void activate_focused_tab(App& app);
// 0 Mail, 1 Calendar, 2 People, 3 Tasks.
void show_surface(App& app, int kind);
void move_focus(App& app, int dx, int dy);
void cycle_tab(App& app, int step);
// The title a Mail tab's label shows, "Mail" when its state is unknown.
std::string mail_tab_label(const App& app, uint32_t number);

// Applies and empties the queue; saves once when anything was queued.
// Answers whether anything was.
bool apply_pane_events(App& app);
void apply_pane_event(App& app, const PaneEvent& event);

// --- saved form ----------------------------------------------------------------

std::string workspace_json(const App& app);
// Under the setting `workspace`; a failure is dropped.
void save_workspace(App& app);
void load_workspace(App& app);
// A saved view's layout; false, with nothing changed, when it can't be read.
bool apply_layout_text(App& app, const std::string& text);

void layout_single(App& app);
void layout_mail_and_today(App& app);
void layout_mailboxes_side_by_side(App& app);

// --- saved views ------------------------------------------------------------

void set_views(App& app, std::vector<store::View> views);
void switch_to_view(App& app, const store::View& view);
void update_view(App& app, const std::string& id);
void start_rename_view(App& app, const store::View& view);
void delete_view(App& app, const std::string& id);
void start_save_view(App& app);
// One frame of the name box after it was drawn: submitted (Save, Rename or
// Enter), closed (its close button or Escape).
void finish_view_dialog(App& app, ViewDialog dialog, bool submitted, bool closed);

// --- keys and other processes ----------------------------------------------

// Carries out the matched shortcuts, in order.
void run_shortcuts(App& app, const std::vector<panes::Shortcut>& actions);
// The requests other processes sent since the last frame, in arrival order.
void handle_control_requests(App& app);
// Brings the window to the front.
void raise_window(App& app);
// The compose test (switch TAMSIVANE_COMPOSE_TEST): one new message with six
// attachment rows, about 2 s after the switch was first seen, once per
// process.
compose::ComposeState compose_test_draft(const App& app);
// What the switch has done so far; the window keeps one for the process's
// life, so an App built again after a sign-in opens no second draft.
struct ComposeTestSwitch {
  bool fired = false;
  std::optional<Clock::time_point> since;
};
void compose_test_step(App& app, ComposeTestSwitch& memory, const char* switch_value,
                       Clock::time_point now);

// Loads the saved layout into a new App and hooks the layout save at close.
void install_panes(App& app);

}  // namespace ui::mod
