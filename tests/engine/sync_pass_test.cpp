#include "engine/sync.hpp"

#include "engine/fast.hpp"
#include "engine_fixture.hpp"
#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/messages.hpp"

namespace engine_test {
namespace {

class SyncPass : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    mb = add_mailbox("me@example.test");
    set_folders(
        mb, {folder(mb, "inbox", "Inbox", "inbox"), folder(mb, "sent", "Sent Items", "sentitems"),
             folder(mb, "outbox", "Outbox", "outbox"), folder(mb, "proj", "Projects")});
    backend->next_token = {{"inbox", "t1"}, {"sent", "s1"}, {"proj", "p1"}};
  }
  store::Mailbox mailbox() { return **store::get_mailbox(*db, mb); }
  int64_t mb = 0;
};

TEST_F(SyncPass, FirstSyncStoresPagesAndTokensButAnnouncesNothing) {
  int rule_runs = 0;
  services.run_rules = [&](store::Store&, const std::vector<store::Message>&,
                           const engine::BodyProvider&) {
    ++rule_runs;
    return util::Result<engine::RulesOutcome>(engine::RulesOutcome{});
  };
  backend->pages["inbox"] = {
      Page{{message(mb, "inbox", "a", 100), message(mb, "inbox", "b", 200)}, {}},
      Page{{message(mb, "inbox", "c", 300)}, {}}};
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), true);

  for (const char* id : {"a", "b", "c"})
    EXPECT_TRUE((*store::get_message(*db, id)).has_value()) << id;
  EXPECT_EQ((*store::get_folder(*db, "inbox"))->delta, "t1");
  EXPECT_EQ(backend->count("sync_folder:outbox"), 0u) << "the Outbox is never synced";
  EXPECT_EQ(backend->count("sync_folder:"), 3u);
  // Inbox first, then sent items, then other folders.
  auto calls = backend->calls();
  auto pos = [&](const std::string& c) {
    return std::find(calls.begin(), calls.end(), c) - calls.begin();
  };
  EXPECT_LT(pos("sync_folder:inbox"), pos("sync_folder:sent"));
  EXPECT_LT(pos("sync_folder:sent"), pos("sync_folder:proj"));

  auto events = drain();
  EXPECT_TRUE(only<EngineEvent::NewMessages>(events).empty());
  EXPECT_EQ(rule_runs, 0);
  auto n = names(events);
  EXPECT_EQ(n.front(), "MailboxBusy");
  EXPECT_EQ(n[1], "Status");
  EXPECT_EQ(only<EngineEvent::Status>(events)[0].text, "Updating me…");
  EXPECT_GE(std::count(n.begin(), n.end(), "MessagesChanged"), 2) << "each page is announced";
  EXPECT_EQ(std::count(n.begin(), n.end(), "EventsChanged"), 1)
      << "also when the calendar isn't offered, since the pass wrote";
  EXPECT_EQ(std::count(n.begin(), n.end(), "ContactsChanged"), 0);
  EXPECT_EQ(std::count(n.begin(), n.end(), "TasksChanged"), 0);
  // The pass ends with busy false, folders and messages changed.
  ASSERT_GE(n.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()),
            (std::vector<std::string>{"MailboxBusy", "FoldersChanged", "MessagesChanged"}));
  EXPECT_TRUE((*store::get_mailbox(*db, mb))->last_sync.has_value());
}

// A pass that finds what the cache already holds writes nothing and sends no
// change news, so the window reads neither its folders nor its list again;
// the sync time still moves. The next pass with new mail says so again.
TEST_F(SyncPass, APassThatFindsNothingNewSendsNoChangeNews) {
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);  // stores the folders' tokens
  drain();
  ASSERT_TRUE(store::set_mailbox_sync_status(*db, mb, true, std::nullopt).ok());
  ASSERT_TRUE(db->db().exec("UPDATE mailboxes SET last_sync=1").ok());

  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(names(drain()), (std::vector<std::string>{"MailboxBusy", "MailboxBusy"}));
  EXPECT_GT(*(*store::get_mailbox(*db, mb))->last_sync, 1);

  backend->pages["proj"] = {Page{{message(mb, "proj", "n", 100)}, {}}};
  engine::sync_mailbox(engine, mailbox(), false);
  auto n = names(drain());
  for (const char* news : {"MessagesChanged", "FoldersChanged", "EventsChanged"})
    EXPECT_EQ(std::count(n.begin(), n.end(), news) > 0, true) << news;
  EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()),
            (std::vector<std::string>{"MailboxBusy", "FoldersChanged", "MessagesChanged"}));
}

