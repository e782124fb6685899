// Every command of the table run through the one executor on an App over a
// scratch cache, with channels in place of the workers; and the frame in
// which the palette's Enter opens a confirmation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "store/store.hpp"
#include "ui/cmdk/commands.hpp"
#include "ui/cmdk/live_actions.hpp"
#include "ui/cmdk/run.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::cmdk {
namespace {

using mod::testing::Ids;
using ::testing::ElementsAre;

// The fixture's list is the App's own live list, as in the window.
class Commands : public testing::LiveActions {
 public:
  // The table's cases reach into the fixture.
  using Actions::app_;
  using Actions::fast_commands;
  using Actions::folder_of;
  using Actions::queued;
  using Actions::stored;
  using Actions::toast_texts;

 protected:
  // The base runs first, as it puts the fixture's list into the App. Each hook then only notes its
  // name in hooks_, and the summary hook adds the message's id, so a test can tell which one a
  // command called and for what.
  void SetUp() override {
    LiveActions::SetUp();
    app_.ai_setup_hook = [this](mod::App&) { hooks_.insert("ai_setup"); };
    app_.team_hook = [this](mod::App&) { hooks_.insert("team"); };
    app_.recent_opens_hook = [this](mod::App&) { hooks_.insert("recent_opens"); };
    app_.customize_ribbon_hook = [this](mod::App&) { hooks_.insert("customize_ribbon"); };
    app_.menus.start_summary = [this](mod::App&, const store::Message& m) {
      hooks_.insert("summary " + m.id);
    };
  }

 public:
  // Takes the same road as the palette's choice, with false for "in a new pane".
  void run(std::string_view id) { run_command(app_, host_, {CommandTarget::Command{id}}, false); }
  void select(Ids ids) { app_.list.selection = std::move(ids); }
  // Sets the open message as id and as header, the latter read from the cache, and leaves the
  // selection alone: the two are separate, and the tests rely on that to tell commands on the open
  // message from commands on the selection.
  void focus(const std::string& id) {
    app_.list.open_message = id;
    app_.list.open_header = stored(id);
  }
  void unfocus() {
    app_.list.open_message.reset();
    app_.list.open_header.reset();
  }
  std::optional<std::string> setting(const char* key) { return store::get_setting(db(), key); }
  // Empties the channel as it reads, so a second call answers only what was sent since the first.
  std::vector<engine::SyncCommand::Variant> sync_sent() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
  // Counts through sync_sent, so the other commands waiting in the channel are thrown away too.
  // Two calls in a row never count the same request twice.
  size_t sync_all_sent() {
    size_t n = 0;
    for (const auto& c : sync_sent()) n += std::holds_alternative<engine::SyncCommand::SyncAll>(c);
    return n;
  }
  // The state every case starts from: nothing selected or open, no toasts,
  // requests or windows left by the case before.
  void fresh() {
    // Only this much is reset. The cache, the queued operations, the agenda, the workspace and the
    // open dialogs carry over from case to case, so a case whose check could pass on something
    // left behind sets its own start in its before step. The last three calls are made only to
    // drain their channels.
    select({});
    unfocus();
    app_.toasts.clear();
    app_.actions.compose_windows.clear();
    app_.panes.pane_events.clear();
    app_.settings_open = false;
    hooks_.clear();
    (void)sync_sent();
    (void)replays();
    (void)fast_commands();
  }

