// The window's list on a scratch demo cache: the engine's first pass fills
// it, the counts the bars show follow it, and the engine's events keep it
// current.
#include "ui/mod/live_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <thread>

#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/settle.hpp"
#include "ui/support/fake_host.hpp"
#include "util/temp_dir.hpp"

namespace ui::mod {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using model::ListSource;
using testing::FakeHost;

struct LoadedCounts {
  size_t items = 0, unread = 0;
};

LoadedCounts counts_in_store(const store::Store& s, const ListSource& source) {
  auto listed = store::list_messages(s, source, false, kListLimit);
  EXPECT_TRUE(listed.ok());
  LoadedCounts c;
  if (!listed.ok()) return c;
  c.items = listed->size();
  for (const auto& m : *listed) c.unread += m.is_read ? 0 : 1;
  return c;
}

class LiveList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_.emplace("tv-live-list");
    // One run with the workers seeds the demo cache the tests reopen. Its
    // first pass is let finish: the workers aren't waited for when closed,
    // and one still filling a mailbox would change the cache under the
    // first tests.
    FakeHost host;
    auto app = start(host, true);
    ASSERT_TRUE(app);
    const std::string done = "All folders are up to date.";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((app->items == 0 || app->status != done) &&
           std::chrono::steady_clock::now() < deadline) {
      host.advance(300ms);
      frame_logic(*app);
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(app->status, done);
    close_app(*app);
  }
  // The app's workers may still be closing the cache when it has gone.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<App> start(FakeHost& host, bool engine, bool in_steps = false) {
    StartOptions options;
    options.list_in_steps = in_steps;
    options.data_dir = dir_->path();
    options.started = std::chrono::steady_clock::now();
    options.start_engine = engine;
    options.repaint = [] {};
    auto app = create_app(options, host);
    EXPECT_TRUE(app.ok()) << app.error().full();
    if (!app.ok()) return nullptr;
    (*app)->updates.job = {};  // no update checks over the network
    return std::move(app).value();
  }

  // Workers the test plays: what the list asks of them, and the events.
  void fake_workers(App& app) {
    auto [sync_tx, sync_rx] = util::make_channel<engine::SyncCommand>();
    auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
    auto [tx, rx] = util::make_channel<engine::EngineEvent>();
    events_ = tx;
    fast_ = std::move(fast_rx);
    sync_ = std::move(sync_rx);
    app.engine.emplace(EngineLink{sync_tx, fast_tx, std::move(rx), {}});
  }
  void push(engine::EngineEvent::Variant v) { events_.send(engine::EngineEvent{std::move(v)}); }

  static std::vector<std::string> unread_ids(const App& app) {
    std::vector<std::string> out;
    for (const auto& msg : app.list.messages)
      if (!msg.is_read) out.push_back(msg.id);
    return out;
  }
  // Marks the list's oldest unread message read in the cache alone, as a
  // sync would; answers its id.
  static std::string mark_one_read(App& app) {
    std::string id;
    for (const auto& m : app.list.messages)
      if (!m.is_read) id = m.id;
    if (id.empty()) return id;
    EXPECT_TRUE(
        store::apply_op_locally(*app.store, model::Op{model::Op::MarkRead{{id}, true}}).ok());
    return id;
  }
  static bool stored_read(const App& app, const std::string& id) {
    auto m = store::get_message(*app.store, id);
    return m.ok() && *m && (*m)->is_read;
  }
  static void open_message(App& app, const std::string& id) {
    with_live_list(
        app, [&](ListModel& model, const ListContext& cx) { select_message(model, cx, id, true); });
  }

  // The window's way: a list loader, and the workers played by the test.
  std::unique_ptr<App> start_with_loader() {
    auto app = start(host_, false, true);
    if (app) fake_workers(*app);
    return app;
  }
  // Settles until the list waits for no read, within a minute; answers
  // whether any step asked for a frame.
  static bool settle_reads(App& app) {
    bool drawn = settle_between_frames(app);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while ((app.list.refreshing || app.list.rest_pending || app.list_stale) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
      drawn = settle_between_frames(app) || drawn;
    }
    EXPECT_FALSE(app.list.refreshing || app.list.rest_pending || app.list_stale);
    return drawn;
  }

  static inline std::optional<util::TempDir> dir_;
  FakeHost host_;
  util::Sender<engine::EngineEvent> events_;
  std::optional<util::Receiver<engine::FastCommand>> fast_;
  std::optional<util::Receiver<engine::SyncCommand>> sync_;
};