TEST_F(SyncPass, NewInboxMailRunsRulesAndIsAnnouncedUnlessARuleQuietsIt) {
  ASSERT_TRUE(store::set_folder_delta(*db, "inbox", std::string("t0")).ok());
  ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "inbox", "old", 50)}).ok());
  std::vector<std::string> ruled;
  std::optional<std::string> body_seen;
  backend->bodies["new"] = store::MessageBody{"new", false, "<p>hi</p>", "hi", {}};
  services.run_rules = [&](store::Store&, const std::vector<store::Message>& fresh,
                           const engine::BodyProvider& bodies) {
    for (const auto& m : fresh) ruled.push_back(m.id);
    body_seen = bodies("new");
    return util::Result<engine::RulesOutcome>(engine::RulesOutcome{1, {"muted"}});
  };
  backend->pages["inbox"] = {
      Page{{message(mb, "inbox", "old", 50), message(mb, "inbox", "read", 400, true),
            message(mb, "inbox", "new", 300), message(mb, "inbox", "muted", 500)},
           {}}};
  auto engine = make_engine();
  auto folder = **store::get_folder(*db, "inbox");
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), folder).ok());

  EXPECT_EQ(body_seen, "hi") << "the rules' body provider fetches and caches";
  EXPECT_TRUE(store::has_body(*db, "new"));
  EXPECT_EQ(ruled, (std::vector<std::string>{"read", "new", "muted"}))
      << "rules see read and unread new mail";
  auto events = drain();
  auto news = only<EngineEvent::NewMessages>(events);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].count, 1u);
  EXPECT_EQ(news[0].subject, "Subject new");
  EXPECT_EQ(news[0].sender, "Sender new");
  EXPECT_EQ(news[0].mailbox, "me");
  EXPECT_EQ(only<EngineEvent::PendingChanged>(events).size(), 1u);
  EXPECT_TRUE(fast_rx.try_recv().has_value()) << "the rules' changes are replayed at once";
  EXPECT_TRUE(wake_rx.try_recv().has_value()) << "the auto-label worker is woken for new mail";
}

TEST_F(SyncPass, RepeatedPageChangesMessagesButAnnouncesNothing) {
  ASSERT_TRUE(store::set_folder_delta(*db, "inbox", std::string("t0")).ok());
  ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "inbox", "x", 50)}).ok());
  backend->pages["inbox"] = {Page{{message(mb, "inbox", "x", 50)}, {}}};
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());
  auto n = names(drain());
  EXPECT_EQ(n, std::vector<std::string>{"MessagesChanged"});
  EXPECT_FALSE(wake_rx.try_recv().has_value());
}

// The bodies a page brings are stored and indexed with its headers, in one
// transaction: a body that can't be stored leaves none of that page behind.
TEST_F(SyncPass, PageBodiesAreStoredWithTheirHeadersOrNotAtAll) {
  auto body = [](const std::string& id, const std::string& text) {
    return store::MessageBody{id, false, text, text, {}};
  };
  backend->pages["inbox"] = {
      Page{{message(mb, "inbox", "a", 100), message(mb, "inbox", "b", 200)},
           {},
           {body("a", "zebra")}},
      Page{{message(mb, "inbox", "c", 300)}, {}, {body("nowhere", "orphan")}}};
  auto engine = make_engine();
  EXPECT_FALSE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());

  EXPECT_TRUE(store::has_body(*db, "a"));
  EXPECT_FALSE(store::has_body(*db, "b"));
  auto found = db->db().prepare("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'zebra'");
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->step().ok());
  EXPECT_EQ(*found->int64(0), 1) << "the body's words are searchable";
  EXPECT_FALSE((*store::get_message(*db, "c")).has_value());
  EXPECT_FALSE((*store::get_folder(*db, "inbox"))->delta.has_value()) << "no token past it";
  auto n = names(drain());
  EXPECT_EQ(std::count(n.begin(), n.end(), "MessagesChanged"), 1) << "only the stored page";
}

