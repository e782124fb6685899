// Dispatch is by the id's bytes; the three families ("upcoming_", "pane_",
// "theme_") are handled by their prefix, except that the pane and theme
// rows are listed one by one since only those values mean anything. A
// command that needs the open message does nothing, silently, without one.
#include "ui/cmdk/run.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/menus/context_menu.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/mod/remind.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/mod/updates.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::cmdk {

namespace {

using mod::App;
using mod::SettingsTab;
using Ids = std::vector<std::string>;

// What one command does, given the App and the selection taken before the
// dispatch.
using Effect = std::function<void(App&, Ids)>;

// Posts a SyncAll request and returns at once; whether the send succeeded is ignored, and with no
// engine nothing happens. Shared by the "sync" row and by toggle_offline on the way back online.
void send_sync_all(App& app) {
  if (app.engine) (void)app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncAll{}});
}

// The commands that act on the open message alone.
Effect focused(std::function<void(App&, const store::Message&)> f) {
  // The selected ids are dropped: f gets the message in list.open_header, whatever else is
  // selected. With three rows selected and a fourth message open, the fourth is what f receives.
  return [f = std::move(f)](App& app, Ids) {
    if (!app.list.open_header) return;
    const store::Message message = *app.list.open_header;  // the effect may reload the list
    f(app, message);
  };
}

// Fixes the tab when the table is built, so each settings row differs only in the value it
// captures.
Effect settings_page(SettingsTab tab) {
  return [tab](App& app, Ids) { mod::open_settings(app, tab); };
}

// The kinds used in the table are 0 for mail, 1 for calendar, 2 for people and 3 for tasks.
// "search" and open_here also rely on 0 being mail.
Effect surface(int kind) {
  return [kind](App& app, Ids) { mod::show_surface(app, kind); };
}

// The event is queued in pane_events, not carried out here. f runs at dispatch, so the event holds
// the pane that was focused when the command ran, not when the table was built.
Effect pane_event(std::function<mod::PaneEvent(const App&)> f) {
  return [f = std::move(f)](App& app, Ids) { app.panes.pane_events.push_back(f(app)); };
}

// The value is captured as a view, not copied, and the table lives as long as the program. Callers
// must therefore pass text that lives as long, as the string literals below do.
Effect theme(mod::ThemeChoice choice, std::string_view value) {
  return [choice, value](App& app, Ids) {
    app.prefs.theme = choice;
    // This effect only records the choice; clearing the flag marks it as not yet applied.
    app.theme_applied = false;
    mod::save_setting(app, "theme", value);
  };
}

// The view is kept for the table's whole life here too, so pass literals only. The position and
// its text must be kept in step by hand: one goes into the running state, the other into the
// "pane" setting.
Effect reading_pane(mod::ReadingPanePos pos, std::string_view value) {
  return [pos, value](App& app, Ids) {
    app.mail_views.reading_pane = pos;
    mod::save_setting(app, "pane", value);
  };
}

// Captures which member to call, not the function in it. The App's member is read at dispatch, so
// a hook set after the table was built is still found, and an empty one is skipped, where calling
// it would throw.
Effect hook(std::function<void(App&)> App::*member) {
  return [member](App& app, Ids) {
    if (app.*member) (app.*member)(app);
  };
}

// Only the interface thread writes the switch, but the workers read it;
// one exchange both flips it and tells which way it went.
void toggle_offline(App& app) {
  // The exchange returns the value before the flip. False means the app has just gone offline, so
  // that branch shows its toast and returns; true means it is online again and the requests below
  // go out.
  const bool was = app.offline->exchange(!app.offline->load());
  if (!was) {
    mod::push_toast(app, "Working offline. Changes are queued.");
    return;
  }
  mod::push_toast(app, "Back online");
  // Coming back online takes two requests: a sync here, then the replay of the queued changes.
  // send_sync_all tests the engine for itself, so the second request needs its own test.
  send_sync_all(app);
  if (app.engine)
    (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});
}

