/*
 * Carries out what the ribbon's buttons ask for on the App. carry_out turns a GroupAction into the
 * matching mail, folder or reminder call, and the other functions serve single buttons. Some of
 * them change App state directly, such as the offline flag, the zoom, the density and the calendar
 * view; others pass a command id to run, which does nothing while the App has no host. The
 * calendar functions that change the date or the span also set the view's dirty flag.
 */
#include "ui/ribbon_view/effects.hpp"

#include <ctime>

#include "ui/calendar/event_draft.hpp"
#include "ui/calendar/view.hpp"
#include "ui/cmdk/run.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/remind.hpp"

namespace ui::ribbon {

using mod::App;

std::vector<std::string> group_targets(const App& app) { return mod::selected_ids(app.list); }

bool message_open(const App& app) { return app.list.open_header.has_value(); }

FolderGroups folder_groups(const App& app) {
  return folder_groups_for(app.list.list_source, app.folders);
}

void run(App& app, std::string_view command_id) {
  if (app.host)
    cmdk::run_command(app, *app.host, {cmdk::CommandTarget::Command{command_id}}, false);
}

namespace {

// apply_folder_actions takes a list, so a single action is wrapped in one.
void folder_action(App& app, mod::FolderPaneAction action) {
  mod::apply_folder_actions(app, {std::move(action)});
}

}  // namespace

// Each kind reads just its own fields of the action. The three reply kinds carry no targets and go
// to the focused message, while deleting, archiving, reminding and marking read use the targets
// gathered when the button was drawn.
void carry_out(App& app, const GroupAction& a) {
  using Kind = GroupAction::Kind;
  using A = mod::FolderPaneAction;
  switch (a.kind) {
    case Kind::None:
      break;
    case Kind::MarkFolderRead:
      mod::mark_folder_read(app, a.folder_id);
      break;
    case Kind::ToggleFavorite:
      mod::toggle_favorite_folder(app, a.folder_id);
      break;
    case Kind::RenameFolder:
      folder_action(app, {A::RenameFolder{a.folder_id}});
      break;
    case Kind::DeleteFolder:
      mod::delete_folder(app, a.folder_id);
      break;
    case Kind::Delete:
      mod::delete_selected(app, a.targets, false);
      break;
    case Kind::Archive:
      mod::archive_selected(app, a.targets);
      break;
    case Kind::Remind:
      remind_ui::remind_selected(app, a.targets);
      break;
    case Kind::SetRead:
      mod::set_read_state(app, a.targets, a.read);
      break;
    case Kind::Reply:
      mod::reply_to_focused(app, model::ReplyKind::Reply);
      break;
    case Kind::ReplyAll:
      mod::reply_to_focused(app, model::ReplyKind::ReplyAll);
      break;
    case Kind::Forward:
      mod::reply_to_focused(app, model::ReplyKind::Forward);
      break;
  }
}

void new_email(App& app) { mod::compose_to_address(app, ""); }

void update_folder(App& app) {
  // Does nothing when the list shows something other than a folder, such as a search, since there
  // is no id to sync.
  if (const auto g = folder_groups(app); g.current_folder)
    folder_action(app, {mod::FolderPaneAction::SyncFolder{*g.current_folder}});
}

void rebuild_current_mailbox(App& app) {
  if (app.current_mailbox)
    folder_action(app, {mod::FolderPaneAction::RebuildMailbox{*app.current_mailbox}});
}

void set_work_offline(App& app, bool offline) {
  // Stored before the commands below are sent, so whatever handles them can already see the new
  // state.
  app.offline->store(offline);
  if (offline) {
    app.status = "Working offline. Changes are queued.";
    return;
  }
  app.status = "Back online \xe2\x80\x93 syncing\xe2\x80\xa6";
  // Without an engine the flag and the status text still change, but nothing is sent.
  if (!app.engine) return;
  (void)app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncAll{}});
  (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});
}

// Steps from the zoom passed in, not from the stored preference: 1.0 in gives 1.1, saved as "1.1".
// Without a store the new value lasts only in memory.
void zoom(App& app, float current, bool in) {
  app.prefs.zoom = zoom_step(current, in);
  if (app.store) (void)store::set_setting(*app.store, "zoom", zoom_text(app.prefs.zoom));
}

// 3 pending gives "Outbox / queue (3)"; zero or less gives no label at all.
std::optional<std::string> outbox_label(int64_t pending) {
  if (pending < 1) return std::nullopt;
  return "Outbox / queue (" + std::to_string(pending) + ")";
}

void set_upcoming_shown(App& app, bool shown) {
  app.agenda.show = shown;
  // Showing the agenda also unfolds it, or it could come back collapsed; hiding leaves the
  // collapsed state as it was. The layout is saved either way.
  if (shown) app.agenda.collapsed = false;
  mod::save_agenda_layout(app);
}

void set_conversations(App& app, bool on) {
  // The command carries no wanted state, so it runs only when the present one differs; asking for
  // what is already set does nothing.
  if (app.list.conversations != on) run(app, "conversations");
}

void set_compact(App& app, bool compact) {
  app.mail_views.compact = compact;
  mod::save_setting(app, "density", compact ? "compact" : "comfortable");
}

void set_reading_pane(App& app, mod::ReadingPanePos pos) {
  switch (pos) {
    case mod::ReadingPanePos::Right:
      run(app, "pane_right");
      break;
    case mod::ReadingPanePos::Bottom:
      run(app, "pane_bottom");
      break;
    case mod::ReadingPanePos::Off:
      run(app, "pane_off");
      break;
  }
}

// Each choice has a command id of its own; the switch has no default, so a new choice needs a case
// here or it runs nothing.
void set_theme(App& app, mod::ThemeChoice choice) {
  switch (choice) {
    case mod::ThemeChoice::System:
      run(app, "theme_system");
      break;
    case mod::ThemeChoice::Light:
      run(app, "theme_light");
      break;
    case mod::ThemeChoice::Dark:
      run(app, "theme_dark");
      break;
  }
}

namespace {
// The host's clock takes precedence, so new drafts and Today agree on the time; the system clock
// serves when there is no host.
int64_t wall_now(const App& app) { return app.host ? app.host->wall_now() : std::time(nullptr); }
}  // namespace

void new_appointment(App& app) {
  auto& view = app.actions.calendar;
  calendar::open_event_draft(
      view, calendar::new_event_draft(app.mailboxes, view.hidden, std::nullopt, wall_now(app)));
}

void new_meeting(App& app) {
  auto& view = app.actions.calendar;
  auto draft = calendar::new_event_draft(app.mailboxes, view.hidden, std::nullopt, wall_now(app));
  // A meeting starts as the same draft as an appointment; both flags must be set before the draft
  // is moved into the view.
  draft.online = true;
  draft.is_meeting = true;
  calendar::open_event_draft(view, std::move(draft));
}

void calendar_today(App& app) {
  auto& view = app.actions.calendar;
  view.date = calendar::today(wall_now(app));
  // Set even if the view was already on today's date.
  view.dirty = true;
}

void set_calendar_mode(App& app, calendar::CalMode mode) {
  auto& view = app.actions.calendar;
  view.mode = mode;
  view.dirty = true;
}

}  // namespace ui::ribbon