// A page may list a message twice (a delta that saw it change while it was
// read): one row, one full-text row, the later entry's values.
TEST_F(SyncPass, APageThatRepeatsAnIdStoresItOnce) {
  auto later = message(mb, "inbox", "a", 200, true);
  later.subject = "Rescheduled";
  backend->pages["inbox"] = {
      Page{{message(mb, "inbox", "a", 100), message(mb, "inbox", "b", 150), later}, {}}};
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());

  auto a = *store::get_message(*db, "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->subject, "Rescheduled");
  EXPECT_EQ(a->received, 200);
  EXPECT_TRUE(a->is_read);
  auto count = [&](const std::string& sql) {
    auto stmt = db->db().prepare(sql);
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->step().ok());
    return *stmt->int64(0);
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'rescheduled'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'subject AND a'"), 0);
  EXPECT_EQ((*store::get_folder(*db, "inbox"))->delta, "t1");
}

// Pages are written while the server is still read: a connection lost after
// the last page leaves every page handed over stored and announced, and the
// folder's token unchanged, so the next pass reads from there again.
TEST_F(SyncPass, PagesHandedOverBeforeALostConnectionAreStored) {
  backend->pages["inbox"] = {Page{{message(mb, "inbox", "a", 100)}, {}},
                             Page{{message(mb, "inbox", "b", 200)}, {}},
                             Page{{message(mb, "inbox", "c", 300)}, {}}};
  backend->failures.emplace("after_pages:inbox", util::connection_error("connection reset"));
  auto engine = make_engine();
  auto synced = engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox"));
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error().full(), "connection reset");
  for (const char* id : {"a", "b", "c"})
    EXPECT_TRUE((*store::get_message(*db, id)).has_value()) << id;
  EXPECT_FALSE((*store::get_folder(*db, "inbox"))->delta.has_value());
  auto n = names(drain());
  EXPECT_EQ(std::count(n.begin(), n.end(), "MessagesChanged"), 3) << "each page after its commit";
}

// Marked read, deleted and moved here, the changes still queued (the
// connection was cut): a sync that reads the three again from the server
// keeps the cache's state until the changes are replayed, and neither
// announces nor hands the rules the deleted one as new mail.
TEST_F(SyncPass, QueuedReadMoveAndDeleteOutliveASyncThatReadsTheMessagesAgain) {
  ASSERT_TRUE(store::set_folder_delta(*db, "inbox", std::string("t0")).ok());
  ASSERT_TRUE(
      store::upsert_messages(
          *db, {message(mb, "inbox", "read", 10), message(mb, "inbox", "gone", 20),
                message(mb, "inbox", "moved", 30), message(mb, "inbox", "marked and gone", 40)})
          .ok());
  const model::Op changes[] = {
      {model::Op::MarkRead{{"read", "marked and gone"}, true}},
      {model::Op::Delete{{"gone", "marked and gone"}}},
      {model::Op::Move{{"moved"}, "proj"}},
  };
  for (const auto& op : changes) ASSERT_TRUE(store::apply_and_queue(*db, mb, op).ok());
  std::vector<std::string> ruled;
  services.run_rules = [&](store::Store&, const std::vector<store::Message>& fresh,
                           const engine::BodyProvider&) {
    for (const auto& m : fresh) ruled.push_back(m.id);
    return util::Result<engine::RulesOutcome>(engine::RulesOutcome{});
  };
  backend->pages["inbox"] = {
      Page{{message(mb, "inbox", "read", 10), message(mb, "inbox", "gone", 20),
            message(mb, "inbox", "moved", 30), message(mb, "inbox", "marked and gone", 40),
            message(mb, "inbox", "new", 50)},
           {},
           {store::MessageBody{"gone", false, "b", "b", {}}}}};
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());

  auto read = *store::get_message(*db, "read");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->is_read);
  EXPECT_FALSE(*store::get_message(*db, "gone"));
  EXPECT_FALSE(*store::get_message(*db, "marked and gone"));
  auto moved = *store::get_message(*db, "moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->folder_id, "proj");
  EXPECT_TRUE(*store::get_message(*db, "new"));
  EXPECT_EQ(ruled, std::vector<std::string>{"new"});
  auto news = only<EngineEvent::NewMessages>(drain());
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].count, 1u);
}