// The status bar's counts are the loaded unified Inbox's; the rail's badge
// and the title's unread number agree with them; the first message is open.
TEST_F(LiveList, StartShowsTheDemoInboxWithItsCounts) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  const auto want = counts_in_store(*app->store, ListSource{ListSource::Unified{"inbox"}});
  ASSERT_GT(want.items, 0u);
  ASSERT_GT(want.unread, 0u);
  EXPECT_EQ(app->items, want.items);
  EXPECT_EQ(app->unread, want.unread);
  EXPECT_EQ(inbox_unread_sum(*app), static_cast<int64_t>(want.unread));
  EXPECT_EQ(app->list_title, "All Inboxes");
  frame_logic(*app);
  EXPECT_EQ(app->window_title, "All Inboxes - morgan.ellis@brightwater.example - Tamsivane (" +
                                   std::to_string(want.unread) + ")");
  ASSERT_TRUE(app->list.open_message);
  EXPECT_EQ(*app->list.open_message, app->list.messages.front().id);
  EXPECT_EQ(app->selected, 1u);
  EXPECT_EQ(account_kinds_text(*app), "Demo (offline)");
}

// `last_folder` names the location at start; a folder no longer cached
// leaves the unified Inbox.
TEST_F(LiveList, StartRestoresTheLastFolder) {
  std::optional<store::Folder> archive;
  {
    auto app = start(host_, false);
    ASSERT_TRUE(app);
    for (const auto& [mailbox, folders] : app->folders)
      for (const auto& f : folders)
        if (f.well_known == "archive" && !archive) archive = f;
    ASSERT_TRUE(archive);
    ASSERT_TRUE(store::set_setting(*app->store, "last_folder", archive->id).ok());
  }
  {
    auto app = start(host_, false);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->list_title, archive->name);
    EXPECT_EQ(app->current_mailbox, archive->mailbox_id);
    const auto want = counts_in_store(*app->store, ListSource{ListSource::Folder{archive->id}});
    EXPECT_EQ(app->items, want.items);
    frame_logic(*app);
    EXPECT_EQ(app->window_title.rfind(archive->name + " - ", 0), 0u) << app->window_title;
    ASSERT_TRUE(store::set_setting(*app->store, "last_folder", "no-such-folder").ok());
  }
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->list_title, "All Inboxes");
  EXPECT_FALSE(app->current_mailbox);
  (void)store::set_setting(*app->store, "last_folder", "");
}

size_t conversation_rows(const App& app) {
  return static_cast<size_t>(
      std::count_if(app.list.rows.begin(), app.list.rows.end(),
                    [](const auto& r) { return std::holds_alternative<ConversationRow>(r); }));
}

// The conversation view the user chose comes back at the next start: only
// exactly "1" turns it on.
TEST_F(LiveList, StartReadsTheConversationView) {
  struct Case {
    const char* value;  // nullptr: never chosen
    bool on;
  };
  const Case cases[] = {
      {"1", true}, {"0", false}, {"true", false}, {"1 ", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    {
      auto app = start(host_, false);
      ASSERT_TRUE(app);
      if (c.value)
        ASSERT_TRUE(store::set_setting(*app->store, "conversations", c.value).ok());
      else
        ASSERT_TRUE(app->store->db().exec("DELETE FROM settings WHERE k = 'conversations'").ok());
    }
    auto app = start(host_, false);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->list.conversations, c.on);
    if (c.on)
      EXPECT_GT(conversation_rows(*app), 0u);
    else
      EXPECT_EQ(conversation_rows(*app), 0u);
  }
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  (void)app->store->db().exec("DELETE FROM settings WHERE k = 'conversations'");
}

