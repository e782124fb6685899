// The Upcoming pane's stored layout and dismissed items, and every action
// its controls collect, carried out over the actions' scratch cache (New
// York time, Wednesday, March 12, 2025, 10:10).
#include <gtest/gtest.h>

#include "ui/calendar/view.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/agenda.hpp"
#include "ui/mod/workspace.hpp"

namespace ui::agenda_ui {
namespace {

using A = AgendaAction;
using mod::testing::local_time;
using settings::Dock;

// Each test works on the fixture's app and database. Actions go through the same function the pane
// uses, and results are read back from the pane, the stored settings, the toasts or the fake host.
class UpcomingActions : public mod::testing::Actions {
 protected:
  // The base set-up comes first, as the lines after it use the app and the clock it prepares.
  void SetUp() override {
    Actions::SetUp();
    app_.actions.calendar = calendar::new_calendar_view(now_);
    mod::install_panes(app_);
  }
  std::optional<std::string> setting(std::string_view key) { return store::get_setting(db(), key); }
  // ASSERT in a helper returns from the helper only. A failed write is recorded, but the calling
  // test goes on.
  void put(std::string_view key, const std::string& value) {
    ASSERT_TRUE(store::set_setting(db(), key, value).ok());
  }
  // One call stands for what the controls collected in one frame, so the order within the list
  // matters.
  void apply(std::vector<A> actions) { apply_agenda_actions(app_, actions); }
  // The message id is fixed, so an item's dismissal key is "a1|" followed by its start.
  static agenda::AgendaItem item(int64_t start, int64_t end) {
    agenda::AgendaItem i;
    i.message_id = "a1";
    i.title = "Budget review";
    i.who = "Ann";
    i.snippet = "Can we review the budget at 2pm?";
    i.link = "https://meet.example/r";
    i.start = start;
    i.end = end;
    return i;
  }
};

TEST_F(UpcomingActions, TheStoredLayoutIsReadWholeOrNotAtAll) {
  struct Case {
    std::string text;
    settings::Saved want;
  };
  const settings::Saved defaults;
  EXPECT_EQ(saved_layout(load_agenda_state(db())), defaults);
  EXPECT_TRUE(load_agenda_state(db()).dismissed.empty());
  // One bad field discards the whole record. With dock "right" in lower case, the valid show,
  // collapsed and days are dropped too, and so it is with a missing days or with 10, while 7, 14
  // and 30 are taken. An unknown extra field does no harm.
  const Case cases[] = {
      {R"({"show":true,"dock":"Right","collapsed":false,"days":10})", defaults},
      {R"({"show":false,"dock":"Left","collapsed":true,"days":7})", {false, Dock::Left, true, 7}},
      {R"({"show":true,"dock":"Top","collapsed":false,"days":14})", {true, Dock::Top, false, 14}},
      {R"({"show":true,"dock":"Bottom","collapsed":true,"days":30})",
       {true, Dock::Bottom, true, 30}},
      {R"({"show":false,"dock":"right","collapsed":true,"days":14})", defaults},
      {R"({"show":false,"dock":"Left","collapsed":true})", defaults},
      {R"({"show":false,"dock":"Left","collapsed":true,"days":14,"extra":1})",
       {false, Dock::Left, true, 14}},
      {"not json", defaults},
  };
  for (const auto& c : cases) {
    put(settings::kAgendaKey, c.text);
    const AgendaPane pane = load_agenda_state(db());
    EXPECT_EQ(saved_layout(pane), c.want) << c.text;
    // A freshly loaded pane asks for a scan whatever the stored text was, even when that text was
    // unusable.
    EXPECT_TRUE(pane.scan_soon);
    EXPECT_FALSE(pane.scanning);
  }

  // The list follows the same rule: one entry that isn't a string loses them all, so "m1|100" goes
  // together with the 2.
  const std::pair<const char*, std::vector<std::string>> dismissed[] = {
      {R"(["m1|100","m2|200"])", {"m1|100", "m2|200"}},
      {R"(["m1|100",2])", {}},
      {"{}", {}},
      {"", {}},
  };
  for (const auto& [text, want] : dismissed) {
    put(kDismissedKey, text);
    EXPECT_EQ(load_agenda_state(db()).dismissed, want) << text;
  }

  app_.agenda = load_agenda_state(db());
  app_.agenda.show = true;
  app_.agenda.dock = Dock::Right;
  app_.agenda.collapsed = false;
  app_.agenda.days = 7;
  mod::save_agenda_layout(app_);
  // The text is compared as a whole, so the order of the fields and the lack of spaces are part of
  // what is checked.
  EXPECT_EQ(setting(settings::kAgendaKey),
            R"({"show":true,"dock":"Right","collapsed":false,"days":7})");
}

TEST_F(UpcomingActions, TheFourHundredAndFirstDismissalDropsTheOldest) {
  // These fill the list to its limit with m0 to m399. The dismissal below would be the 401st, so
  // m0 goes, m1 becomes the front and the new key stands at the back.
  for (int i = 0; i < 400; ++i) app_.agenda.dismissed.push_back("m" + std::to_string(i) + "|1");
  app_.agenda.items = {item(now_ + 3'600, now_ + 7'200)};
  // The shown list starts out with the item in it; otherwise finding it empty at the end would
  // prove nothing.
  app_.agenda.shown = app_.agenda.items;
  apply({{A::Dismiss{"a1|" + std::to_string(now_ + 3'600)}}});
  const auto stored = util::json::from_json<std::vector<std::string>>(*setting(kDismissedKey));
  ASSERT_TRUE(stored.ok());
  ASSERT_EQ(stored->size(), 400u);
  EXPECT_EQ(stored->front(), "m1|1");
  EXPECT_EQ(stored->back(), "a1|" + std::to_string(now_ + 3'600));
  // The pane's own list is trimmed too, not only the stored copy.
  EXPECT_EQ(*stored, app_.agenda.dismissed);
  // The shown list is rebuilt at once: the next frame no longer lists it.
  EXPECT_TRUE(app_.agenda.shown.empty());
}

TEST_F(UpcomingActions, AFoundItemBecomesTheEditorsDraft) {
  struct Case {
    int64_t length;
    agenda::AgendaKind kind;
    bool all_day;
    int64_t minutes;
    const char* show_as;
  };
  // Lengths are in seconds. 300 is 5 minutes and is raised to 15; 1,019 is just short of 17
  // minutes and is cut to 16; 5,400 gives 90; three days would be 4,320 minutes and are held to
  // 1,440. Only the all-day row is shown as free.
  const Case cases[] = {
      {300, agenda::AgendaKind::Event, false, 15, "busy"},
      {16 * 60 + 59, agenda::AgendaKind::Event, false, 16, "busy"},
      {90 * 60, agenda::AgendaKind::Travel, false, 90, "busy"},
      {3 * 86'400, agenda::AgendaKind::Maintenance, false, 1'440, "busy"},
      {86'400, agenda::AgendaKind::Due, true, 1'440, "free"},
  };
  for (const auto& c : cases) {
    // The app lives through the whole loop and the toasts are compared as a complete list, so
    // those of the previous case must go first.
    app_.toasts.clear();
    const int64_t start = local_time(2025, 3, 13, 14);
    auto found = item(start, start + c.length);
    found.kind = c.kind;
    found.all_day = c.all_day;
    apply({{A::AddToCalendar{found}}});
    const auto& draft = app_.actions.calendar.editor;
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->duration_min, c.minutes) << c.length;
    EXPECT_EQ(draft->show_as, c.show_as) << c.length;
    EXPECT_EQ(draft->all_day, c.all_day);
    EXPECT_EQ(draft->subject, "Budget review");
    EXPECT_EQ(draft->location, "https://meet.example/r");
    EXPECT_EQ(draft->date_text, "2025-03-13");
    // The literal is split before "Budget" because a hex escape takes in each hex digit that
    // follows: the B would otherwise be read as part of \x9c.
    EXPECT_EQ(draft->body,
              "Can we review the budget at 2pm?\n\nFrom Ann\xe2\x80\x99s message \xe2\x80\x9c"
              "Budget review\xe2\x80\x9d.");
    EXPECT_EQ(toast_texts(),
              (std::vector<std::string>{"Check the details, then save it to your calendar."}));
  }
  // A blank form replaces it, without a toast.
  app_.toasts.clear();
  apply({{A::NewEvent{}}});
  ASSERT_TRUE(app_.actions.calendar.editor);
  EXPECT_EQ(app_.actions.calendar.editor->subject, "");
  EXPECT_TRUE(app_.toasts.empty());
}

TEST_F(UpcomingActions, EveryActionInTheOrderCollected) {
  AgendaPane& pane = app_.agenda;
  // A recent scan and no request for one are set up first, so that both changes made by Rescan can
  // be seen.
  pane.last_scan_at = host_.now();
  pane.scan_soon = false;
  // All ten go in as one batch. Only one event's details are open at a time, so toggling e2 after
  // e1 leaves e2.
  apply({{A::ToggleDetails{"e1"}},
         {A::ToggleDetails{"e2"}},
         {A::OpenLink{"https://meet.example/j"}},
         {A::OpenLink{"file:///etc/passwd"}},
         {A::OpenLink{"javascript:alert(1)"}},
         {A::OpenMessage{"a2"}},
         {A::SetDays{30}},
         {A::Rescan{}},
         {A::Hide{}},
         {A::SetCollapsed{true}}});
  EXPECT_EQ(pane.expanded, "e2");
  // The host is asked for each; the real one opens http, https and mailto
  // only, and a refusal is ignored.
  EXPECT_EQ(host_.opened, (std::vector<std::string>{"https://meet.example/j", "file:///etc/passwd",
                                                    "javascript:alert(1)"}));
  // Opening a message isn't done on the spot: it is queued as a pane event that carries the id.
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  EXPECT_EQ(std::get<mod::pane_event::OpenMessageTab>(app_.panes.pane_events[0]).id, "a2");
  EXPECT_TRUE(pane.scan_soon);
  EXPECT_FALSE(pane.last_scan_at);
  EXPECT_FALSE(pane.show);
  EXPECT_TRUE(pane.collapsed);
  // One stored record holds the new range, the hiding and the collapse; the dock was not touched
  // by this batch.
  EXPECT_EQ(setting(settings::kAgendaKey),
            R"({"show":false,"dock":"Right","collapsed":true,"days":30})");
  // Of the ten actions only Hide leaves a toast.
  EXPECT_EQ(toast_texts(), (std::vector<std::string>{"Upcoming is hidden. Bring it back from View, "
                                                     "or Ctrl+K \xe2\x96\xb8 Upcoming."}));

  // Docking shows the pane again and keeps it collapsed; the same event
  // toggled twice closes its details.
  apply({{A::SetDock{Dock::Bottom}}, {A::ToggleDetails{"e2"}}, {A::SetCollapsed{false}}});
  EXPECT_TRUE(pane.show);
  EXPECT_FALSE(pane.expanded);
  EXPECT_EQ(setting(settings::kAgendaKey),
            R"({"show":true,"dock":"Bottom","collapsed":false,"days":30})");
  // Hide then dock in one frame ends shown; dock then hide ends hidden.
  apply({{A::Hide{}}, {A::SetDock{Dock::Left}}});
  EXPECT_TRUE(pane.show);
  apply({{A::SetDock{Dock::Top}}, {A::Hide{}}});
  EXPECT_FALSE(pane.show);
  // Hiding doesn't undo the docking done just before it: the pane keeps its new side while out of
  // sight.
  EXPECT_EQ(pane.dock, Dock::Top);
}

TEST_F(UpcomingActions, OpenInCalendarShowsTheDay) {
  auto& view = app_.actions.calendar;
  view.dirty = false;
  // The day is April 2, three weeks after the fixture's today, so the view has to move to pass.
  apply({{A::OpenInCalendar{"e9", date::year{2025} / 4 / 2}}});
  EXPECT_EQ(view.date, date::year{2025} / 4 / 2);
  EXPECT_EQ(view.mode, calendar::CalMode::Day);
  EXPECT_EQ(view.selected, "e9");
  EXPECT_TRUE(view.dirty);
  EXPECT_EQ(app_.panes.current_view, 1);
  const auto& ws = app_.panes.workspace;
  // The calendar may be one of several surfaces, so it is looked for among them all and not at a
  // fixed place.
  EXPECT_TRUE(std::any_of(ws.surfaces.begin(), ws.surfaces.end(), [](const auto& s) {
    return std::holds_alternative<panes::SurfaceKind::Calendar>(s.kind.v);
  }));
}

}  // namespace
}  // namespace ui::agenda_ui