// The replay carries changes to the server while a folder sync runs. A page
// the sync read before the server took them, stored once they left the
// queue, leaves the changed messages as the changes made them: still read,
// still deleted, not back in the Inbox beside their moved row, flag and tags
// kept. The rest of that page, and pages read before the changes, are
// stored as usual.
TEST_F(SyncPass, APageReadBeforeTheReplayCarriedAChangeDoesNotUndoIt) {
  ASSERT_TRUE(store::set_folder_delta(*db, "inbox", std::string("t0")).ok());
  auto row = [&](const std::string& id, int64_t received) {
    return message(mb, "inbox", id, received);
  };
  store::Message tagged = row("tagged", 50);
  tagged.categories = {"Old"};
  ASSERT_TRUE(store::upsert_messages(*db, {row("read", 10), row("gone", 20), row("moved", 30),
                                           row("flagged", 40), tagged, row("other", 60)})
                  .ok());
  const model::Op changes[] = {
      {model::Op::MarkRead{{"read"}, true}},
      {model::Op::Delete{{"gone"}}},
      {model::Op::Move{{"moved"}, "proj"}},
      {model::Op::Flag{{"flagged"}, model::FlagStatus::Flagged}},
      {model::Op::Categorize{{"tagged"}, {"New"}}},
  };
  backend->apply_answers = {
      std::optional<engine::IdRenames>{}, std::optional<engine::IdRenames>{},
      std::optional<engine::IdRenames>(engine::IdRenames{{"moved", "moved-there"}})};
  store::Message other_now = row("other", 60);
  other_now.subject = "Changed on the server";
  // What the server said of them before it took the changes.
  backend->pages["inbox"] = {Page{{row("early", 70)}, {}},
                             Page{{row("read", 10), row("gone", 20), row("moved", 30),
                                   row("flagged", 40), tagged, other_now},
                                  {},
                                  {store::MessageBody{"gone", false, "b", "b", {}}}}};
  backend->before_page = [&](const std::string&, size_t page) {
    if (page != 1) return;
    for (const auto& op : changes) ASSERT_TRUE(store::apply_and_queue(*db, mb, op).ok());
    auto fast = make_engine(false);
    (void)engine::replay_pending_ops(fast);
    ASSERT_TRUE(store::list_pending_ops(*db)->empty());
  };
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());

  auto read = *store::get_message(*db, "read");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->is_read);
  EXPECT_FALSE(*store::get_message(*db, "gone"));
  EXPECT_FALSE(*store::get_message(*db, "moved"));
  auto moved = *store::get_message(*db, "moved-there");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->folder_id, "proj");
  EXPECT_EQ((*store::get_message(*db, "flagged"))->flag, model::FlagStatus::Flagged);
  EXPECT_EQ((*store::get_message(*db, "tagged"))->categories, std::vector<std::string>{"New"});
  EXPECT_EQ((*store::get_message(*db, "other"))->subject, "Changed on the server");
  EXPECT_TRUE(*store::get_message(*db, "early"));

  // The next pass reads what the server says now, those messages included.
  store::Message unread_again = row("read", 10);
  unread_again.is_read = false;
  backend->before_page = nullptr;
  backend->pages["inbox"] = {Page{{unread_again}, {}}};
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());
  EXPECT_FALSE((*store::get_message(*db, "read"))->is_read);
}