// The start-up search: over all mailboxes, shown in the search box, and the
// first message found opened alone; a search that finds nothing opens
// nothing.
TEST_F(LiveList, TheStartUpSearchOpensTheFirstMessageFound) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  ASSERT_FALSE(app->list.messages.empty());
  // A subject of plain words, which the query language takes as words.
  auto plain = [](const store::Message& m) {
    return !m.subject.empty() && std::all_of(m.subject.begin(), m.subject.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ';
    });
  };
  const auto found = std::find_if(app->list.messages.rbegin(), app->list.messages.rend(), plain);
  ASSERT_NE(found, app->list.messages.rend());
  const store::Message wanted = *found;
  app->mail_views.search_scope = SearchScope::ThisFolder;
  open_search_at_start(*app, wanted.subject);
  EXPECT_EQ(app->list.search_text, wanted.subject);
  EXPECT_EQ(app->mail_views.search_scope, SearchScope::AllMailboxes);
  const auto* search = std::get_if<ListSource::Search>(&app->list.list_source.value);
  ASSERT_TRUE(search);
  EXPECT_EQ(search->query, wanted.subject);
  EXPECT_FALSE(search->mailbox);
  EXPECT_FALSE(search->folder);
  const auto ids = list_row_ids(app->list.rows, app->list.messages);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(app->list.selection, std::vector<std::string>{ids.front()});
  EXPECT_EQ(app->list.open_message, ids.front());
  EXPECT_EQ(app->selected, 1u);

  auto none = start(host_, false);
  ASSERT_TRUE(none);
  open_search_at_start(*none, "zqxj-nothing-has-this");
  EXPECT_EQ(none->list.search_text, "zqxj-nothing-has-this");
  EXPECT_TRUE(std::holds_alternative<ListSource::Search>(none->list.list_source.value));
  EXPECT_TRUE(none->list.messages.empty());
  // Nothing selected; the reading pane keeps what it showed, as any search
  // leaves it.
  EXPECT_TRUE(none->list.selection.empty());
  EXPECT_EQ(none->selected, 0u);
}

// Opening a folder (the folder pane's click) syncs it, remembers it for the
// next start, and the bars and the title follow the new location.
TEST_F(LiveList, OpeningAFolderMovesTheCountsAndTheTitle) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  fake_workers(*app);
  const store::Folder* archive = nullptr;
  for (const auto& f : app->folders.at(app->mailboxes.front().id))
    if (f.well_known == "archive") archive = &f;
  ASSERT_NE(archive, nullptr);
  const store::Folder folder = *archive;
  open_live_location(*app, ListSource{ListSource::Folder{folder.id}}, folder.name,
                     folder.mailbox_id);
  const auto want = counts_in_store(*app->store, ListSource{ListSource::Folder{folder.id}});
  EXPECT_EQ(app->items, want.items);
  EXPECT_EQ(app->unread, want.unread);
  EXPECT_EQ(app->current_mailbox, folder.mailbox_id);
  frame_logic(*app);
  EXPECT_EQ(app->window_title.rfind(folder.name + " - ", 0), 0u) << app->window_title;
  auto c = sync_->try_recv();
  ASSERT_TRUE(c.has_value());
  const auto* sync = std::get_if<engine::SyncCommand::SyncFolder>(&c.value->value);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->folder_id, folder.id);
  EXPECT_EQ(store::get_setting(*app->store, "last_folder"), folder.id);
  (void)store::set_setting(*app->store, "last_folder", "");
}

