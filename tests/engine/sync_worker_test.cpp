/*
 * Drives engine::run_sync_worker with commands sent over a channel and judges it by the events it
 * emits and the calls a fake backend records. A test prepares the backend and services first, then
 * calls start(), sends commands, and waits for an event or calls stop(), whose join makes the
 * backend's record final. Requests that must arrive in mid-pass are sent from the backend's
 * list_folders hook, so their place in the pass doesn't depend on timing. The profile test instead
 * queues its commands beforehand and runs the worker on the test's own thread.
 */
#include "engine/sync.hpp"

#include <thread>

#include "engine_fixture.hpp"

namespace engine_test {
namespace {

// Only the sign-in answer is replaced; other GraphClient calls run the base class's versions.
class FakeGraph : public engine::GraphClient {
 public:
  bool is_signed_in() const override { return true; }
};

class SyncWorker : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The order of adding matters: the tests expect a pass to take first before second.
    first = add_mailbox("first@example.test");
    second = add_mailbox("second@example.test");
    disabled = add_mailbox("off@example.test");
    // The outer dereference unwraps the Result, the inner one the optional row. row is a copy, so
    // the mailbox is disabled only once update_mailbox_settings has written it back.
    auto row = **store::get_mailbox(*db, disabled);
    row.enabled = false;
    ASSERT_TRUE(store::update_mailbox_settings(*db, row).ok());
    // Of the three mailboxes only second gets a folder here, so a recorded "sync_folder:f2"
    // concerns that mailbox.
    set_folders(second, {folder(second, "f2", "Inbox", "inbox")});
    std::tie(tx, rx) = util::make_channel<engine::SyncCommand>();
  }
  void start(std::chrono::milliseconds interval = 1h) {
    // The init-capture runs make_engine() on the calling thread, before the worker exists, so
    // options, services and graph have to be set before start(). The channel is reached through
    // this, so rx must not be replaced while the thread runs.
    worker = std::thread([this, interval, engine = make_engine()]() mutable {
      engine::run_sync_worker(engine, rx, interval);
    });
  }
  // Can be called again after the worker has ended: the extra Stop is of no consequence and
  // joinable() is false after the first join. TearDown relies on this when a test has already
  // stopped the worker itself.
  void stop() {
    tx.send({engine::SyncCommand::Stop{}});
    if (worker.joinable()) worker.join();
  }
  void TearDown() override {
    // Comes before the base class's TearDown because the worker still uses the fixture's parts. It
    // also covers a test left early by a failed ASSERT, since destroying a joinable std::thread
    // ends the process.
    stop();
    EngineFixture::TearDown();
  }
  // Events until the "All folders are up to date." status (or time-out).
  std::vector<EngineEvent> until_up_to_date() {
    std::vector<EngineEvent> out;
    // On time-out the events gathered so far are returned without a failure, so callers have to
    // check what they got. The closing status is included in the result.
    auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      auto got = events_rx.recv_for(10ms);
      if (!got.has_value()) continue;
      out.push_back(*got.value);
      auto* s = std::get_if<EngineEvent::Status>(&got.value->value);
      if (s && s->text == "All folders are up to date.") break;
    }
    return out;
  }
  // Gives calls.size() when c was not recorded, so a missing call ranks after every recorded one.
  size_t index_of(const std::vector<std::string>& calls, const std::string& c) {
    return std::find(calls.begin(), calls.end(), c) - calls.begin();
  }

  int64_t first = 0, second = 0, disabled = 0;
  util::Sender<engine::SyncCommand> tx;
  util::Receiver<engine::SyncCommand> rx;
  std::thread worker;
};