// What a pass read of a cached message's flags may be stale by the time it
// is stored: the message may have been deleted or moved away meanwhile (by
// another pass over the folder, say, which no queue knows of). A page of
// flags changes only the rows still in the folder, and only their read,
// flag, tag and draft fields; it is no new mail either.
TEST_F(SyncPass, APageOfFlagsChangesOnlyTheRowsStillThere) {
  ASSERT_TRUE(store::set_folder_delta(*db, "inbox", std::string("t0")).ok());
  ASSERT_TRUE(store::upsert_messages(
                  *db, {message(mb, "inbox", "kept", 10), message(mb, "proj", "elsewhere", 20)})
                  .ok());
  auto flags_of = [&](const std::string& id) {
    store::Message m = message(mb, "inbox", id, 10, true);
    m.subject = "What the pass read earlier";
    m.flag = model::FlagStatus::Flagged;
    m.categories = {"Tag"};
    m.is_draft = true;
    return m;
  };
  backend->pages["inbox"] = {Page{{flags_of("kept"), flags_of("gone"), flags_of("elsewhere")},
                                  {},
                                  {},
                                  engine::PageKind::FlagsOnly}};
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());

  auto kept = *store::get_message(*db, "kept");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->is_read);
  EXPECT_EQ(kept->flag, model::FlagStatus::Flagged);
  EXPECT_EQ(kept->categories, std::vector<std::string>{"Tag"});
  EXPECT_TRUE(kept->is_draft);
  EXPECT_EQ(kept->subject, "Subject kept");
  EXPECT_FALSE(*store::get_message(*db, "gone"));
  auto elsewhere = *store::get_message(*db, "elsewhere");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->folder_id, "proj");
  EXPECT_FALSE(elsewhere->is_read);
  EXPECT_TRUE(only<EngineEvent::NewMessages>(drain()).empty());
}

TEST_F(SyncPass, RemovedIdsAreDeletedOnlyFromThisFolder) {
  ASSERT_TRUE(
      store::upsert_messages(*db, {message(mb, "inbox", "i", 1), message(mb, "proj", "p", 1)})
          .ok());
  backend->pages["inbox"] = {Page{{}, {"i", "p"}}};
  auto engine = make_engine();
  ASSERT_TRUE(engine::sync_folder(engine, mailbox(), **store::get_folder(*db, "inbox")).ok());
  EXPECT_FALSE((*store::get_message(*db, "i")).has_value());
  EXPECT_TRUE((*store::get_message(*db, "p")).has_value());
}

TEST_F(SyncPass, FailingFolderLetsTheOthersSyncAndIsRecorded) {
  backend->failures.emplace("sync_folder:sent", Error("server said no"));
  backend->failures.emplace("sync_folder:proj", Error("and no again"));
  backend->contacts = std::vector<model::Contact>{};
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("sync_folder:inbox"), 1u);
  EXPECT_EQ(backend->count("sync_folder:proj"), 1u);
  EXPECT_EQ((**store::get_folder(*db, "inbox")).delta, "t1");
  EXPECT_FALSE((**store::get_folder(*db, "sent")).delta.has_value());
  EXPECT_EQ(backend->count("list_events"), 0u);
  EXPECT_EQ(backend->count("list_contacts"), 0u);
  auto mb_row = **store::get_mailbox(*db, mb);
  EXPECT_EQ(mb_row.last_error, "server said no");  // the first failure
  EXPECT_FALSE(mb_row.last_sync.has_value());
  auto errors = only<EngineEvent::Error>(drain());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "me: server said no");
}

