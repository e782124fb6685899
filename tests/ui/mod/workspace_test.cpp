/*
 * Exercises the pane workspace against a scratch database: saved layouts, pane events, preset
 * layouts, saved views, inbox split tabs and requests from other processes. A test usually seeds
 * the store, calls start(), queues events or requests, and then looks at the workspace, the live
 * and parked mail lists, the toasts and the saved setting. Commands for the engine end up in
 * channels that the fixture holds, and drafts in a vector, so both can be checked without workers.
 * Reading a layout back goes through a second App on the same database file. Data that the window
 * should see at start-up has to be stored before start() or reopen().
 */
#include "ui/mod/workspace.hpp"

#include <gmock/gmock.h>

#include "settings/accounts.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/smart_folders.hpp"
#include "store/store_fixture.hpp"
#include "tags/autolabel.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"

namespace ui::mod {
namespace {

using model::ListSource;
using panes::DropZone;
using Kind = panes::SurfaceKind;
using panes::Workspace;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace ev = pane_event;

// An App over a scratch cache, with channels in place of the workers.
class Panes : public store::testing::StoreTest {
 protected:
  // The mailbox and its folders are stored before reload_mailboxes(), which would otherwise give
  // the App an empty set. install_panes() is left to start(), so that a test can still add
  // messages or settings first.
  void SetUp() override {
    StoreTest::SetUp();
    mailbox_ = add_mailbox("me@corp.example");
    folders(mailbox_, "");
    // The App gets a store of its own on the same file, so what a test writes through db() reaches
    // the App by way of the database, and the other way round.
    auto second = store::open(path());
    ASSERT_TRUE(second.ok());
    app_.host = &host_;
    app_.store.emplace(std::move(second).value());
    auto [sync, sync_rx] = util::make_channel<engine::SyncCommand>();
    auto [fast, fast_rx] = util::make_channel<engine::FastCommand>();
    auto [events_tx, events] = util::make_channel<engine::EngineEvent>();
    // The fixture keeps the far ends of the three channels: the receivers to read back what the
    // App sends, the sender to stand where a worker would be.
    sync_rx_.emplace(std::move(sync_rx));
    fast_rx_.emplace(std::move(fast_rx));
    events_tx_.emplace(std::move(events_tx));
    app_.engine.emplace(EngineLink{sync, fast, std::move(events), {}});
    reload_mailboxes(app_);
    // Replaces the opening of a compose window with a list of the requested drafts. The callback
    // holds this, so it must not be called after the fixture is gone.
    app_.panes.open_compose = [this](App&, compose::ComposeState s) { drafts_.push_back(s); };
  }

  void folders(int64_t mailbox, const std::string& prefix) {
    auto f = [&](std::string id, std::optional<std::string> wk, std::string name) {
      store::Folder x;
      x.id = prefix + id;
      x.mailbox_id = mailbox;
      x.name = std::move(name);
      x.well_known = std::move(wk);
      return x;
    };
    ASSERT_TRUE(
        store::sync_folders(db(), mailbox,
                            {f("inbox", "inbox", "Inbox"), f("projects", std::nullopt, "Projects")})
            .ok());
  }

  // Kept apart from SetUp() because installing the panes takes up the stored workspace; anything
  // it should find has to be written before this call.
  void start() { install_panes(app_); }

  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : app_.toasts) out.push_back(t.text);
    return out;
  }
  // Empties the fast channel and keeps the ids of the body requests. Other commands are thrown
  // away on the way, so a later call sees just what was sent since, and fetched() and replays()
  // take commands from each other.
  std::vector<std::string> fetched() {
    std::vector<std::string> out;
    for (auto r = fast_rx_->try_recv(); r.has_value(); r = fast_rx_->try_recv())
      if (auto* f = std::get_if<engine::FastCommand::FetchBody>(&r.value->value))
        out.push_back(f->message_id);
    return out;
  }
  // Drains the same channel as fetched(), adding 1 for each queue replay and 0 for any other
  // command.
  size_t replays() {
    size_t n = 0;
    for (auto r = fast_rx_->try_recv(); r.has_value(); r = fast_rx_->try_recv())
      n += std::holds_alternative<engine::FastCommand::ReplayQueue>(r.value->value);
    return n;
  }
  // Plays one frame's worth of pane changes: queue the events, apply them in order, then make the
  // list of the focused tab the live one. Without the last step live_list() could still belong to
  // the tab that had the focus before.
  void apply(std::vector<PaneEvent> events) {
    for (auto& e : events) app_.panes.pane_events.push_back(std::move(e));
    apply_pane_events(app_);
    activate_focused_tab(app_);
  }
  Workspace& ws() { return app_.panes.workspace; }
  std::vector<uint64_t> leaves() { return panes::collect_leaf_ids(ws().root); }
  // Needs a tree whose root is a split; on a single pane std::get throws and the test fails.
  const panes::Split& root_split() { return std::get<panes::Split>(ws().root.v); }
  std::optional<std::string> saved() { return store::get_setting(db(), "workspace"); }
  // Points the live list at a folder directly, without an event. Nothing is saved by this, so a
  // test that reads the setting back has to call save_workspace() itself.
  void show_folder(const std::string& id, const std::string& title) {
    live_list(app_).list_source = ListSource{ListSource::Folder{id}};
    live_list(app_).list_title = title;
    live_list(app_).current_mailbox = mailbox_;
  }
  // A fresh App reading what this one saved.
  std::unique_ptr<App> reopen() {
    // Follows the same order as SetUp() and start(): store, mailboxes, panes. The new App gets no
    // engine, and it shares the fake host with app_. The check below is an EXPECT because a fatal
    // assertion can't be used in a function that returns a value.
    auto other = std::make_unique<App>();
    other->host = &host_;
    auto s = store::open(path());
    EXPECT_TRUE(s.ok());
    other->store.emplace(std::move(s).value());
    reload_mailboxes(*other);
    install_panes(*other);
    return other;
  }