  // A set, so a hook called twice shows once; ElementsAre on it still fails when any other hook
  // ran as well.
  std::set<std::string> hooks_;
};

// The panes the layout shows.
size_t pane_count(const mod::App& app) {
  // Only the number of rectangles is used, so the size of the area carries no meaning. The layout
  // cases below run in the order 2, 1, 2 panes, so the second and third each have to change what
  // the one before left.
  std::vector<panes::PaneRect> rects;
  std::vector<panes::Divider> dividers;
  panes::layout(app.panes.workspace.root, {0, 0, 1000, 1000}, rects, dividers);
  return rects.size();
}

// What each command needs before it runs, and what it did.
struct Case {
  // Both steps get the fixture as an argument, so the helpers that build them need no hold on the
  // running test. The order is fresh, before, the command, check.
  const char* id;
  std::function<void(Commands&)> before;
  std::function<void(Commands&)> check;
};

// Runs each case through the executor and then goes over COMMANDS itself, so a command added to
// the table without a case here, or a name in the set of exceptions, fails the test.
TEST_F(Commands, EveryIdInTheTableHasItsEffect) {
  using mod::SettingsTab;
  // Returns a check for the given page. The tab is captured by value, because the helper's
  // parameter is gone by the time the check runs; the other helpers of this kind do the same.
  auto page = [](SettingsTab tab) {
    return [tab](Commands& t) {
      EXPECT_TRUE(t.app_.settings_open);
      EXPECT_EQ(t.app_.settings_tab, tab);
    };
  };
  auto hook = [](const char* name) {
    return [name](Commands& t) { EXPECT_THAT(t.hooks_, ElementsAre(name)); };
  };
  auto nothing = [](Commands&) {};
  auto composes = [](Commands& t) { EXPECT_EQ(t.app_.actions.compose_windows.size(), 1u); };
  auto focus_a2 = [](Commands& t) { t.focus("a2"); };
  // Returns a copy of the one queued event. An ASSERT can't be used in a lambda that returns a
  // value, so the count is only expected, and an empty event stands in when there is none to
  // index.
  auto pane_event = [](Commands& t) -> mod::PaneEvent {
    EXPECT_EQ(t.app_.panes.pane_events.size(), 1u);
    return t.app_.panes.pane_events.empty() ? mod::PaneEvent{} : t.app_.panes.pane_events[0];
  };
  auto surface = [](uint8_t view) {
    return [view](Commands& t) { EXPECT_EQ(t.app_.panes.current_view, view); };
  };
  // Besides the choice and its stored value, looks for theme_applied having gone false. The cases
  // set it to true first, or a false left by the theme case before would pass.
  auto theme = [](mod::ThemeChoice choice, const char* value) {
    return [choice, value](Commands& t) {
      EXPECT_EQ(t.app_.prefs.theme, choice);
      EXPECT_FALSE(t.app_.theme_applied);
      EXPECT_EQ(t.setting("theme"), value);
    };
  };
  auto reading_pane = [](mod::ReadingPanePos pos, const char* value) {
    return [pos, value](Commands& t) {
      EXPECT_EQ(t.app_.mail_views.reading_pane, pos);
      EXPECT_EQ(t.setting("pane"), value);
    };
  };
  // The stored text is parsed and compared with the live layout, so the check holds whatever the
  // text looks like, as long as it reads back the same.
  auto docked = [](settings::Dock side) {
    return [side](Commands& t) {
      EXPECT_EQ(t.app_.agenda.dock, side);
      EXPECT_TRUE(t.app_.agenda.show);
      EXPECT_EQ(settings::agenda_from_setting(t.setting("agenda")),
                agenda_ui::saved_layout(t.app_.agenda));
    };
  };
  // Hidden beforehand, so that docked finding it shown is the command's doing and not the result
  // of the docking case before.
  auto hide_agenda = [](Commands& t) {
    t.app_.agenda.show = false;
    t.app_.theme_applied = true;
  };

  const Case cases[] = {
      {"new_email", nothing, composes},
      {"reply", focus_a2, composes},
      {"reply_all", focus_a2, composes},
      {"forward", focus_a2, composes},
      {"archive", [](Commands& t) { t.select({"a1"}); },
       [](Commands& t) { EXPECT_EQ(t.folder_of("a1"), "archive-a"); }},
      {"remind", [](Commands& t) { t.select({"a2"}); },
       [](Commands& t) { EXPECT_TRUE(t.app_.remind.remind_popup); }},
      {"event_from_msg", focus_a2,
       [](Commands& t) { EXPECT_TRUE(t.app_.actions.calendar.editor); }},
      {"sender_card", focus_a2,
       [](Commands& t) {
         // An ASSERT in here leaves only this lambda: the loop goes on with the next command, and
         // the trace names the one that failed.
         ASSERT_TRUE(t.app_.reading.sender_card);
         EXPECT_EQ(t.app_.reading.sender_card->address, t.stored("a2").from_addr);
       }},
      {"unsubscribe", focus_a2,
       [](Commands& t) {
         // Kept in a local because reading drains the channel; a second call would come back
         // empty.
         const auto sent = t.fast_commands();
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_TRUE(std::holds_alternative<engine::FastCommand::Unsubscribe>(sent[0]));
       }},
      {"snippets", nothing, page(SettingsTab::Snippets)},
      {"summarize", focus_a2, hook("summary a2")},
      {"assistant", nothing, page(SettingsTab::Assistant)},
      {"auto_labels", nothing, page(SettingsTab::AutoLabels)},
      {"ask_ai", nothing,
       [](Commands& t) {
         // Either result will do, so the case doesn't depend on whether the assistant is turned on
         // in the fixture.
         EXPECT_TRUE(t.app_.actions.ask_open ||
                     t.toast_texts() ==
                         Ids{"Turn the assistant on in Settings \xe2\x96\xb8 Assistant"});
       }},
      {"ai_setup", nothing, hook("ai_setup")},
      {"team", nothing, hook("team")},
      {"save_view", nothing,
       [](Commands& t) {
         // An empty name and no view being edited: the dialog is for a new view.
         ASSERT_TRUE(t.app_.panes.view_dialog);
         EXPECT_EQ(t.app_.panes.view_dialog->name, "");
         EXPECT_FALSE(t.app_.panes.view_dialog->editing);
       }},
      {"customize_ribbon", nothing, hook("customize_ribbon")},
      {"upcoming",
       [](Commands& t) {
         // Both are set against the command, since showing the agenda while it is still collapsed
         // would not be enough.
         t.app_.agenda.show = false;
         t.app_.agenda.collapsed = true;
       },
       [](Commands& t) {
         EXPECT_TRUE(t.app_.agenda.show);
         EXPECT_FALSE(t.app_.agenda.collapsed);  // shown expanded
         EXPECT_EQ(settings::agenda_from_setting(t.setting("agenda")),
                   agenda_ui::saved_layout(t.app_.agenda));
       }},
      {"upcoming_right", hide_agenda, docked(settings::Dock::Right)},
      {"upcoming_left", hide_agenda, docked(settings::Dock::Left)},
      {"upcoming_top", hide_agenda, docked(settings::Dock::Top)},
      {"upcoming_bottom", hide_agenda, docked(settings::Dock::Bottom)},
      {"sync_now", nothing,
       [](Commands& t) {
         // The fixture has no settings worker to wake, so the command can only say why;
         // SettingsSyncWakesTheWorkerWhenThereIsOne takes the other branch.
         EXPECT_EQ(t.toast_texts(), Ids{"Settings sync needs a Microsoft 365 work account"});
       }},
      {"productivity", nothing, page(SettingsTab::Productivity)},
      {"recent_opens", nothing, hook("recent_opens")},
      {"unsnooze", [](Commands& t) { t.select({"a3"}); },
       [](Commands& t) { EXPECT_EQ(t.toast_texts(), Ids{"Nothing snoozed is selected"}); }},
      {"scheduled", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.remind.show_scheduled_outbox); }},
      {"delete", [](Commands& t) { t.select({"a3"}); },
       [](Commands& t) { EXPECT_EQ(t.folder_of("a3"), "deleted-a"); }},
      {"flag",
       // One of the two is flagged: both become complete.
       [](Commands& t) {
         t.select({"a2", "a4"});
         // The flag is set in the loaded list alone and not in the cache, as that list is where
         // the command looks for the state of the selected messages.
         for (auto& m : t.app_.list.messages)
           if (m.id == "a2") m.flag = model::FlagStatus::Flagged;
       },
       [](Commands& t) {
         // The queue keeps the operations of earlier cases, so only the last entry belongs to this
         // one. It has to name both messages, the unflagged one too.
         const auto ops = t.queued();
         ASSERT_FALSE(ops.empty());
         const auto* flag = std::get_if<model::Op::Flag>(&ops.back().op.value);
         ASSERT_TRUE(flag);
         EXPECT_EQ(flag->status, model::FlagStatus::Complete);
         EXPECT_THAT(flag->ids, ::testing::UnorderedElementsAre("a2", "a4"));
       }},
      {"read", [](Commands& t) { t.select({"a4"}); },
       [](Commands& t) {
         const auto* op = std::get_if<model::Op::MarkRead>(&t.queued().back().op.value);
         ASSERT_TRUE(op);
         EXPECT_TRUE(op->read);
       }},
      {"unread",
       [](Commands& t) {
         t.select({"h1"});
         // Marked as read in the loaded list first, so that the command has a read message to turn
         // back.
         for (auto& m : t.app_.list.messages)
           if (m.id == "h1") m.is_read = true;
       },
       [](Commands& t) {
         const auto* op = std::get_if<model::Op::MarkRead>(&t.queued().back().op.value);
         ASSERT_TRUE(op);
         EXPECT_FALSE(op->read);
       }},
      // Nothing selected: the dialog opens all the same, for no messages.
      {"move", nothing,
       [](Commands& t) {
         ASSERT_TRUE(t.app_.menus.move_items);
         EXPECT_TRUE(t.app_.menus.move_items->ids.empty());
       }},
      {"undo", nothing, [](Commands& t) { EXPECT_FALSE(t.toast_texts().empty()); }},
      {"search", [](Commands& t) { t.app_.panes.keys.focus_search = false; },
       [](Commands& t) {
         // The before step cleared this, so a true here comes from the command. View 0 is Mail,
         // the surface that has to be in front for the search.
         EXPECT_TRUE(t.app_.panes.keys.focus_search);
         EXPECT_EQ(t.app_.panes.current_view, 0);
       }},
      {"sync", nothing, [](Commands& t) { EXPECT_EQ(t.sync_all_sent(), 1u); }},
      {"split_right", nothing,
       [pane_event](Commands& t) {
         // The event is held in a local because get_if returns a pointer into it.
         const auto e = pane_event(t);
         const auto* split = std::get_if<mod::pane_event::SplitPane>(&e);
         ASSERT_TRUE(split);
         EXPECT_EQ(split->side, panes::DropZone::Right);
         EXPECT_EQ(split->pane, t.app_.panes.workspace.focused);
       }},
      {"split_down", nothing,
       [pane_event](Commands& t) {
         const auto e = pane_event(t);
         ASSERT_TRUE(std::holds_alternative<mod::pane_event::SplitPane>(e));
         EXPECT_EQ(std::get<mod::pane_event::SplitPane>(e).side, panes::DropZone::Bottom);
       }},
      {"close_tab", nothing,
       [pane_event](Commands& t) {
         const auto e = pane_event(t);
         // The queued event is not carried out here, so the workspace still has the tab, and the
         // surface to expect can be worked out from the focused pane.
         const auto& ws = t.app_.panes.workspace;
         ASSERT_TRUE(std::holds_alternative<mod::pane_event::CloseTab>(e));
         EXPECT_EQ(std::get<mod::pane_event::CloseTab>(e).surface,
                   panes::collect_tabs(ws, ws.focused).second);
       }},
      {"zoom", nothing,
       [pane_event](Commands& t) {
         EXPECT_TRUE(std::holds_alternative<mod::pane_event::ToggleZoom>(pane_event(t)));
       }},
      {"folders", [](Commands& t) { t.app_.panes.show_folder_pane = true; },
       [](Commands& t) {
         // The command is a toggle: from true, set in the before step, it has to end at false, and
         // the layout is saved along with it.
         EXPECT_FALSE(t.app_.panes.show_folder_pane);
         EXPECT_TRUE(t.setting("workspace"));
       }},
      {"layout_mailboxes", nothing,
       // One pane per mailbox.
       [](Commands& t) { EXPECT_EQ(pane_count(t.app_), 2u); }},
      {"layout_single", nothing, [](Commands& t) { EXPECT_EQ(pane_count(t.app_), 1u); }},
      {"layout_cal", nothing, [](Commands& t) { EXPECT_EQ(pane_count(t.app_), 2u); }},
      {"calendar", nothing, surface(1)},
      {"people", nothing, surface(2)},
      {"tasks", nothing, surface(3)},
      {"mail", nothing, surface(0)},
      {"add_account", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.add_account_form); }},
      {"add_shared", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.menus.shared_mailbox.open()); }},
      {"cache", nothing, page(SettingsTab::Mailboxes)},
      // The page it showed last.
      {"settings", [](Commands& t) { t.app_.settings_tab = SettingsTab::Tags; },
       page(SettingsTab::Tags)},
      {"agents", nothing, page(SettingsTab::Background)},
      {"signatures", nothing, page(SettingsTab::Signatures)},
      {"rules", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.menus.rules_window); }},
      {"rule_from_msg", focus_a2, [](Commands& t) { EXPECT_TRUE(t.app_.menus.rule_editor); }},
      {"run_rules", nothing, [](Commands& t) { EXPECT_FALSE(t.toast_texts().empty()); }},
      {"new_smart", [](Commands& t) { t.app_.list.search_text = "from:ada"; },
       [](Commands& t) {
         // The editor starts from what stands in the search box, so a search can be kept without
         // typing it again.
         ASSERT_TRUE(t.app_.mail_views.smart_folder_editor);
         EXPECT_EQ(t.app_.mail_views.smart_folder_editor->query, "from:ada");
       }},
      {"tag_msgs",
       [](Commands& t) {
         t.select({"a1", "a2"});
       },
       [](Commands& t) {
         ASSERT_TRUE(t.app_.reading.tag_picker);
         // The picker takes the ids of the selection when it opens, and starts with no filter
         // typed.
         EXPECT_EQ(t.app_.reading.tag_picker->targets, (Ids{"a1", "a2"}));
         EXPECT_EQ(t.app_.reading.tag_picker->filter, "");
       }},
      {"manage_tags", nothing, page(SettingsTab::Tags)},
      {"new_folder", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.actions.new_folder); }},
      {"check_updates", nothing,
       [](Commands& t) {
         // No worker answers the request, so the state stays at Checking and can be seen.
         EXPECT_TRUE(
             std::holds_alternative<mod::UpdateState::Checking>(t.app_.updates.state.value));
       }},
      {"theme_dark", [](Commands& t) { t.app_.theme_applied = true; },
       theme(mod::ThemeChoice::Dark, "dark")},
      {"theme_light", [](Commands& t) { t.app_.theme_applied = true; },
       theme(mod::ThemeChoice::Light, "light")},
      {"theme_system", [](Commands& t) { t.app_.theme_applied = true; },
       theme(mod::ThemeChoice::System, "system")},
      {"pane_right", nothing, reading_pane(mod::ReadingPanePos::Right, "right")},
      {"pane_bottom", nothing, reading_pane(mod::ReadingPanePos::Bottom, "bottom")},
      {"pane_off", nothing, reading_pane(mod::ReadingPanePos::Off, "off")},
      {"shortcuts", nothing, [](Commands& t) { EXPECT_TRUE(t.app_.panes.keys.shortcuts_window); }},
      // Last: it deletes the sender's mail.
      {"block_sender", focus_a2,
       [](Commands& t) { EXPECT_FALSE(t.toast_texts().empty() && t.queued().empty()); }},
  };
  // The rest have tests of their own below.
  const std::set<std::string_view> own = {"offline", "density", "conversations"};
  // Starts out with the exceptions, so the loop over COMMANDS at the end passes them as well.
  std::set<std::string_view> covered(own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    covered.insert(c.id);
    fresh();
    c.before(*this);
    // Taken after the before step, so only repaints asked for by the command count. The counter is
    // never reset, hence the comparison with the number before: every command has to ask for at
    // least one.
    const int repaints = host_.repaints;
    run(c.id);
    EXPECT_GT(host_.repaints, repaints);
    c.check(*this);
  }
  // Expected and not asserted, so one run names all the commands without a case.
  for (const Command& c : COMMANDS) EXPECT_TRUE(covered.count(c.id)) << c.id;
}