// The folders of a pass share one cache writer, each folder's token stored
// after its pages. A folder that fails part way, by a page that can't be
// stored or by a connection lost after its pages, keeps the token it had
// and the pages stored before the failure; the folders before it keep
// theirs, and the next pass reads it again and stores its token.
TEST_F(SyncPass, AFolderThatFailsPartWayKeepsItsTokenAndTheNextPassResumesIt) {
  struct Case {
    const char* name;
    bool page_fails;  // else the connection goes after the pages
  };
  for (const Case& c : {Case{"a page can't be stored", true}, Case{"connection lost", false}}) {
    SCOPED_TRACE(c.name);
    const std::string n = c.page_fails ? "1" : "2";
    for (const char* f : {"inbox", "sent"})
      ASSERT_TRUE(store::set_folder_delta(*db, f, std::nullopt).ok());
    ASSERT_TRUE(store::set_folder_delta(*db, "proj", std::string("p0")).ok());
    backend->pages["inbox"] = {Page{{message(mb, "inbox", "i" + n, 100)}, {}}};
    backend->pages["sent"] = {Page{{message(mb, "sent", "s" + n, 100)}, {}}};
    backend->pages["proj"] = {Page{{message(mb, "proj", "p" + n, 100)}, {}}};
    if (c.page_fails)
      backend->pages["proj"].push_back(
          Page{{message(mb, "proj", "q" + n, 200)}, {}, {store::MessageBody{"nowhere", false}}});
    else
      backend->failures.emplace("after_pages:proj", util::connection_error("connection reset"));
    auto engine = make_engine();
    engine::sync_mailbox(engine, mailbox(), false);

    EXPECT_EQ((**store::get_folder(*db, "inbox")).delta, "t1");
    EXPECT_EQ((**store::get_folder(*db, "sent")).delta, "s1");
    EXPECT_EQ((**store::get_folder(*db, "proj")).delta, "p0");
    for (const std::string id : {"i", "s", "p"})
      EXPECT_TRUE((*store::get_message(*db, id + n)).has_value()) << id;
    EXPECT_FALSE((*store::get_message(*db, "q" + n)).has_value());
    EXPECT_TRUE((**store::get_mailbox(*db, mb)).last_error.has_value());

    backend->pages["proj"] = {Page{{message(mb, "proj", "q" + n, 200)}, {}}};
    engine::sync_mailbox(engine, mailbox(), false);
    EXPECT_EQ((**store::get_folder(*db, "proj")).delta, "p1");
    EXPECT_TRUE((*store::get_message(*db, "q" + n)).has_value());
    EXPECT_FALSE((**store::get_mailbox(*db, mb)).last_error.has_value());
  }
}

TEST_F(SyncPass, LostConnectionEndsTheFolderLoop) {
  backend->failures.emplace("sync_folder:inbox", util::connection_error("connection reset"));
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("sync_folder:sent"), 0u);
  EXPECT_EQ(backend->count("sync_folder:proj"), 0u);
  EXPECT_EQ((**store::get_mailbox(*db, mb)).last_error, "connection reset");
}

TEST_F(SyncPass, DirectoryErrorIsToleratedAndListsReplaceTheCache) {
  backend->failures.emplace("list_directory", Error("directory down"));
  model::Contact c;
  c.id = "c1";
  c.mailbox_id = mb;
  c.display_name = "Ann";
  backend->contacts = std::vector<model::Contact>{c};
  backend->tasks = std::vector<model::Task>{};
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  auto n = names(drain());
  EXPECT_EQ(std::count(n.begin(), n.end(), "ContactsChanged"), 1);
  EXPECT_EQ(std::count(n.begin(), n.end(), "TasksChanged"), 1);
  EXPECT_EQ(std::count(n.begin(), n.end(), "Error"), 0);
  EXPECT_FALSE((*store::get_mailbox(*db, mb))->last_error.has_value());
}

TEST_F(SyncPass, PrefetchStoresMissingBodiesAndToleratesDeletedMessages) {
  ASSERT_TRUE(store::upsert_messages(
                  *db, {message(mb, "proj", "keep", 20), message(mb, "proj", "gone", 30)})
                  .ok());
  backend->bodies["keep"] = store::MessageBody{"keep", false, "hello", "hello", {}};
  backend->bodies["gone"] = store::MessageBody{"gone", false, "bye", "bye", {}};
  // The message is deleted while its body is on the way.
  backend->on_fetch_body = [this](const std::string& id) {
    if (id == "gone") (void)store::delete_messages_in_folder(*db, {"gone"}, "proj");
  };
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_TRUE(store::has_body(*db, "keep"));
  EXPECT_FALSE((*store::get_mailbox(*db, mb))->last_error.has_value());
  EXPECT_TRUE((*store::get_mailbox(*db, mb))->last_sync.has_value());
}