TEST_F(SyncWorker, FullPassReplaysFirstAndSkipsDisabledMailboxes) {
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  auto events = until_up_to_date();
  auto status = only<EngineEvent::Status>(events);
  // Stops the test before status[0] is read from a list that may be empty. The two are the opening
  // status and the closing one.
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0].text, "Send/Receive…");
  EXPECT_TRUE(fast_rx.try_recv().has_value()) << "the pass asks for a replay";
  auto calls = backend->calls();
  // With only the start of the call's text given, this counts the listings of all mailboxes: two
  // enabled ones make 2.
  EXPECT_EQ(backend->count("list_folders:"), 2u);
  EXPECT_LT(index_of(calls, "list_folders:" + std::to_string(first)),
            index_of(calls, "list_folders:" + std::to_string(second)));
  EXPECT_EQ(backend->count("list_folders:" + std::to_string(disabled)), 0u);

  // A disabled mailbox is still passed when asked for by id.
  tx.send({engine::SyncCommand::SyncMailbox{disabled}});
  // until_up_to_date() has already taken the full pass's events off the channel up to its last
  // status, so this one belongs to the request by id.
  ASSERT_TRUE(wait_for<EngineEvent::MailboxBusy>());
  stop();
  EXPECT_EQ(backend->count("list_folders:" + std::to_string(disabled)), 1u);
}

TEST_F(SyncWorker, TheIntervalRunsAPassWithoutARequest) {
  // No command is sent, so only the 20 ms interval can start the pass. Collecting ends at the
  // first closing status, which is why later passes don't raise the count above 2.
  start(20ms);
  auto events = until_up_to_date();
  EXPECT_EQ(only<EngineEvent::Status>(events).size(), 2u);
}

TEST_F(SyncWorker, OfflinePassStillReplaysAndReconcilesTags) {
  services.load_tags = [](store::Store&) -> util::Result<std::vector<engine::TagEntry>> {
    return std::vector<engine::TagEntry>{};
  };
  services.save_tags = [](store::Store&, const std::vector<engine::TagEntry>&) -> util::Status {
    return {};
  };
  offline->store(true);
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  // Sent with no sign-in under way; the worker must get past it to reach the Stop that follows.
  tx.send({engine::SyncCommand::CancelSignIn{}});
  stop();
  EXPECT_TRUE(fast_rx.try_recv().has_value());
  EXPECT_TRUE(only<EngineEvent::Status>(drain()).empty());
  EXPECT_EQ(backend->count("list_folders"), 0u);
  EXPECT_EQ(backend->count("list_categories"), 0u) << "offline reconciliation asks no server";
}

TEST_F(SyncWorker, FolderRequestDuringAPassIsServedBeforeTheNextMailbox) {
  backend->on_list_folders = [this](int64_t mailbox) {
    // f2 belongs to second, whose own turn has not come yet. Its turn would list folders before
    // syncing f2, so finding the sync ahead of that listing shows the request was served in
    // between.
    if (mailbox == first) tx.send({engine::SyncCommand::SyncFolder{"f2"}});
  };
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  until_up_to_date();
  auto calls = backend->calls();
  EXPECT_LT(index_of(calls, "sync_folder:f2"),
            index_of(calls, "list_folders:" + std::to_string(second)));
}

TEST_F(SyncWorker, StopDuringAPassEndsTheWorkerAtTheNextMailbox) {
  backend->on_list_folders = [this](int64_t mailbox) {
    if (mailbox == first) tx.send({engine::SyncCommand::Stop{}});
  };
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  // Joins directly instead of calling stop(), which would send another Stop and hide whether the
  // one from the hook was enough.
  worker.join();
  EXPECT_EQ(backend->count("list_folders:" + std::to_string(second)), 0u);
  for (const auto& s : only<EngineEvent::Status>(drain()))
    EXPECT_NE(s.text, "All folders are up to date.");
}