// The nine commands on the open message do nothing at all without one.
TEST_F(Commands, MessageCommandsWithNothingOpenDoNothing) {
  select({"a1"});  // a selection alone is not an open message
  // Compared as a count, so it doesn't matter whether the fixture starts with operations of its
  // own.
  const auto queued_before = queued().size();
  for (const char* id : {"summarize", "sender_card", "unsubscribe", "block_sender",
                         "event_from_msg", "rule_from_msg", "reply", "reply_all", "forward"}) {
    SCOPED_TRACE(id);
    // Nothing is reset between the nine, as none of them may leave a trace; one that did would
    // also fail the turns after it.
    run(id);
    EXPECT_TRUE(app_.toasts.empty());
    EXPECT_TRUE(app_.actions.compose_windows.empty());
    EXPECT_FALSE(app_.reading.sender_card);
    EXPECT_FALSE(app_.actions.calendar.editor);
    EXPECT_FALSE(app_.menus.rule_editor);
    EXPECT_TRUE(hooks_.empty());
    EXPECT_TRUE(fast_commands().empty());
    EXPECT_EQ(queued().size(), queued_before);
  }
}

TEST_F(Commands, OfflineTwiceQueuesThenSyncsAndReplays) {
  // Holds the same flag the App holds. The command has to store into that flag: giving the App a
  // new one would pass a look at app_.offline, but leave the other holders reading the old value.
  auto shared = app_.offline;  // the workers' copy
  run("offline");
  EXPECT_TRUE(shared->load());
  EXPECT_EQ(toast_texts(), Ids{"Working offline. Changes are queued."});
  // Going offline sends nothing. Both counters drain as they read, so the 1 and 1 after the second
  // run belong to coming back online alone.
  EXPECT_EQ(sync_all_sent(), 0u);
  EXPECT_EQ(replays(), 0u);
  run("offline");
  EXPECT_FALSE(shared->load());
  // Toasts add up within a test, so the first message is still in the list.
  EXPECT_EQ(toast_texts(), (Ids{"Working offline. Changes are queued.", "Back online"}));
  EXPECT_EQ(sync_all_sent(), 1u);
  EXPECT_EQ(replays(), 1u);
}