// An id missing here is not an error; run_command then tries it as an "upcoming_" id.
const std::unordered_map<std::string_view, Effect>& effects() {
  using model::ReplyKind;
  // Built on the first call and kept. The keys are views of literals, so a lookup copies no text.
  // Effects must take the App from their argument and never capture one. If an id were listed
  // twice, one of the two rows would be dropped without any error.
  static const std::unordered_map<std::string_view, Effect> table = {
      {"new_email", [](App& app, Ids) { mod::compose_to_address(app, ""); }},
      {"reply", focused([](App& app, const store::Message&) {
         // The message goes unused: focused serves only as the test that one is open, and
         // reply_to_focused is given just the App.
         mod::reply_to_focused(app, ReplyKind::Reply);
       })},
      {"reply_all", focused([](App& app, const store::Message&) {
         mod::reply_to_focused(app, ReplyKind::ReplyAll);
       })},
      {"forward", focused([](App& app, const store::Message&) {
         mod::reply_to_focused(app, ReplyKind::Forward);
       })},
      {"archive", [](App& app, Ids ids) { mod::archive_selected(app, std::move(ids)); }},
      {"remind", [](App& app, Ids ids) { remind_ui::remind_selected(app, std::move(ids)); }},
      {"event_from_msg", focused(mod::event_from_message)},
      {"sender_card", focused([](App& app, const store::Message& m) {
         app.reading.sender_card = reading::SenderCardRequest{m.from_name, m.from_addr};
       })},
      {"unsubscribe", focused(mod::unsubscribe_message)},
      {"block_sender", focused([](App& app, const store::Message& m) {
         mod::block_sender(app, model::Recipient{m.from_name, m.from_addr});
       })},
      {"snippets", settings_page(SettingsTab::Snippets)},
      {"summarize", focused([](App& app, const store::Message& m) {
         if (app.menus.start_summary) app.menus.start_summary(app, m);
       })},
      {"assistant", settings_page(SettingsTab::Assistant)},
      {"auto_labels", settings_page(SettingsTab::AutoLabels)},
      {"ask_ai", [](App& app, Ids) { mod::open_ask_window(app); }},
      {"ai_setup", hook(&App::ai_setup_hook)},
      {"team", hook(&App::team_hook)},
      {"save_view", [](App& app, Ids) { mod::start_save_view(app); }},
      {"customize_ribbon", hook(&App::customize_ribbon_hook)},
      {"upcoming",
       [](App& app, Ids) {
         app.agenda.show = !app.agenda.show;
         // Showing the agenda also unfolds it, so the command never brings up a collapsed one.
         // Hiding it leaves the collapsed flag as it was.
         if (app.agenda.show) app.agenda.collapsed = false;
         mod::save_agenda_layout(app);
       }},
      {"sync_now", [](App& app, Ids) { mod::request_settings_sync(app); }},
      {"productivity", settings_page(SettingsTab::Productivity)},
      {"recent_opens", hook(&App::recent_opens_hook)},
      {"unsnooze", [](App& app, Ids ids) { remind_ui::unsnooze_selected(app, std::move(ids)); }},
      {"scheduled", [](App& app, Ids) { remind_ui::open_scheduled_outbox(app); }},
      {"delete", [](App& app, Ids ids) { mod::delete_selected(app, std::move(ids), false); }},
      {"flag", [](App& app, Ids ids) { mod::toggle_flag_complete(app, std::move(ids)); }},
      {"read", [](App& app, Ids ids) { mod::set_read_state(app, std::move(ids), true); }},
      {"unread", [](App& app, Ids ids) { mod::set_read_state(app, std::move(ids), false); }},
      // Opens for an empty selection too: the dialog then moves nothing.
      {"move", [](App& app, Ids ids) { app.menus.move_items = mod::MoveItemsDialog{ids, {}}; }},
      {"undo", [](App& app, Ids) { mod::undo(app); }},
      {"search",
       [](App& app, Ids) {
         // The mail surface is asked for first; the focus is then requested through a flag, not
         // set here.
         mod::show_surface(app, 0);
         app.panes.keys.focus_search = true;
       }},
      {"sync", [](App& app, Ids) { send_sync_all(app); }},
      {"offline", [](App& app, Ids) { toggle_offline(app); }},
      {"split_right", pane_event([](const App& app) -> mod::PaneEvent {
         return mod::pane_event::SplitPane{app.panes.workspace.focused, panes::DropZone::Right};
       })},
      {"split_down", pane_event([](const App& app) -> mod::PaneEvent {
         return mod::pane_event::SplitPane{app.panes.workspace.focused, panes::DropZone::Bottom};
       })},
      {"close_tab", pane_event([](const App& app) -> mod::PaneEvent {
         const auto& ws = app.panes.workspace;
         return mod::pane_event::CloseTab{panes::collect_tabs(ws, ws.focused).second};
       })},
      {"zoom", pane_event([](const App& app) -> mod::PaneEvent {
         return mod::pane_event::ToggleZoom{app.panes.workspace.focused};
       })},
      {"folders",
       [](App& app, Ids) {
         app.panes.show_folder_pane = !app.panes.show_folder_pane;
         mod::save_workspace(app);
       }},
      {"layout_single", [](App& app, Ids) { mod::layout_single(app); }},
      {"layout_mailboxes", [](App& app, Ids) { mod::layout_mailboxes_side_by_side(app); }},
      {"layout_cal", [](App& app, Ids) { mod::layout_mail_and_today(app); }},
      {"mail", surface(0)},
      {"calendar", surface(1)},
      {"people", surface(2)},
      {"tasks", surface(3)},
      {"add_account",
       [](App& app, Ids) { app.add_account_form = accounts_ui::new_account_form("gmail"); }},
      {"add_shared", [](App& app, Ids) { app.menus.shared_mailbox = {}; }},
      {"cache", settings_page(SettingsTab::Mailboxes)},
      {"settings", [](App& app, Ids) { app.settings_open = true; }},
      {"agents", settings_page(SettingsTab::Background)},
      {"signatures", settings_page(SettingsTab::Signatures)},
      {"rules", [](App& app, Ids) { app.menus.rules_window = true; }},
      {"rule_from_msg", focused([](App& app, const store::Message& m) {
         app.menus.rule_editor = mail::rule_from_message(m);
       })},
      {"run_rules", [](App& app, Ids) { mail::run_rules_now(app); }},
      {"new_smart",
       [](App& app, Ids) {
         // The editor starts from the current search text, with the two fields before it empty.
         app.mail_views.smart_folder_editor = store::SmartFolder{"", "", app.list.search_text};
       }},
      {"tag_msgs",
       [](App& app, Ids ids) {
         // Tested before the ids are moved into the request. Unlike "move", an empty selection
         // gets a message and opens nothing.
         if (ids.empty()) {
           mod::push_error_toast(app, "Select messages to tag first");
           return;
         }
         app.reading.tag_picker = reading::TagPickerRequest{std::move(ids), "", {0, 0}};
       }},
      {"manage_tags", settings_page(SettingsTab::Tags)},
      {"new_folder", [](App& app, Ids) { mod::open_new_folder_dialog(app); }},
      {"check_updates", [](App& app, Ids) { mod::start_update_check(app, true); }},
      {"theme_dark", theme(mod::ThemeChoice::Dark, "dark")},
      {"theme_light", theme(mod::ThemeChoice::Light, "light")},
      {"theme_system", theme(mod::ThemeChoice::System, "system")},
      {"density",
       [](App& app, Ids) {
         // Flipped first, saved second, so the text describes the new state: from comfortable,
         // compact becomes true and "compact" is written.
         app.mail_views.compact = !app.mail_views.compact;
         mod::save_setting(app, "density", app.mail_views.compact ? "compact" : "comfortable");
       }},
      {"conversations",
       [](App& app, Ids) {
         app.list.conversations = !app.list.conversations;
         mod::save_setting(app, "conversations", app.list.conversations ? "1" : "0");
         // Without a store the flag and the setting still change; only the rebuilding of the rows
         // is skipped.
         if (app.store)
           mod::with_live_list(
               app, [](mod::ListModel& m, const mod::ListContext& cx) { rebuild_list_rows(m, cx); });
       }},
      {"pane_right", reading_pane(mod::ReadingPanePos::Right, "right")},
      {"pane_bottom", reading_pane(mod::ReadingPanePos::Bottom, "bottom")},
      {"pane_off", reading_pane(mod::ReadingPanePos::Off, "off")},
      {"shortcuts", [](App& app, Ids) { app.panes.keys.shortcuts_window = true; }},
  };
  return table;
}