TEST_F(SyncWorker, RequestsDuringAPassAreKeptForAfterIt) {
  backend->shared_names["help@example.test"] = "Help Desk";
  backend->on_list_folders = [this](int64_t mailbox) {
    // Without this test the hook would send the requests again when other mailboxes are listed,
    // the newly added one included.
    if (mailbox == first) {
      tx.send(
          {engine::SyncCommand::AddMailbox{"  Help@Example.test ", 6, store::MailboxKind::Shared}});
      tx.send({engine::SyncCommand::SignIn{false, false}});
    }
  };
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  auto added = wait_for<EngineEvent::MailboxAdded>();
  ASSERT_TRUE(added);
  auto failed = wait_for<EngineEvent::SignInFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "Switch the connection to Microsoft 365 first.");
  auto mailbox = **store::get_mailbox(*db, added->mailbox_id);
  EXPECT_EQ(mailbox.address, "help@example.test");
  EXPECT_EQ(mailbox.display_name, "Help Desk");
  EXPECT_EQ(mailbox.kind, store::MailboxKind::Shared);
  // The add came after the pass that was running.
  auto n = names(seen);
  // Zero also stands for "not found", which works because the opening status comes before the
  // closing one. As SignInFailed is last in seen, an index above 0 puts the end of the pass before
  // the sign-in's answer.
  size_t up_to_date = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    auto* s = std::get_if<EngineEvent::Status>(&seen[i].value);
    if (s && s->text == "All folders are up to date.") up_to_date = i;
  }
  EXPECT_GT(up_to_date, 0u);
  EXPECT_EQ(n.back(), "SignInFailed");
}

TEST_F(SyncWorker, AddingMailboxes) {
  services.add_imap_shared_mailbox = [](store::Store&, const std::filesystem::path&,
                                        const std::string& owner, const std::string& address) {
    if (address == "nope@vintrelay.test") return util::Status(Error("That's your own mailbox."));
    EXPECT_EQ(owner, "me@vintrelay.test");
    return util::Status();
  };
  start();
  tx.send(
      {engine::SyncCommand::AddMailbox{"stranger@example.test", 6, store::MailboxKind::Shared}});
  auto failed = wait_for<EngineEvent::MailboxAddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "You don't have access to stranger@example.test");

  tx.send({engine::SyncCommand::AddImapSharedMailbox{"me@vintrelay.test", " Sales@Vintrelay.TEST ",
                                                     "", 3}});
  auto added = wait_for<EngineEvent::MailboxAdded>();
  ASSERT_TRUE(added);
  auto mailbox = **store::get_mailbox(*db, added->mailbox_id);
  EXPECT_EQ(mailbox.address, "sales@vintrelay.test");
  EXPECT_EQ(mailbox.display_name, "sales");
  EXPECT_EQ(mailbox.kind, store::MailboxKind::Imap);

  // Differs from the stored address only in case, so the duplicate is found only if the address is
  // lowercased before it is compared.
  tx.send({engine::SyncCommand::AddImapSharedMailbox{"me@vintrelay.test", "SALES@vintrelay.test",
                                                     "", 3}});
  failed = wait_for<EngineEvent::MailboxAddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "sales@vintrelay.test is already added.");

  // Here the refusal comes from the service above, and its text must reach the event unchanged.
  tx.send({engine::SyncCommand::AddImapSharedMailbox{"me@vintrelay.test", "nope@vintrelay.test", "",
                                                     3}});
  failed = wait_for<EngineEvent::MailboxAddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "That's your own mailbox.");
}

TEST_F(SyncWorker, RebuildClearsTheMailboxAndFetchesItAgain) {
  // This message is put only in the cache, so its absence afterwards shows that the rebuild
  // cleared the mailbox.
  ASSERT_TRUE(store::upsert_messages(*db, {message(second, "f2", "cached", 1)}).ok());
  start();
  tx.send({engine::SyncCommand::RebuildMailbox{second}});
  auto status = wait_for<EngineEvent::Status>();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "Rebuilding cache for second…");
  // The status is sent while the rebuild is still to be done; joining makes sure that clearing and
  // fetching are over before they are checked.
  stop();
  EXPECT_FALSE((*store::get_message(*db, "cached")).has_value());
  EXPECT_EQ(backend->count("sync_folder:f2"), 1u);
}