  int64_t mailbox_ = 0;
  testing::FakeHost host_;
  App app_;
  // The channel ends are optional because they exist only once SetUp() has made the channels.
  std::optional<util::Receiver<engine::SyncCommand>> sync_rx_;
  std::optional<util::Receiver<engine::FastCommand>> fast_rx_;
  std::optional<util::Sender<engine::EngineEvent>> events_tx_;
  std::vector<compose::ComposeState> drafts_;
};

// --- saved form ----------------------------------------------------------------

TEST_F(Panes, SavedFormOfANewWindow) {
  // Pins the exact text, since stored layouts must stay readable. It is an array of three: the
  // workspace, the location of each mail tab by its mail number, and whether the folder pane is
  // shown. Panes and tabs take ids from one counter: pane 1, tab 2, next 3.
  start();
  EXPECT_EQ(
      workspace_json(app_),
      R"([{"root":{"Leaf":{"id":1,"tabs":[2],"active":2}},)"
      R"("surfaces":[{"id":2,"kind":{"Mail":0},"title":""}],"focused":1,"next":3,"zoomed":null},)"
      R"({"0":"u:inbox"},true])");
}

TEST_F(Panes, AFolderAndItsSplitTabComeBack) {
  start();
  // The title is set without a split tab's name, yet comes back as "Projects · VIP": it is put
  // together again from the folder and the tab on loading, as the saved text holds just the folder
  // id and "vip" with a 0x1f character between them. The mailbox is found again too, though it
  // isn't in the text.
  show_folder("projects", "Projects");
  live_list(app_).split_tab = "vip";
  save_workspace(app_);
  EXPECT_THAT(*saved(), HasSubstr(R"({"0":"f:projects\u001fvip"})"));
  auto other = reopen();
  const ListModel& live = live_list(*other);
  EXPECT_EQ(live.list_source, (ListSource{ListSource::Folder{"projects"}}));
  EXPECT_EQ(live.list_title, "Projects \xc2\xb7 VIP");
  EXPECT_EQ(live.split_tab, "vip");
  EXPECT_EQ(live.current_mailbox, mailbox_);
}

// Each text is given to mail tab 1, which sits behind tab 0 in the same pane and so is restored as
// a parked list. Texts that can't be resolved fall back to All Inboxes, while a split tab that
// isn't offered is dropped and its location kept.
TEST_F(Panes, SavedLocationsOfOtherTabs) {
  start();
  struct Case {
    const char* what;
    std::string text;  // the saved member of tab 1
    ListSource source;
    std::string title;
    std::string split_tab;
  };
  // The saved text of a query holds no name. The title is looked up by the query, so "size:>1mb"
  // becomes "Big ones" and the unmatched "from:x" gets the general "Smart folder".
  ASSERT_TRUE(store::save_smart_folders(db(), {{"sf1", "Big ones", "size:>1mb"}}).ok());
  // The prefixes tell the kinds apart: "u:" a unified folder, "f:" a folder, "q:" a query, and
  // "flag" alone for flagged mail. A hex escape in a literal takes every hex digit after it, so a
  // split tab starting with a to f couldn't directly follow \x1f here.
  const Case cases[] = {
      {"unified Sent", "u:sentitems", {ListSource::Unified{"sentitems"}}, "All Sent", ""},
      {"unified Inbox", "u:inbox", {ListSource::Unified{"inbox"}}, "All Inboxes", ""},
      {"flagged", "flag", {ListSource::Flagged{}}, "Flagged", ""},
      {"smart folder", "q:size:>1mb", {ListSource::Query{"size:>1mb"}}, "Big ones", ""},
      {"unknown query", "q:from:x", {ListSource::Query{"from:x"}}, "Smart folder", ""},
      {"folder gone", "f:nothing", {ListSource::Unified{"inbox"}}, "All Inboxes", ""},
      {"split tab not offered",
       "u:inbox\x1flabel:gone",
       {ListSource::Unified{"inbox"}},
       "All Inboxes",
       ""},
      {"split tab offered",
       "f:inbox\x1fother",
       {ListSource::Folder{"inbox"}},
       "Inbox \xc2\xb7 Other",
       "other"},
      {"garbage", "zz", {ListSource::Unified{"inbox"}}, "All Inboxes", ""},
  };
  for (const auto& c : cases) {
    settings::Layout l;
    l.workspace = panes::new_workspace(Kind{Kind::Mail{0}});
    // A mail tab has two numbers: 4 is its tab id in the workspace, 1 its mail number, which is
    // the key into mail_states and mail_lists.
    l.workspace.surfaces.push_back({4, Kind{Kind::Mail{1}}, ""});
    std::get<panes::Leaf>(l.workspace.root.v).tabs.push_back(4);
    l.workspace.next = 4;
    l.mail_states = {{0, "u:inbox"}, {1, c.text}};
    ASSERT_TRUE(store::set_setting(db(), "workspace", util::json::to_json(l)).ok());
    auto other = reopen();
    // Tab 0 is active and therefore the live list, which isn't kept in mail_lists; tab 1 is parked
    // there under its mail number.
    const auto& parked = other->panes.mail_lists.at(1);
    EXPECT_EQ(parked.list_source, c.source) << c.what;
    EXPECT_EQ(parked.list_title, c.title) << c.what;
    EXPECT_EQ(parked.split_tab, c.split_tab) << c.what;
    // Just the location was restored, so the list is marked dirty to have its rows loaded.
    EXPECT_TRUE(parked.list_dirty) << c.what;
    EXPECT_EQ(other->panes.max_mail, 1u);
  }
}