// A message marked read elsewhere: the next reload after the throttle
// shows one unread fewer in the bar and the title.
TEST_F(LiveList, MessagesChangedReloadsTheCounts) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  fake_workers(*app);
  frame_logic(*app);
  const size_t unread = app->unread;
  const std::string unread_id = mark_one_read(*app);
  ASSERT_FALSE(unread_id.empty());
  push(engine::EngineEvent::MessagesChanged{});
  host_.advance(300ms);
  frame_logic(*app);
  EXPECT_EQ(app->unread, unread - 1);
  EXPECT_EQ(inbox_unread_sum(*app), static_cast<int64_t>(unread - 1));
  EXPECT_NE(app->window_title.find("(" + std::to_string(unread - 1) + ")"), std::string::npos);
  // A send held for later went out: the bar's count follows the store.
  ASSERT_TRUE(store::schedule_send(*app->store, app->mailboxes.front().id, 2'000'000'000, {}).ok());
  push(engine::EngineEvent::ScheduledSent{"Quarterly"});
  frame_logic(*app);
  EXPECT_EQ(app->scheduled_count, 1);
  EXPECT_EQ(app->status, "Scheduled message sent: Quarterly");
  // Put back for the other tests.
  ASSERT_TRUE(
      store::apply_op_locally(*app->store, model::Op{model::Op::MarkRead{{unread_id}, false}})
          .ok());
}

// With a list loader, the engine's news is taken between frames: a change
// elsewhere is read on the loader's thread while the shown list stays, and
// only what changes something shown asks for a frame.
TEST_F(LiveList, NewsBetweenFramesDrawsOnlyWhatItChanges) {
  auto app = start_with_loader();
  ASSERT_TRUE(app && app->list_loader);
  auto settle = [&] { return settle_reads(*app); };
  settle();
  frame_logic(*app);
  const size_t items = app->items, unread = app->unread;
  const int64_t mailbox = app->mailboxes.front().id;

  // A pass that changed nothing.
  push(engine::EngineEvent::Status{app->status});
  push(engine::EngineEvent::MailboxBusy{mailbox, false});
  push(engine::EngineEvent::FoldersChanged{});
  push(engine::EngineEvent::MessagesChanged{});
  push(engine::EngineEvent::PendingChanged{});
  EXPECT_FALSE(settle());
  EXPECT_EQ(app->items, items);

  // A pass that turns the status line and a busy mark over and back before
  // the marks' wait is over draws nothing at all.
  const std::string status = app->status;
  push(engine::EngineEvent::Status{"Send/Receive…"});
  push(engine::EngineEvent::MailboxBusy{mailbox, true});
  EXPECT_FALSE(settle());
  ASSERT_TRUE(marks_recheck_in(*app).has_value());
  host_.advance(kMarksSettle / 2);
  EXPECT_FALSE(take_marks_recheck(*app)) << "not yet due";
  push(engine::EngineEvent::MailboxBusy{mailbox, false});
  push(engine::EngineEvent::Status{status});
  EXPECT_FALSE(settle());
  host_.advance(kMarksSettle);
  EXPECT_FALSE(take_marks_recheck(*app)) << "back as drawn";
  EXPECT_FALSE(marks_recheck_in(*app).has_value());

  // A change of the marks that stays is drawn once its wait is over; other
  // news at once.
  struct Case {
    const char* what;
    engine::EngineEvent::Variant event;
    bool at_once;
  };
  const Case shown[] = {
      {"busy", engine::EngineEvent::MailboxBusy{mailbox, true}, false},
      {"not busy again", engine::EngineEvent::MailboxBusy{mailbox, false}, false},
      {"a new status", engine::EngineEvent::Status{"All folders are up to date!"}, false},
      {"a notice", engine::EngineEvent::Notice{false, "Saved"}, true},
  };
  for (const auto& c : shown) {
    push(c.event);
    EXPECT_EQ(settle(), c.at_once) << c.what;
    if (!c.at_once) {
      host_.advance(kMarksSettle);
      EXPECT_TRUE(take_marks_recheck(*app)) << c.what;
    }
    frame_logic(*app);
  }

  // A message marked read elsewhere: the loader's read shows it.
  const std::string unread_id = mark_one_read(*app);
  ASSERT_FALSE(unread_id.empty());
  push(engine::EngineEvent::MessagesChanged{});
  EXPECT_TRUE(settle());
  EXPECT_EQ(app->unread, unread - 1);
  EXPECT_EQ(app->items, items);
  ASSERT_TRUE(
      store::apply_op_locally(*app->store, model::Op{model::Op::MarkRead{{unread_id}, false}})
          .ok());
}

// Bodies stored without changing their rows: a folder's list isn't read
// again, a search's list is, and finds what the new text says.
TEST_F(LiveList, BodiesAloneAreReadAgainOnlyForASearch) {
  auto app = start_with_loader();
  ASSERT_TRUE(app && app->list_loader);
  auto settle = [&] { return settle_reads(*app); };
  settle();
  ASSERT_FALSE(app->list.messages.empty());
  push(engine::EngineEvent::MessagesChanged{true});
  settle_between_frames(*app);
  EXPECT_FALSE(app->list.refreshing || app->list_stale) << "the inboxes' list isn't read";

  open_live_location(*app, ListSource{ListSource::Search{"quokkaword", std::nullopt, std::nullopt}},
                     "Search", std::nullopt);
  settle();
  ASSERT_EQ(app->items, 0u);
  store::Message quiet;
  auto inbox = store::folder_by_well_known(*app->store, app->mailboxes.front().id, "inbox");
  ASSERT_TRUE(inbox.ok() && inbox->has_value());
  quiet.id = "bodies-alone";
  quiet.mailbox_id = app->mailboxes.front().id;
  quiet.folder_id = **inbox;
  quiet.subject = "Nothing in the row";
  quiet.received = 1'000;
  ASSERT_TRUE(store::upsert_messages(*app->store, {quiet}).ok());
  ASSERT_TRUE(
      store::put_body(*app->store,
                      store::MessageBody{quiet.id, false, "a quokkaword", "a quokkaword", {}})
          .ok());
  push(engine::EngineEvent::MessagesChanged{true});
  EXPECT_TRUE(settle());
  EXPECT_EQ(app->items, 1u) << "the search finds the body's word";
  ASSERT_TRUE(store::delete_messages_in_folder(*app->store, {quiet.id}, quiet.folder_id).ok());
}

// A search finding more than the first page: the status line counts the
// first page with a "+" and its time, then, once the rest is in, all of them
// and the time the whole list took (not the first page's again).
TEST_F(LiveList, ASearchStatusGivesTheWholeListsTimeOnceItIsIn) {
  auto app = start_with_loader();
  ASSERT_TRUE(app && app->list_loader);
  settle_reads(*app);
  auto inbox = store::folder_by_well_known(*app->store, app->mailboxes.front().id, "inbox");
  ASSERT_TRUE(inbox.ok() && inbox->has_value());
  std::vector<store::Message> many(450);
  std::vector<std::string> ids;
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].id = "zebra-" + std::to_string(i);
    many[i].mailbox_id = app->mailboxes.front().id;
    many[i].folder_id = **inbox;
    many[i].subject = "zebrafind " + std::to_string(i);
    many[i].received = 2'000 + static_cast<int64_t>(i);
    ids.push_back(many[i].id);
  }
  ASSERT_TRUE(store::upsert_messages(*app->store, many).ok());

  app->list.search_text = "zebrafind";
  app->mail_views.search_scope = SearchScope::AllMailboxes;
  run_search(*app);
  EXPECT_EQ(app->status.rfind(std::to_string(kFirstPage) + "+ results in ", 0), 0u)
      << app->status;
  // The rest is taken after a pause the first page's time can't hold.
  std::this_thread::sleep_for(300ms);
  settle_reads(*app);
  const std::string whole = "450 results in ";
  ASSERT_EQ(app->status.rfind(whole, 0), 0u) << app->status;
  EXPECT_GE(std::atoi(app->status.c_str() + whole.size()), 300) << app->status;
  ASSERT_TRUE(store::delete_messages_in_folder(*app->store, ids, **inbox).ok());
}