// Newest first, an unreadable message would stand in front of every later
// pass: it is skipped, left alone until it changes or the hold-off passes,
// and only a lost connection ends the prefetch.
TEST_F(SyncPass, PrefetchSkipsAnUnreadableBodyAndLeavesItAloneForAWhile) {
  int64_t now = 1'000'000;
  options.clock = [&now] { return now; };
  options.unreadable_body_hold_off = 3'600;
  ASSERT_TRUE(store::upsert_messages(
                  *db, {message(mb, "proj", "bad", 300), message(mb, "proj", "good1", 200),
                        message(mb, "proj", "good2", 100)})
                  .ok());
  backend->bodies["good1"] = store::MessageBody{"good1", false, "one", "one", {}};
  backend->bodies["good2"] = store::MessageBody{"good2", false, "two", "two", {}};
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_TRUE(store::has_body(*db, "good1"));
  EXPECT_TRUE(store::has_body(*db, "good2"));
  EXPECT_TRUE((*store::get_mailbox(*db, mb))->last_sync.has_value());
  EXPECT_EQ(backend->count("fetch_body:bad"), 1u);

  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("fetch_body:bad"), 1u) << "not asked for again on the next pass";

  auto changed = **store::get_message(*db, "bad");
  changed.subject = "edited";
  ASSERT_TRUE(store::upsert_messages(*db, {changed}).ok());
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("fetch_body:bad"), 2u) << "a changed message is tried again";

  now += 3'600;
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("fetch_body:bad"), 3u) << "and so is one past the hold-off";
}

// The mailbox's walk for missing bodies is skipped while the ones it found
// are all the cache lacks; a body arriving elsewhere while new mail comes
// without one keeps the count the same, and the new message is still found.
TEST_F(SyncPass, PrefetchFindsNewMailAlsoWhenTheMissingCountStaysTheSame) {
  ASSERT_TRUE(store::upsert_messages(
                  *db, {message(mb, "proj", "bad", 300), message(mb, "proj", "late", 200)})
                  .ok());
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);  // neither can be read: both held back
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("fetch_body:"), 2u);

  ASSERT_TRUE(store::put_body(*db, store::MessageBody{"late", false, "l", "l", {}}).ok());
  ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "proj", "fresh", 100)}).ok());
  backend->bodies["fresh"] = store::MessageBody{"fresh", false, "new", "new", {}};
  ASSERT_EQ(*store::count_missing_bodies(*db), 2);
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_TRUE(store::has_body(*db, "fresh"));
  EXPECT_EQ(backend->count("fetch_body:bad"), 1u) << "still left alone";
}

// A pass whose only writes are prefetched bodies that leave their rows as
// they show says so, and sends no folder news: the window then reads only a
// search's list again. A body that moves a row's preview or paperclip, or
// new headers in the same pass, is news as before.
TEST_F(SyncPass, BodiesThatLeaveTheirRowsAsTheyShowAreNewsOnlyForSearches) {
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);  // stores the folders' tokens
  drain();
  struct Case {
    const char* what;
    std::optional<std::string> preview;  // the body's, against the row's "Seen"
    std::optional<bool> attachments;     // the body's, against the row's none
    bool new_headers;
    bool bodies_only;
  };
  const Case cases[] = {
      {"a body that sets nothing on its row", std::nullopt, std::nullopt, false, true},
      {"the row's own preview", "Seen", false, false, true},
      {"another preview", "Changed", std::nullopt, false, false},
      {"a paperclip", std::nullopt, true, false, false},
      {"new mail in the same pass", "Seen", std::nullopt, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "m" + std::to_string(++n);
    auto row = message(mb, "proj", id, 100 + n);
    row.preview = "Seen";
    ASSERT_TRUE(store::upsert_messages(*db, {row}).ok());
    store::MessageBody body{id, false, "text", "text", {}};
    body.preview = c.preview;
    body.has_attachments = c.attachments;
    backend->bodies[id] = body;
    if (c.new_headers)
      backend->pages["proj"] = {Page{{message(mb, "proj", id + "-new", 500 + n)}, {}}};
    engine::sync_mailbox(engine, mailbox(), false);
    EXPECT_TRUE(store::has_body(*db, id)) << c.what;
    const auto events = drain();
    const auto changed = only<EngineEvent::MessagesChanged>(events);
    ASSERT_FALSE(changed.empty()) << c.what;
    EXPECT_EQ(changed.back().bodies_only, c.bodies_only) << c.what;
    const auto folders = names(events);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "FoldersChanged") > 0, !c.bodies_only)
        << c.what;
  }
}