TEST_F(Panes, ASearchSavesTheLocationItReplaced) {
  start();
  ListModel& live = live_list(app_);
  // A search isn't written to the saved layout. The location it replaced goes in instead, and with
  // none remembered, the mail tab gets no entry at all, which leaves the empty {} expected below.
  live.saved_location = SavedLocation{{ListSource::Folder{"projects"}}, "Projects", mailbox_};
  live.list_source = ListSource{ListSource::Search{"hello", std::nullopt, std::nullopt}};
  EXPECT_THAT(workspace_json(app_), HasSubstr(R"({"0":"f:projects"})"));
  live.saved_location.reset();
  EXPECT_THAT(workspace_json(app_), HasSubstr(R"(},{},true])"));
}

TEST_F(Panes, VanishedMessageTabsAreDropped) {
  upsert({message("kept", mailbox_, "inbox", 100)});
  start();
  apply({ev::OpenMessageTab{"kept"}});
  // The tab for "gone" is put into the workspace by hand, as no such message is in the store to be
  // opened by an event. The layout saved then has two panes.
  ws().surfaces.push_back({ws().next + 1, Kind{Kind::Message{"gone"}}, "Gone"});
  panes::split(ws(), ws().focused, DropZone::Right, ws().next + 1);
  save_workspace(app_);
  ASSERT_EQ(leaves().size(), 2u);
  auto other = reopen();
  // Losing its one tab also removes the right pane. The mail tab and "kept" remain, both in pane
  // 1, which has to hold the focus.
  EXPECT_EQ(panes::collect_leaf_ids(other->panes.workspace.root).size(), 1u);
  EXPECT_EQ(other->panes.workspace.surfaces.size(), 2u);
  EXPECT_EQ(other->panes.workspace.focused, 1u);

  // The only tab left stays, message or not.
  settings::Layout alone;
  alone.workspace = panes::new_workspace(Kind{Kind::Message{"gone"}});
  ASSERT_TRUE(store::set_setting(db(), "workspace", util::json::to_json(alone)).ok());
  EXPECT_EQ(reopen()->panes.workspace.surfaces.size(), 1u);
}

// Stored texts may be damaged or hostile (views arrive from other
// computers): none may crash, and none that can't give a tree changes the
// start-up workspace.
TEST_F(Panes, DamagedTexts) {
  const std::string leaf = R"({"Leaf":{"id":1,"tabs":[2],"active":2}})";
  const std::string surfaces = R"("surfaces":[{"id":2,"kind":{"Mail":0},"title":""}])";
  // 300 splits nested in each other, each with one child, around a valid pane. The text is
  // well-formed JSON, so it is the depth that must get it refused.
  std::string deep = leaf;
  for (int i = 0; i < 300; ++i)
    deep = R"({"Split":{"id":9,"row":true,"children":[)" + deep + R"(],"sizes":[1.0]}})";
  struct Case {
    const char* what;
    std::string text;
    bool usable;
  };
  const Case cases[] = {
      {"not JSON", "[{", false},
      {"two elements", "[{},{}]", false},
      {"split without children",
       R"([{"root":{"Split":{"id":5,"row":true,"children":[],"sizes":[]}},)" + surfaces +
           R"(,"focused":1,"next":3},{},true])",
       false},
      {"no surfaces", R"([{"root":)" + leaf + R"(,"surfaces":[],"focused":1,"next":3},{},true])",
       false},
      {"too deep", "[{\"root\":" + deep + "," + surfaces + ",\"focused\":1,\"next\":3},{},true]",
       false},
      {"short sizes and a null",
       R"([{"root":{"Split":{"id":5,"row":true,"children":[)" + leaf +
           R"(,{"Leaf":{"id":6,"tabs":[7],"active":7}},{"Leaf":{"id":8,"tabs":[],"active":0}}],"sizes":[null]}},)" +
           R"("surfaces":[{"id":2,"kind":{"Mail":0},"title":""},{"id":7,"kind":"People","title":""}],"focused":99,"next":1,"zoomed":42},{"0":5},false])",
       false},  // a location that isn't text: unreadable
      {"short sizes",
       R"([{"root":{"Split":{"id":5,"row":true,"children":[)" + leaf +
           R"(,{"Leaf":{"id":6,"tabs":[7],"active":7}}],"sizes":[null]}},)" +
           R"("surfaces":[{"id":2,"kind":{"Mail":0},"title":""},{"id":7,"kind":"People","title":""}],"focused":99,"next":1,"zoomed":42},{},false])",
       true},
  };
  // Every text goes in through the setting and a fresh App, as at a real start-up. An unusable one
  // must leave exactly the workspace of a new window, not a half-read tree.
  for (const auto& c : cases) {
    ASSERT_TRUE(store::set_setting(db(), "workspace", c.text).ok());
    auto other = reopen();
    const Workspace& w = other->panes.workspace;
    if (!c.usable) {
      EXPECT_EQ(w, panes::new_workspace(Kind{Kind::Mail{0}})) << c.what;
      continue;
    }
    // The usable text is repaired rather than refused: one null size for two panes becomes 50 and
    // 50, and the counter, stored as 1, is lifted to at least 7, the highest id in the tree.
    // Otherwise new panes or tabs could get ids already in use.
    const auto& split = std::get<panes::Split>(w.root.v);
    EXPECT_THAT(split.sizes, ElementsAre(50.0f, 50.0f)) << c.what;
    EXPECT_GE(w.next, 7u) << c.what;
    EXPECT_FALSE(other->panes.show_folder_pane);
    // Operations run on it as on any tree.
    other->panes.pane_events.push_back(ev::SplitPane{6, DropZone::Bottom});
    other->panes.pane_events.push_back(ev::CloseTab{7});
    apply_pane_events(*other);
    // Two panes, plus one from the split, less pane 6, which goes with its only tab 7, leaves two.
    EXPECT_EQ(panes::collect_leaf_ids(other->panes.workspace.root).size(), 2u) << c.what;
  }
  // The same kind of text is also refused when applied to a running window, and the caller learns
  // of it from the result.
  EXPECT_FALSE(apply_layout_text(app_, cases[2].text));
}