// Opening a message whose body isn't cached asks the fast worker once; the
// answer fills the reading pane, a failure is kept for it.
TEST_F(LiveList, BodiesArriveThroughTheEvents) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  fake_workers(*app);
  auto& m = app->list;
  // A message the seeding pass left without a body, else any other.
  std::string target;
  for (const auto& msg : m.messages)
    if (msg.id != m.open_message && !store::has_body(*app->store, msg.id)) {
      target = msg.id;
      break;
    }
  ASSERT_FALSE(target.empty());
  with_live_list(*app, [&](ListModel& model, const ListContext& cx) {
    select_message(model, cx, target, true);
  });
  std::vector<std::string> fetched;
  for (auto c = fast_->try_recv(); c.has_value(); c = fast_->try_recv())
    if (auto* f = std::get_if<engine::FastCommand::FetchBody>(&c.value->value))
      fetched.push_back(f->message_id);
  EXPECT_EQ(fetched, std::vector<std::string>{target});
  EXPECT_TRUE(m.fetching_bodies.count(target));
  push(engine::EngineEvent::BodyFailed{target, "The server is busy"});
  frame_logic(*app);
  EXPECT_FALSE(m.fetching_bodies.count(target));
  ASSERT_TRUE(m.body_error);
  EXPECT_EQ(m.body_error->second, "The server is busy");
  // A later try succeeds: the body is read for the open message.
  ASSERT_TRUE(
      store::put_body(*app->store, store::MessageBody{target, false, "Hello", "Hello", {}}).ok());
  push(engine::EngineEvent::BodyReady{target});
  frame_logic(*app);
  ASSERT_TRUE(m.open_body);
  EXPECT_EQ(m.open_body->text, "Hello");
}