TEST_F(SyncPass, PrefetchStopsAtALostConnectionWithoutHoldingTheMessageBack) {
  ASSERT_TRUE(store::upsert_messages(
                  *db, {message(mb, "proj", "first", 300), message(mb, "proj", "second", 200)})
                  .ok());
  backend->bodies["first"] = store::MessageBody{"first", false, "1", "1", {}};
  backend->bodies["second"] = store::MessageBody{"second", false, "2", "2", {}};
  backend->failures.emplace("fetch_body:first", util::connection_error("connection reset"));
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(backend->count("fetch_body:second"), 0u);
  EXPECT_FALSE((*store::get_mailbox(*db, mb))->last_error.has_value());

  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_TRUE(store::has_body(*db, "first")) << "a connection failure says nothing of the message";
  EXPECT_TRUE(store::has_body(*db, "second"));
}

// Bodies are stored a group at a time as the backend reads them: the first
// is in the cache while the next is on its way, and a connection lost after
// it takes nothing of what was stored.
TEST_F(SyncPass, PrefetchStoresEachGroupAsItComesAndKeepsItPastALostConnection) {
  ASSERT_TRUE(
      store::upsert_messages(*db, {message(mb, "proj", "a", 300), message(mb, "proj", "b", 200),
                                   message(mb, "proj", "c", 100)})
          .ok());
  for (const char* id : {"a", "b", "c"})
    backend->bodies[id] = store::MessageBody{id, false, id, id, {}};
  backend->body_group = 1;
  bool a_stored_before_b = false;
  backend->on_fetch_body = [&](const std::string& id) {
    if (id == "b") a_stored_before_b = store::has_body(*db, "a");
  };
  backend->failures.emplace("fetch_body:c", util::connection_error("connection reset"));
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_TRUE(a_stored_before_b);
  EXPECT_TRUE(store::has_body(*db, "a"));
  EXPECT_TRUE(store::has_body(*db, "b"));
  EXPECT_FALSE(store::has_body(*db, "c"));
  EXPECT_FALSE((*store::get_mailbox(*db, mb))->last_error.has_value());
}

TEST_F(SyncPass, OfflineOrSignedOutPassesNothing) {
  offline->store(true);
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), true);
  engine::sync_folder_now(engine, "inbox");
  EXPECT_TRUE(backend->calls().empty());
  EXPECT_TRUE(drain().empty());
}

TEST_F(SyncPass, FolderNowReportsTheFolderByName) {
  backend->failures.emplace("sync_folder:proj", Error("gone away"));
  auto engine = make_engine();
  engine::sync_folder_now(engine, "proj");
  engine::sync_folder_now(engine, "no-such-folder");
  EXPECT_EQ(names(drain()), (std::vector<std::string>{"Error", "FoldersChanged"}));
}

TEST_F(SyncPass, CutOffFollowsTheMonthsKept) {
  // With months kept, old mail is pruned and flagged mail survives.
  int64_t now = store::unix_now();
  auto row = mailbox();
  row.cache_months = 1;
  ASSERT_TRUE(store::update_mailbox_settings(*db, row).ok());
  auto old = message(mb, "proj", "old", now - 3'000'000);
  auto flagged = message(mb, "proj", "flagged", now - 3'000'000);
  flagged.flag = model::FlagStatus::Flagged;
  ASSERT_TRUE(
      store::upsert_messages(*db, {old, flagged, message(mb, "proj", "recent", now - 100)}).ok());
  auto engine = make_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_FALSE((*store::get_message(*db, "old")).has_value());
  EXPECT_TRUE((*store::get_message(*db, "flagged")).has_value());
  EXPECT_TRUE((*store::get_message(*db, "recent")).has_value());
}

}  // namespace
}  // namespace engine_test