// --- presets ----------------------------------------------------------------

TEST_F(Panes, Presets) {
  start();
  layout_mail_and_today(app_);
  // Applied twice on purpose: a preset builds its layout anew instead of adding to the present
  // one, so there are still two panes.
  layout_mail_and_today(app_);
  EXPECT_EQ(leaves().size(), 2u);
  EXPECT_THAT(root_split().sizes, ElementsAre(64.0f, 36.0f));
  EXPECT_EQ(ws().focused, 1u);
  EXPECT_EQ(*saved(), workspace_json(app_));

  for (const char* address :
       {"a@corp.example", "b@corp.example", "c@corp.example", "d@corp.example"}) {
    const int64_t id = add_mailbox(address, store::MailboxKind::Shared);
    folders(id, std::string(address) + "/");
  }
  reload_mailboxes(app_);
  layout_mailboxes_side_by_side(app_);
  // Five mailboxes exist by now but four panes are made. Each further pane takes half of the last
  // one: 100 becomes 50 and 50, then 50, 25 and 25, then 50, 25, 12.5 and 12.5.
  EXPECT_THAT(root_split().sizes, ElementsAre(50.0f, 25.0f, 12.5f, 12.5f));
  EXPECT_EQ(live_list(app_).list_source, (ListSource{ListSource::Folder{"inbox"}}));
  // Four mail panes make three parked lists, as the focused one is live.
  EXPECT_EQ(app_.panes.mail_lists.size(), 3u);
  EXPECT_EQ(app_.panes.mail_lists.begin()->second.list_title, "Inbox");
  EXPECT_EQ(toasts().back(), "Layout: all mailboxes side by side");

  layout_single(app_);
  EXPECT_EQ(leaves().size(), 1u);
  // Parked lists go with their tabs, so none is left over from the four panes.
  EXPECT_THAT(app_.panes.mail_lists, IsEmpty());
}

// --- pane events ------------------------------------------------------------

TEST_F(Panes, TwoMailTabsInTwoPanes) {
  start();
  show_folder("projects", "Projects");
  // Splitting a mail pane makes a new mail tab, number 1, and focuses it. List 0 is parked from
  // then on.
  apply({ev::SplitPane{1, DropZone::Right}});
  const uint64_t second_pane = ws().focused;
  EXPECT_NE(second_pane, 1u);
  // The new tab shows the same folder under the same title.
  EXPECT_EQ(app_.panes.live_mail, 1u);
  EXPECT_EQ(live_list(app_).list_title, "Projects");
  // Changes list 1 alone. The focus changes below then show that live and parked lists are swapped
  // whole and that neither tab picks up the other's folder.
  live_list(app_).list_source = ListSource{ListSource::Flagged{}};
  live_list(app_).list_title = "Flagged";

  apply({ev::FocusPane{1}});
  EXPECT_EQ(app_.panes.live_mail, 0u);
  EXPECT_EQ(live_list(app_).list_title, "Projects");
  EXPECT_EQ(app_.panes.mail_lists.at(1).list_title, "Flagged");

  apply({ev::FocusPane{second_pane}});
  const uint64_t tab = panes::find_leaf(ws().root, second_pane)->active;
  // The tab is the only one in its pane, so the pane goes too. The focus falls back to pane 1,
  // list 0 becomes live again, and the closed tab's list is dropped instead of parked.
  apply({ev::CloseTab{tab}});
  EXPECT_EQ(app_.panes.live_mail, 0u);
  EXPECT_EQ(live_list(app_).list_title, "Projects");
  EXPECT_THAT(app_.panes.mail_lists, IsEmpty());
  EXPECT_EQ(leaves(), (std::vector<uint64_t>{1}));
}

TEST_F(Panes, SplittingACalendarGivesAllInboxes) {
  start();
  show_folder("projects", "Projects");
  // Both events go in one batch, so the split finds the calendar as the active tab of pane 1.
  // There is no folder to copy from a calendar, and the mail tab hidden behind it, showing
  // Projects, isn't used either.
  apply({ev::OpenKindTab{1, Kind{Kind::Calendar{}}}, ev::SplitPane{1, DropZone::Bottom}});
  EXPECT_FALSE(root_split().row);
  EXPECT_EQ(live_list(app_).list_title, "All Inboxes");
  EXPECT_EQ(live_list(app_).list_source, (ListSource{ListSource::Unified{"inbox"}}));
  EXPECT_EQ(app_.panes.current_view, 0);
}

TEST_F(Panes, DroppingTabs) {
  start();
  apply({ev::SplitPane{1, DropZone::Right}});
  const uint64_t right = ws().focused;
  const uint64_t moved = panes::find_leaf(ws().root, right)->active;
  // Its own pane's edge, as the pane's only tab: nothing.
  const Workspace before = ws();
  apply({ev::MoveTab{moved, right, DropZone::Left}});
  EXPECT_EQ(ws(), before);
  // Another pane's centre: it moves and the emptied pane goes.
  apply({ev::MoveTab{moved, 1, DropZone::Centre}});
  EXPECT_EQ(leaves(), (std::vector<uint64_t>{1}));
  // A tab dropped on a pane's centre goes after the tabs already there.
  EXPECT_EQ(panes::find_leaf(ws().root, 1)->tabs, (std::vector<uint64_t>{2, moved}));
  // With two tabs, a side of its own pane makes a new pane beside it.
  apply({ev::MoveTab{2, 1, DropZone::Right}});
  EXPECT_EQ(leaves().size(), 2u);
  // A pane that is gone takes nothing, and the tab keeps its place.
  apply({ev::MoveTab{2, 777, DropZone::Centre}});
  EXPECT_TRUE(panes::leaf_of_surface(ws().root, 2));
}