// An opened unread message turns read once shown for the delay, once; the
// window asks to be woken for it; with two selected nothing is marked.
TEST_F(LiveList, AnOpenedMessageIsMarkedReadAfterTheDelay) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  fake_workers(*app);
  frame_logic(*app);
  const auto unread = unread_ids(*app);
  ASSERT_GE(unread.size(), 3u);
  auto is_read = [&](const std::string& id) { return stored_read(*app, id); };
  auto open = [&](const std::string& id) { open_message(*app, id); };
  ASSERT_DOUBLE_EQ(app->prefs.mark_read_secs, 1.0);

  open(unread[0]);
  host_.delayed_repaints.clear();
  host_.advance(400ms);
  frame_logic(*app);
  EXPECT_FALSE(is_read(unread[0]));
  ASSERT_FALSE(host_.delayed_repaints.empty());
  EXPECT_NEAR(std::chrono::duration<double>(host_.delayed_repaints.back()).count(), 0.62, 0.005);
  host_.advance(600ms);
  frame_logic(*app);
  EXPECT_TRUE(is_read(unread[0]));
  auto pending = store::list_pending_ops(*app->store);
  ASSERT_TRUE(pending.ok());
  const size_t queued = pending->size();
  host_.advance(1s);
  frame_logic(*app);
  pending = store::list_pending_ops(*app->store);
  ASSERT_TRUE(pending.ok());
  EXPECT_EQ(pending->size(), queued) << "marked read a second time";

  open(unread[1]);
  app->list.selection = {unread[1], unread[2]};
  host_.advance(5s);
  frame_logic(*app);
  EXPECT_FALSE(is_read(unread[1]));

  for (const auto& id : {unread[0]})  // put back for the other tests
    ASSERT_TRUE(
        store::apply_op_locally(*app->store, model::Op{model::Op::MarkRead{{id}, false}}).ok());
}

// "Mark as unread" on the open message holds: the read delay, long past,
// doesn't mark it read again at the next frames or after the list reloads;
// opened anew, it is marked read after the delay as before.
TEST_F(LiveList, TheOpenMessageMarkedUnreadStaysUnreadUntilOpenedAgain) {
  auto app = start(host_, false);
  ASSERT_TRUE(app);
  fake_workers(*app);
  frame_logic(*app);
  const auto unread = unread_ids(*app);
  ASSERT_GE(unread.size(), 2u);
  auto is_read = [&](const std::string& id) { return stored_read(*app, id); };
  auto open = [&](const std::string& id) { open_message(*app, id); };
  open(unread[0]);
  host_.advance(2s);
  frame_logic(*app);
  ASSERT_TRUE(is_read(unread[0]));
  host_.advance(300ms);  // the list reloads and shows it read
  frame_logic(*app);

  set_read_state(*app, {unread[0]}, false);
  EXPECT_FALSE(is_read(unread[0]));
  for (int i = 0; i < 20; ++i) {  // 5 s of frames, with the list's reloads
    host_.advance(250ms);
    frame_logic(*app);
  }
  EXPECT_FALSE(is_read(unread[0])) << "the read delay marked it read again";
  ASSERT_TRUE(app->list.open_header);
  EXPECT_FALSE(app->list.open_header->is_read);

  open(unread[1]);
  open(unread[0]);
  host_.advance(2s);
  frame_logic(*app);
  EXPECT_TRUE(is_read(unread[0])) << "opened anew, the delay counts again";

  for (const auto& id : {unread[0], unread[1]})  // put back for the other tests
    ASSERT_TRUE(
        store::apply_op_locally(*app->store, model::Op{model::Op::MarkRead{{id}, false}}).ok());
}