// When the profile was read decides whether a pass reads it again.
TEST_F(SyncWorker, ProfileIsRefreshedAtMostEverySixHours) {
  const int64_t now = 1'800'000'000;
  options.clock = [now] { return now; };
  backend->profile = {{"jobTitle", "Engineer"}};
  struct Case {
    std::optional<std::string> profile_at;
    bool asks;
  };
  // A missing or unreadable time counts as never read. 21,600 seconds is six hours: a profile read
  // exactly that long ago is asked for again, one read 21,599 seconds ago is not. The "+" form,
  // "+1799978401", must be read as the same number as the plain one.
  const Case cases[] = {{std::nullopt, true},
                        {"not a number", true},
                        {std::to_string(now - 21'600), true},
                        {"+" + std::to_string(now - 21'599), false},
                        {std::to_string(now - 21'599), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile_at.value_or("absent"));
    // The absent case comes first, on the fresh cache.
    if (c.profile_at) {
      ASSERT_TRUE(store::set_setting(*db, "profile_at", *c.profile_at).ok());
    }
    // The backend lives through all the cases, so each case compares against the count before its
    // own run.
    size_t before = backend->count("my_profile");
    auto engine = make_engine();
    // Both commands are queued before the worker runs, so the call below returns by itself at Stop
    // and needs no thread.
    auto [ctx, crx] = util::make_channel<engine::SyncCommand>();
    ctx.send({engine::SyncCommand::SyncAll{}});
    ctx.send({engine::SyncCommand::Stop{}});
    engine::run_sync_worker(engine, crx, 1h);
    EXPECT_EQ(backend->count("my_profile") - before, c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(store::get_setting(*db, "profile"), R"({"jobTitle":"Engineer"})");
      EXPECT_EQ(store::get_setting(*db, "profile_at"), std::to_string(now));
    }
  }
}

TEST_F(SyncWorker, EmptyProfileStoresNothing) {
  start();
  tx.send({engine::SyncCommand::SyncAll{}});
  until_up_to_date();
  EXPECT_EQ(backend->count("my_profile"), 1u);
  // With no time stored the next pass asks again, as in the absent case above, so an empty answer
  // doesn't put off the next read.
  EXPECT_FALSE(store::get_setting(*db, "profile_at").has_value());
}

TEST_F(SyncWorker, TokenRepairRunsOncePerCacheWithTheMicrosoft365Client) {
  graph = std::make_shared<FakeGraph>();
  int64_t imap = add_mailbox("me@imap.test", store::MailboxKind::Imap);
  set_folders(imap, {folder(imap, "i1", "INBOX", "inbox")});
  ASSERT_TRUE(store::set_folder_delta(*db, "f2", std::string("tok")).ok());
  ASSERT_TRUE(store::set_folder_delta(*db, "i1", std::string("state")).ok());
  // No pass is requested and the interval is an hour, so the token is cleared by what the worker
  // does at its start.
  start();
  stop();
  EXPECT_FALSE((*store::get_folder(*db, "f2"))->delta.has_value());
  EXPECT_EQ((*store::get_folder(*db, "i1"))->delta, "state");
  ASSERT_TRUE(store::get_setting(*db, "repair_partial_delta_v1").has_value());

  // A new token shows whether the second start repairs again; the setting stored in the cache must
  // prevent it.
  ASSERT_TRUE(store::set_folder_delta(*db, "f2", std::string("tok2")).ok());
  // The second worker gets a new channel, so nothing left in the first can reach it. This has to
  // wait for the join in stop(), as the worker uses rx through the fixture.
  std::tie(tx, rx) = util::make_channel<engine::SyncCommand>();
  start();
  stop();
  EXPECT_EQ((*store::get_folder(*db, "f2"))->delta, "tok2");
}

}  // namespace
}  // namespace engine_test