TEST_F(Panes, NewTabs) {
  start();
  apply({ev::SplitPane{1, DropZone::Right}});
  const uint64_t right = ws().focused;
  // The window has one People tab at most: asking for it in pane 1 adds nothing and moves the
  // focus to the pane that has it.
  apply({ev::OpenKindTab{right, Kind{Kind::People{}}}});
  const size_t count = ws().surfaces.size();
  apply({ev::OpenKindTab{1, Kind{Kind::People{}}}});
  EXPECT_EQ(ws().surfaces.size(), count);
  EXPECT_EQ(ws().focused, right);
  EXPECT_EQ(app_.panes.current_view, 2);
  // Mail is different: each request adds a tab, even with the same number 0 in both events, so two
  // requests give count + 2.
  apply({ev::OpenKindTab{1, Kind{Kind::Mail{0}}}, ev::OpenKindTab{1, Kind{Kind::Mail{0}}}});
  EXPECT_EQ(ws().surfaces.size(), count + 2);

  apply({ev::OpenInNewPane{{ListSource::Flagged{}}, "Flagged", std::nullopt}});
  EXPECT_EQ(toasts().back(), "Opened Flagged in a new pane");
  // The title is joined from the list's name and the split tab's label, while the tab's id "vip"
  // and the search text are kept beside it.
  apply({ev::OpenLocationTab{{ListSource::Search{"x", std::nullopt, std::nullopt}},
                             "Inbox",
                             "VIP",
                             mailbox_,
                             "vip",
                             "x"}});
  EXPECT_EQ(live_list(app_).list_title, "Inbox \xc2\xb7 VIP");
  EXPECT_EQ(live_list(app_).split_tab, "vip");
  EXPECT_EQ(live_list(app_).search_text, "x");
}

TEST_F(Panes, ClosingTheLastTab) {
  start();
  apply({ev::CloseTab{2}});
  EXPECT_EQ(ws().surfaces.size(), 1u);
  EXPECT_THAT(toasts(), ElementsAre("This is the last tab"));
  // With one tab left the notice comes before the id matters: even 999, which no tab has, brings
  // it up a second time.
  apply({ev::CloseTab{999}});
  EXPECT_EQ(toasts().size(), 2u);
}

TEST_F(Panes, EventsOfOneFrameApplyInOrderAndSaveOnce) {
  start();
  // Tab 4 is the one the split before it creates, so the close works only if the events are
  // applied in order. The result is one pane again.
  app_.panes.pane_events = {ev::SplitPane{1, DropZone::Right}, ev::CloseTab{4}};
  EXPECT_TRUE(apply_pane_events(app_));
  EXPECT_EQ(leaves(), (std::vector<uint64_t>{1}));
  EXPECT_EQ(*saved(), workspace_json(app_));
  // Overwrites the setting to show that a frame without events reports false and doesn't save,
  // which would replace this text.
  ASSERT_TRUE(store::set_setting(db(), "workspace", "sentinel").ok());
  EXPECT_FALSE(apply_pane_events(app_));
  EXPECT_EQ(*saved(), "sentinel");
}

TEST_F(Panes, OpeningAMessageTabFetchesItsBodyOnce) {
  upsert({message("m1", mailbox_, "inbox", 100), message("m2", mailbox_, "inbox", 90)});
  // Gives m2 a stored body, so that opening it needs no fetch; m1 has none.
  store::MessageBody body;
  body.message_id = "m2";
  body.content = body.text = "cached";
  ASSERT_TRUE(store::put_body(db(), body).ok());
  start();
  apply({ev::OpenMessageTab{"m1"}});
  EXPECT_EQ(ws().surfaces.back().title, "Subject m1");
  EXPECT_EQ(app_.panes.current_view, 0);
  // The id to close is read while this list is built, before any event is applied, so it is the
  // tab of the first m1. Opening m1 again must not send a second request while the first is
  // unanswered.
  apply({ev::FocusPane{1}, ev::CloseTab{ws().surfaces.back().id}, ev::OpenMessageTab{"m1"},
         ev::OpenMessageTab{"m2"}, ev::OpenMessageTab{"not-cached"}});
  EXPECT_THAT(fetched(), ElementsAre("m1"));
  // The mail tab, m1 and m2. The message that isn't in the store got no tab.
  EXPECT_EQ(ws().surfaces.size(), 3u);
}

TEST_F(Panes, KeyboardMoves) {
  start();
  apply({ev::SplitPane{1, DropZone::Right}});
  // Moving left or right goes by the rectangles of the drawn panes. Nothing is drawn in a test, so
  // they are set by hand, the second pane to the right of the first.
  app_.panes.pane_rects = {{1, {0, 0, 100, 100}}, {ws().focused, {105, 0, 200, 100}}};
  run_shortcuts(app_, {panes::Shortcut::FocusLeft});
  EXPECT_EQ(ws().focused, 1u);
  EXPECT_EQ(app_.panes.live_mail, 0u);
  // Closing and splitting are queued as pane events for later, unlike the focus move above, which
  // took effect at once. The queue is cleared below so that the steps after it keep the same
  // panes.
  run_shortcuts(app_, {panes::Shortcut::CloseTab, panes::Shortcut::SplitDown});
  ASSERT_EQ(app_.panes.pane_events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ev::CloseTab>(app_.panes.pane_events[0]));
  app_.panes.pane_events.clear();
  run_shortcuts(app_, {panes::Shortcut::ShowCalendar});
  EXPECT_EQ(app_.active_kind, SurfaceKind::Calendar);
  // The search box belongs to a mail list, so this also leaves the calendar for a mail tab, then
  // raises a flag for the box to take the focus.
  run_shortcuts(app_, {panes::Shortcut::FocusSearch});
  EXPECT_EQ(app_.active_kind, SurfaceKind::Mail);
  EXPECT_TRUE(app_.panes.keys.focus_search);
  run_shortcuts(app_, {panes::Shortcut::NextTab});
  EXPECT_EQ(app_.panes.current_view, 1);  // the calendar again, wrapping
  const bool shown = app_.panes.show_folder_pane;
  run_shortcuts(app_, {panes::Shortcut::ToggleFolderPane});
  EXPECT_NE(app_.panes.show_folder_pane, shown);
  // Toggling saves at once, and the last member of the saved array carries the new state: false if
  // the pane was shown before.
  EXPECT_THAT(*saved(), HasSubstr(shown ? "},false]" : "},true]"));
}