// A mailbox's first pass may store its mail long before it sends news of it
// (the offline account seeds a mailbox while listing its folders, and the
// pass tells at its very end, after the bodies' prefetch). While it runs, the
// window shows the folders and rows already stored, woken by nothing but its
// own wait; once no first pass runs, it waits for news again.
TEST_F(LiveList, AFirstPassShowsWhatItStoredBeforeItsNews) {
  util::TempDir fresh("tv-live-first-pass");
  StartOptions options;
  options.list_in_steps = true;
  options.data_dir = fresh.path();
  options.start_engine = false;
  options.repaint = [] {};
  auto started = create_app(options, host_);
  ASSERT_TRUE(started.ok()) << started.error().full();
  App& app = **started;
  app.updates.job = {};
  fake_workers(app);
  ASSERT_TRUE(app.list_loader);
  ASSERT_FALSE(app.mailboxes.empty());
  const store::Mailbox mailbox = app.mailboxes.front();
  ASSERT_FALSE(mailbox.last_sync) << "a fresh cache's mailbox has had no pass";
  settle_reads(app);
  ASSERT_EQ(app.items, 0u);
  push(engine::EngineEvent::MailboxBusy{mailbox.id, true});
  settle_between_frames(app);

  // The pass's own connection stores a folder and its first mail, no news.
  auto pass = store::open(app.cache_path);
  ASSERT_TRUE(pass.ok()) << pass.error().full();
  store::Folder inbox;
  inbox.id = "first-pass-inbox";
  inbox.mailbox_id = mailbox.id;
  inbox.name = "Inbox";
  inbox.well_known = "inbox";
  ASSERT_TRUE(store::sync_folders(*pass, mailbox.id, {inbox}).ok());
  std::vector<store::Message> mail;
  for (int i = 0; i < 3; ++i) {
    store::Message m;
    m.id = "first-pass-" + std::to_string(i);
    m.mailbox_id = mailbox.id;
    m.folder_id = inbox.id;
    m.conversation_id = m.id;
    m.subject = "Seeded " + std::to_string(i);
    m.from_addr = "ann@example.com";
    m.received = 1'700'000'000 + i;
    m.is_read = i == 0;
    mail.push_back(std::move(m));
  }
  ASSERT_TRUE(store::upsert_messages(*pass, mail).ok());
  ASSERT_TRUE(store::recount_folder(*pass, inbox.id).ok());

  // The window's loop: it sleeps until the wait it asks for is over, and a
  // frame asked for draws the marks as they are.
  auto step = [&] {
    const auto due = between_frames_due_in(app);
    if (due) host_.advance(*due);
    if (take_due_between_frames(app)) note_marks_drawn(app);
    if (settle_between_frames(app)) note_marks_drawn(app);
    return due.has_value();
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (app.items < mail.size() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(step()) << "a window running a first pass must wake without news";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(app.items, mail.size());
  EXPECT_EQ(app.unread, 2u);
  ASSERT_TRUE(app.folders.count(mailbox.id));
  ASSERT_EQ(app.folders.at(mailbox.id).size(), 1u);
  EXPECT_EQ(app.folders.at(mailbox.id).front().unread, 2);
  EXPECT_EQ(inbox_unread_sum(app), 2);

  // The pass ended: an idle window isn't woken again to look.
  push(engine::EngineEvent::MailboxBusy{mailbox.id, false});
  settle_between_frames(app);
  for (int i = 0; i < 3 && step(); ++i) {
  }
  EXPECT_FALSE(between_frames_due_in(app));
  close_app(app);
}

}  // namespace
}  // namespace ui::mod