// "upcoming_" then a side; the prefix may repeat.
void dock_upcoming(App& app, std::string_view id) {
  constexpr std::string_view kPrefix = "upcoming_";
  // Reached for every id the table lacks, so this return is what makes an unknown id do nothing.
  // Plain "upcoming" has its own row and never gets here. Both "upcoming_left" and
  // "upcoming_upcoming_left" leave "left" for parse_dock_side.
  if (id.size() < kPrefix.size() || !id.starts_with(kPrefix)) return;
  while (id.starts_with(kPrefix)) id.remove_prefix(kPrefix.size());
  const auto side = agenda_ui::parse_dock_side(id);
  // A side that isn't recognised leaves the agenda as it was, with nothing saved.
  if (!side) return;
  app.agenda.dock = *side;
  // Choosing a side also shows a hidden agenda. The collapsed flag isn't touched, unlike in the
  // "upcoming" row.
  app.agenda.show = true;
  mod::save_agenda_layout(app);
}

// A location opened in the focused pane, which shows mail first.
void open_here(App& app, model::ListSource source, std::string title,
               std::optional<int64_t> mailbox) {
  if (app.panes.current_view != 0) mod::show_surface(app, 0);
  mod::open_live_location(app, std::move(source), std::move(title), mailbox);
  // Saved last, after the new location has been opened.
  mod::save_workspace(app);
}

}  // namespace