TEST_F(Commands, ConversationsRebuildsTheRowsAndDensityDoesNot) {
  const bool was = app_.list.conversations;
  // Emptied by hand as a marker: rows still missing afterwards mean no rebuild, rows present mean
  // there was one.
  app_.list.rows.clear();
  run("density");
  EXPECT_TRUE(app_.list.rows.empty());
  // The expected word follows the live flag, so the test needn't know which density the App starts
  // with.
  EXPECT_EQ(setting("density"), app_.mail_views.compact ? "compact" : "comfortable");
  run("density");
  EXPECT_EQ(setting("density"), app_.mail_views.compact ? "compact" : "comfortable");
  run("conversations");
  EXPECT_NE(app_.list.conversations, was);
  EXPECT_FALSE(app_.list.rows.empty());
  // Written as "1" for on and "0" for off. Starting from on, the first run stores "0" and the
  // second "1" again.
  EXPECT_EQ(setting("conversations"), was ? "0" : "1");
  app_.list.rows.clear();
  run("conversations");
  EXPECT_FALSE(app_.list.rows.empty());
  EXPECT_EQ(setting("conversations"), was ? "1" : "0");
}

TEST_F(Commands, DockCommandsGoByTheirPrefixAndIgnoreUnknownSides) {
  // The side is what remains once the prefix is gone, in either case of letters: "upcoming_LEFT"
  // docks left. A repeated prefix goes as well, so "upcoming_upcoming_top" docks at the top. With
  // "x" or nothing left over, no side is known and the command changes nothing.
  const struct {
    const char* id;
    std::optional<settings::Dock> dock;
  } cases[] = {
      {"upcoming_LEFT", settings::Dock::Left},
      {"upcoming_upcoming_top", settings::Dock::Top},
      {"upcoming_x", std::nullopt},
      {"upcoming_", std::nullopt},
      {"no_such_command", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A start that no docking case ends with: hidden and at the bottom, where the cases expect it
    // shown, at the left or at the top.
    app_.agenda.show = false;
    app_.agenda.dock = settings::Dock::Bottom;
    app_.agenda.collapsed = true;
    app_.agenda.days = 14;
    // Without the old row, finding one afterwards proves that this command saved it, and finding
    // none that an unknown side wrote nothing.
    exec("DELETE FROM settings WHERE k = 'agenda'");
    run(c.id);
    if (c.dock) {
      // Shown and moved, but still collapsed and still 14 days: docking leaves those two alone,
      // unlike the plain "upcoming" command, which also expands.
      EXPECT_EQ(agenda_ui::saved_layout(app_.agenda), (settings::Saved{true, *c.dock, true, 14}));
      EXPECT_EQ(settings::agenda_from_setting(setting("agenda")),
                agenda_ui::saved_layout(app_.agenda));
    } else {
      EXPECT_EQ(agenda_ui::saved_layout(app_.agenda),
                (settings::Saved{false, settings::Dock::Bottom, true, 14}));
      EXPECT_FALSE(setting("agenda"));
    }
  }
}

TEST_F(Commands, FoldersAndQueriesOpenHereOrOnlyQueueANewPane) {
  // In a new pane: only the request; the list, the view and the saved
  // workspace stay as they were.
  show_surface(app_, 1);
  // Removed only after the switch to the Calendar, so that a row found later can't come from that
  // step; the pane events are cleared here for the same reason.
  exec("DELETE FROM settings WHERE k = 'workspace'");
  app_.panes.pane_events.clear();
  const auto title = app_.list.list_title;
  run_command(app_, host_, {CommandTarget::Folder{"projects-a", "Projects", me_}}, true);
  run_command(app_, host_, {CommandTarget::Query{"tag:\"Red\"", "Red"}}, true);
  // Asserted before the two are taken by position; they wait in the order of the calls, folder
  // first.
  ASSERT_EQ(app_.panes.pane_events.size(), 2u);
  const auto* a = std::get_if<mod::pane_event::OpenInNewPane>(&app_.panes.pane_events[0]);
  const auto* b = std::get_if<mod::pane_event::OpenInNewPane>(&app_.panes.pane_events[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->source, (model::ListSource{model::ListSource::Folder{"projects-a"}}));
  EXPECT_EQ(a->title, "Projects");
  EXPECT_EQ(a->mailbox, me_);
  EXPECT_EQ(b->source, (model::ListSource{model::ListSource::Query{"tag:\"Red\""}}));
  // A query belongs to no single mailbox, so its request carries none, where the folder's carries
  // its own.
  EXPECT_FALSE(b->mailbox);
  EXPECT_EQ(app_.list.list_title, title);
  EXPECT_EQ(app_.panes.current_view, 1);
  EXPECT_FALSE(setting("workspace"));

  // Here, from the Calendar: Mail comes to the front, then the location.
  run_command(app_, host_, {CommandTarget::Folder{"projects-a", "Projects", me_}}, false);
  EXPECT_EQ(app_.panes.current_view, 0);
  EXPECT_EQ(app_.list.list_source, (model::ListSource{model::ListSource::Folder{"projects-a"}}));
  EXPECT_EQ(app_.list.list_title, "Projects");
  EXPECT_EQ(app_.list.current_mailbox, me_);
  // Opening here saves the workspace, which the two requests for a new pane above did not.
  EXPECT_TRUE(setting("workspace"));
  run_command(app_, host_, {CommandTarget::Query{"tag:\"Red\"", "Red"}}, false);
  EXPECT_EQ(app_.list.list_title, "Red");
  // The folder opened just before had set the mailbox, so the query has to clear it and not merely
  // leave it alone.
  EXPECT_FALSE(app_.list.current_mailbox);
}

TEST_F(Commands, SettingsSyncWakesTheWorkerWhenThereIsOne) {
  auto [tx, rx] = util::make_channel<util::Wake>();
  // The App gets the sending end and the test keeps the receiving one in the worker's place. With
  // a channel to wake there is nothing to explain, so no toast appears.
  app_.engine->settings_sync = tx;
  run("sync_now");
  EXPECT_TRUE(rx.try_recv().has_value());
  EXPECT_TRUE(app_.toasts.empty());
}

TEST_F(Commands, TaggingNothingSaysSo) {
  run("tag_msgs");
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text, "Select messages to tag first");
  EXPECT_EQ(app_.toasts[0].kind, mod::ToastKind::Error);
  // The picker stays shut, unlike the "move" command, which opens its dialog even for no messages.
  EXPECT_FALSE(app_.reading.tag_picker);
}

}  // namespace
}  // namespace ui::cmdk