// --- saved views ------------------------------------------------------------

TEST_F(Panes, SavedViews) {
  start();
  ASSERT_TRUE(store::save_views(db(), {{"v1", "Morning", "old"}, {"v2", "Other", "x"}}).ok());
  start_save_view(app_);
  // The dialog is copied, edited and handed back, in place of typing into it. The two flags passed
  // to finish_view_dialog() stand for Enter and Escape.
  ViewDialog d = *app_.panes.view_dialog;
  d.name = "  morning ";
  finish_view_dialog(app_, d, true, false);
  auto views = store::load_views(db());
  ASSERT_EQ(views.size(), 2u);
  // The typed name matches "Morning" after trimming and without regard to case, so v1 gets the new
  // layout instead of a third view being added. The stored spelling stays, while the toast shows
  // the name as typed, trimmed.
  EXPECT_EQ(views[0].id, "v1");
  EXPECT_EQ(views[0].name, "Morning");
  EXPECT_EQ(views[0].layout, workspace_json(app_));
  EXPECT_EQ(toasts().back(), "Saved view: morning");
  EXPECT_FALSE(app_.panes.view_dialog);

  start_save_view(app_);
  d = *app_.panes.view_dialog;
  d.name = "Triage";
  finish_view_dialog(app_, d, true, false);
  // A name not in use adds a view with the next id after v1 and v2.
  EXPECT_EQ(store::load_views(db()).back().id, "v3");

  // Spaces only: Enter does nothing and the box stays open; Escape closes it.
  start_save_view(app_);
  d = *app_.panes.view_dialog;
  d.name = "   ";
  finish_view_dialog(app_, d, true, false);
  EXPECT_TRUE(app_.panes.view_dialog);
  finish_view_dialog(app_, d, false, true);
  EXPECT_FALSE(app_.panes.view_dialog);
  EXPECT_EQ(store::load_views(db()).size(), 3u);

  const size_t before = toasts().size();
  // A rename keeps the view's place in the list and shows no toast.
  start_rename_view(app_, store::load_views(db())[1]);
  d = *app_.panes.view_dialog;
  EXPECT_EQ(d.name, "Other");
  d.name = "Evening";
  finish_view_dialog(app_, d, true, false);
  EXPECT_EQ(store::load_views(db())[1].name, "Evening");
  EXPECT_EQ(toasts().size(), before);

  apply({ev::SplitPane{1, DropZone::Right}});
  update_view(app_, "v2");
  EXPECT_EQ(store::load_views(db())[1].layout, workspace_json(app_));
  EXPECT_EQ(toasts().back(), "Updated view: Evening");
  // An id that no view has changes nothing, so the last toast is still the one for Evening.
  update_view(app_, "gone");
  EXPECT_EQ(toasts().back(), "Updated view: Evening");

  // The first view was saved before the split above, so switching to it goes back to one pane. The
  // unreadable text after it reports an error and leaves that pane as it is.
  switch_to_view(app_, store::load_views(db())[0]);
  EXPECT_EQ(leaves().size(), 1u);
  EXPECT_EQ(toasts().back(), "View: Morning");
  switch_to_view(app_, {"v9", "Broken", "{"});
  EXPECT_EQ(toasts().back(), "This view couldn't be opened");
  EXPECT_EQ(leaves().size(), 1u);

  // Two views share the id v1; deleting it removes both and leaves only v2.
  ASSERT_TRUE(store::save_views(db(), {{"v1", "A", "x"}, {"v1", "B", "y"}, {"v2", "C", "z"}}).ok());
  delete_view(app_, "v1");
  ASSERT_EQ(store::load_views(db()).size(), 1u);
  EXPECT_EQ(toasts().back(), "View deleted");
}

TEST_F(Panes, ApplyingAViewKeepsTheFolderPaneAndEndsTheSearch) {
  start();
  apply({ev::SplitPane{1, DropZone::Right}});
  // This text ends in true, as the folder pane is shown at this point. The window has it hidden
  // when the text is applied, and the window's state must win.
  const std::string layout = workspace_json(app_);
  layout_single(app_);
  app_.panes.show_folder_pane = false;
  // The reference is read again after the layout is applied, so the test relies on the live list
  // staying the same object throughout.
  ListModel& live = live_list(app_);
  live.saved_location = SavedLocation{{ListSource::Flagged{}}, "Flagged", std::nullopt};
  live.list_source = ListSource{ListSource::Search{"q", std::nullopt, std::nullopt}};
  live.search_text = "q";
  live.selection = {"m1"};
  ASSERT_TRUE(apply_layout_text(app_, layout));
  EXPECT_EQ(leaves().size(), 2u);
  EXPECT_FALSE(app_.panes.show_folder_pane);
  EXPECT_FALSE(live.saved_location);
  EXPECT_TRUE(live.search_text.empty());
  EXPECT_TRUE(live.selection.empty());
  for (const auto& [n, s] : app_.panes.mail_lists) EXPECT_TRUE(s.list_dirty);
}