void run_command(mod::App& app, mod::Host& ui, CommandTarget target, bool new_pane) {
  // Taken before the dispatch because an effect may change the list. It is read for folders and
  // queries too, though only a command uses it.
  Ids selection = mod::selected_ids(app.list);
  // The target is this function's own copy, so its strings can be moved out. A command's id is
  // only a view, and the text behind it must outlive the call.
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        // Folder and Query are named; the last branch takes whatever remains and reads t.id. A new
        // alternative in CommandTarget needs its own branch here, or it fails to compile for want
        // of an id.
        if constexpr (std::is_same_v<T, CommandTarget::Folder>) {
          model::ListSource source{model::ListSource::Folder{std::move(t.folder_id)}};
          // The new pane is only queued as an event, while open_here acts during this call and
          // saves the workspace itself.
          if (new_pane)
            app.panes.pane_events.push_back(mod::pane_event::OpenInNewPane{
                std::move(source), std::move(t.title), t.mailbox_id});
          else
            open_here(app, std::move(source), std::move(t.title), t.mailbox_id);
        } else if constexpr (std::is_same_v<T, CommandTarget::Query>) {
          // Handled as a folder is, except that no mailbox goes with it: the target carries none.
          model::ListSource source{model::ListSource::Query{std::move(t.query)}};
          if (new_pane)
            app.panes.pane_events.push_back(mod::pane_event::OpenInNewPane{
                std::move(source), std::move(t.title), std::nullopt});
          else
            open_here(app, std::move(source), std::move(t.title), std::nullopt);
        } else {
          const auto& table = effects();
          if (auto it = table.find(t.id); it != table.end())
            it->second(app, std::move(selection));
          else
            dock_upcoming(app, t.id);
        }
      },
      target.value);
  ui.request_repaint();
}

}  // namespace ui::cmdk