// --- split inbox ------------------------------------------------------------

TEST_F(Panes, SplitTabs) {
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& t : panes::split_tabs(db())) out.push_back(t.id);
    return out;
  };
  // Without any setting the split is on. The team tab is there because the fixture's mailbox has a
  // company domain.
  EXPECT_THAT(ids(), ElementsAre("team", "vip", "other"));
  // Just the exact text "0" turns the split off; values such as "false" or "00" leave all three
  // tabs.
  for (const char* value : {"false", "00", ""}) {
    ASSERT_TRUE(store::set_setting(db(), "split_inbox", value).ok());
    EXPECT_EQ(ids().size(), 3u) << value;
  }
  ASSERT_TRUE(store::set_setting(db(), "split_inbox", "0").ok());
  EXPECT_THAT(ids(), IsEmpty());
  ASSERT_TRUE(store::set_setting(db(), "split_inbox", "1").ok());

  settings::AutoLabelConfig config;
  config.enabled = true;
  config.labels.clear();
  // "Other", "ALL" and " vip " clash with reserved names once trimmed and compared without case,
  // the blank name is skipped, and "Off" is disabled. That leaves Receipts, which goes before the
  // closing "other" tab.
  for (const char* name : {"Other", "ALL", " vip ", "  ", "Receipts", "Off"}) {
    settings::Label l;
    l.id = name;
    l.name = name;
    l.enabled = std::string(name) != "Off";
    config.labels.push_back(l);
  }
  tags::save_autolabel_settings(db(), config);
  EXPECT_THAT(ids(), ElementsAre("team", "vip", "label:Receipts", "other"));
  config.enabled = false;
  tags::save_autolabel_settings(db(), config);
  EXPECT_THAT(ids(), ElementsAre("team", "vip", "other"));

  // The address is taken out of the angle brackets and its domain compared in lower case, so both
  // mailboxes count as the one domain corp.example.
  add_mailbox("Second <Other@CORP.example>", store::MailboxKind::Shared);
  EXPECT_THAT(panes::company_domains(db()), ElementsAre("corp.example"));
}

TEST_F(Panes, ConsumerMailboxesGetNoTeamTab) {
  // The fixture's own mailbox has to go first, as its domain alone would bring the team tab back.
  exec("DELETE FROM mailboxes");
  add_mailbox("someone@gmail.com");
  add_mailbox("someone@outlook.com");
  std::vector<std::string> ids;
  for (const auto& t : panes::split_tabs(db())) ids.push_back(t.id);
  EXPECT_THAT(ids, ElementsAre("vip", "other"));
  // The addresses still count as the user's own, even though their domains are not company
  // domains.
  const auto cx = panes::load_split_context(db(), panes::split_tabs(db()));
  EXPECT_THAT(cx.own_addresses, ElementsAre("someone@gmail.com", "someone@outlook.com"));
}

// --- requests of other processes ---------------------------------------------

TEST_F(Panes, ControlRequests) {
  upsert({message("m1", mailbox_, "inbox", 100)});
  start();
  // Handles each request by itself, so the checks after a send() see the effect of that one
  // message.
  auto send = [&](mcp::ControlMessage m) {
    app_.control_rx.push_back(std::move(m));
    handle_control_requests(app_);
  };
  send(mcp::control::FetchBody{"m1"});
  // The second request for m1 is dropped, as its body is already being fetched.
  send(mcp::control::FetchBody{"m1"});
  EXPECT_THAT(fetched(), ElementsAre("m1"));

  // An unknown folder still raises the window but leaves the list where it was. The two body
  // requests before it raised nothing, hence the single command.
  send(mcp::control::ShowFolder{"nothing"});
  EXPECT_THAT(host_.commands, ElementsAre("raise"));
  EXPECT_EQ(live_list(app_).list_title, "All Inboxes");
  send(mcp::control::ShowFolder{"projects"});
  EXPECT_EQ(live_list(app_).list_title, "Projects");
  EXPECT_EQ(host_.commands.size(), 2u);

  send(mcp::control::ShowMessage{"m1"});
  EXPECT_EQ(host_.commands.size(), 3u);
  // Showing a message queues a pane event, so the tab appears once the events are applied.
  apply_pane_events(app_);
  EXPECT_EQ(ws().surfaces.back().kind, Kind{Kind::Message{"m1"}});

  // No tab has mail number 7; the entry stands for any parked list, to show that changed data
  // marks parked and live lists alike.
  app_.panes.mail_lists[7] =
      new_mail_list_state({ListSource::Flagged{}}, "Flagged", std::nullopt, host_.now());
  app_.panes.mail_lists[7].list_dirty = false;
  (void)replays();
  // The channel was drained just before, so the one replay counted below comes from this message.
  send(mcp::control::DataChanged{});
  EXPECT_TRUE(app_.panes.mail_lists[7].list_dirty);
  EXPECT_TRUE(live_list(app_).list_dirty);
  EXPECT_TRUE(app_.list_dirty);
  EXPECT_EQ(replays(), 1u);
  send(mcp::control::ReplayQueue{});
  EXPECT_EQ(replays(), 1u);
}

// A request from another process comes without input, and a pane change is
// applied after the frame that asked for it was drawn: each asks for the
// next frame, so the screen doesn't keep the old picture until input.
TEST_F(Panes, RequestsAndPaneChangesAskForTheNextFrame) {
  upsert({message("m1", mailbox_, "inbox", 100)});
  start();
  host_.repaints = 0;
  handle_control_requests(app_);
  EXPECT_EQ(host_.repaints, 0) << "nothing asked, nothing drawn";
  app_.control_rx.push_back(mcp::control::ShowMessage{"m1"});
  handle_control_requests(app_);
  EXPECT_GE(host_.repaints, 1);
  // Reset so that the repaints of the request and those of the pane change are counted apart.
  host_.repaints = 0;
  ASSERT_TRUE(apply_pane_events(app_));
  EXPECT_EQ(ws().surfaces.back().kind, Kind{Kind::Message{"m1"}});
  EXPECT_EQ(host_.repaints, 1);
  EXPECT_FALSE(apply_pane_events(app_));
  EXPECT_EQ(host_.repaints, 1);
}

// The window's lists know which provider serves each IMAP mailbox, so the
// status bar names it.
TEST_F(Panes, TheStatusBarNamesTheImapProvider) {
  add_mailbox("a@gmail.com", store::MailboxKind::Imap);
  settings::Account gmail;
  gmail.provider = "gmail";
  // The provider is stored under the mailbox's address and has to be there before
  // reload_mailboxes(), which connects the two. The text then names the backend first and the
  // provider after it.
  ASSERT_TRUE(store::set_setting(db(), settings::kMailAccountsKey,
                                 settings::write_accounts({{"a@gmail.com", gmail}}))
                  .ok());
  app_.backend_kind = "Demo (offline)";
  reload_mailboxes(app_);
  EXPECT_EQ(account_kinds_text(app_), "Demo (offline), Gmail");
}

TEST_F(Panes, AnAgentsDraft) {
  upsert({message("m1", mailbox_, "inbox", 100)});
  start();
  mcp::control::Compose forward;
  forward.reply_kind = "Forward";
  forward.reply_to_id = "m1";
  forward.body = "FYI, see below.\n";
  // All three drafts are queued before one call, which must handle each of them in order.
  app_.control_rx.push_back(forward);
  mcp::control::Compose fresh;
  fresh.to = "x@example.com";
  fresh.bcc = "y@example.com";
  fresh.subject = "Hello";
  fresh.body = "Hi";
  app_.control_rx.push_back(fresh);
  mcp::control::Compose gone;
  // The message to answer isn't in the store: a draft still opens, but without a link to a
  // message.
  gone.reply_to_id = "not-cached";
  app_.control_rx.push_back(gone);
  handle_control_requests(app_);
  ASSERT_EQ(drafts_.size(), 3u);
  EXPECT_EQ(drafts_[0].to, "");
  EXPECT_EQ(drafts_[0].subject, "FW: Subject m1");
  // The agent's text has to be at the very start of the body, ahead of whatever a forward adds.
  EXPECT_EQ(drafts_[0].body.rfind("FYI, see below.\n", 0), 0u);
  ASSERT_TRUE(drafts_[0].reply);
  EXPECT_EQ(drafts_[0].reply->first, model::ReplyKind::Forward);
  EXPECT_EQ(drafts_[1].to, "x@example.com");
  // The request has a Bcc address, so the field is shown; otherwise the user could send to someone
  // they hadn't seen.
  EXPECT_TRUE(drafts_[1].show_bcc);
  // The request names no sender, and the draft gets the fixture's mailbox.
  EXPECT_EQ(drafts_[1].from_mailbox, mailbox_);
  EXPECT_FALSE(drafts_[2].reply);
  EXPECT_FALSE(drafts_[2].show_bcc);
  EXPECT_EQ(toasts(),
            std::vector<std::string>(3, "An AI agent drafted a message for you to review"));
}

}  // namespace
}  // namespace ui::mod

namespace ui::mod {
namespace {

// Without the switch nothing opens; with it, one draft about 2 s after the
// switch was first seen, and never a second.
TEST_F(Panes, TheComposeTestOpensOnce) {
  start();
  ComposeTestSwitch memory;
  // A null switch is off, and the 5 s spent in that state must not count. If the wait began here,
  // the draft would open at the first call with the switch on.
  compose_test_step(app_, memory, nullptr, host_.now());
  host_.advance(std::chrono::seconds(5));
  compose_test_step(app_, memory, nullptr, host_.now());
  EXPECT_TRUE(drafts_.empty());
  compose_test_step(app_, memory, "", host_.now());
  host_.advance(std::chrono::milliseconds(1900));
  // 1.9 s after the switch was first seen is too early. The 200 ms below make it 2.1 s, which
  // opens the draft, and the call 5 s later must not add another.
  compose_test_step(app_, memory, "", host_.now());
  EXPECT_TRUE(drafts_.empty());
  host_.advance(std::chrono::milliseconds(200));
  compose_test_step(app_, memory, "", host_.now());
  host_.advance(std::chrono::seconds(5));
  compose_test_step(app_, memory, "", host_.now());
  ASSERT_EQ(drafts_.size(), 1u);
  const auto& d = drafts_[0];
  EXPECT_EQ(d.to.size(), 24u);
  EXPECT_EQ(d.subject, "Attachment row test");
  ASSERT_EQ(d.attachments.size(), 6u);
  // Names are checked by length and sizes against fixed numbers. The size is a field of its own:
  // the fourth attachment claims 2400000 bytes while its data is empty.
  const size_t lengths[] = {18, 18, 18, 75, 11, 9};
  const int64_t sizes[] = {375000, 2100, 1200000, 2400000, 48000, 900};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d.attachments[i].name.size(), lengths[i]) << i;
    EXPECT_EQ(d.attachments[i].size, sizes[i]) << i;
    EXPECT_EQ(d.attachments[i].content_type, "application/octet-stream");
    EXPECT_TRUE(d.attachments[i].data.empty());
  }
  EXPECT_EQ(d.from_mailbox, mailbox_);
}

}  // namespace
}  // namespace ui::mod
