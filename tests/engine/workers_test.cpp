/*
 * Starts the engine's background workers as a whole and checks when they run, when they end and
 * what the timer step announces. The Workers tests go through start_workers() and the handle it
 * returns, and take a closed event channel as the sign that every worker has ended. Since the
 * workers run on their own threads, counters are atomic and waits are bounded. The Timers tests
 * need no threads: they store rows already due, call run_due_timers() directly and read the events
 * it left.
 */
#include <thread>

#include "engine/sync.hpp"
#include "engine_fixture.hpp"
#include "store/changes.hpp"
#include "store/followups.hpp"
#include "store/scheduled.hpp"
#include "store/snooze.hpp"

namespace engine_test {
namespace {

class Workers : public EngineFixture {
 protected:
  // The one-hour interval means that a pass seen within a test's five seconds is the one made at
  // start. The repaint callback counts calls in a fixture member, so the fixture must outlive the
  // workers.
  util::Result<engine::EngineHandle> start(std::shared_ptr<engine::GraphClient> client = nullptr) {
    return engine::start_workers(
        cache, backend, std::move(client), 1h, offline, [this] { ++repaints; }, options, services);
  }
  // Waits (bounded) until every worker has let go of the event channel.
  static bool all_ended(engine::EngineHandle& handle) {
    auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      // The channel reads as closed once no sender is left, so one worker still holding its sender
      // keeps this waiting. Events that arrive meanwhile are dropped.
      if (handle.events.recv_for(10ms).closed()) return true;
    }
    return false;
  }
};

class SignedIn : public engine::GraphClient {
 public:
  bool is_signed_in() const override { return true; }
};

TEST_F(Workers, StartReplaysAndPassesAtOnceAndStopEndsEveryWorker) {
  int64_t mb = add_mailbox("me@example.test");
  // Queued before the workers start, so the replay is expected without any command being sent.
  ASSERT_TRUE(store::add_pending_op(*db, mb, model::Op{model::Op::MarkRead{{"x"}, true}}).ok());
  std::atomic<int> label_rounds{0};
  std::atomic<bool> label_ended{false};
  // Counts the wakes that come before the stop flag.
  services.autolabel_worker = [&](const engine::SideWorkerContext& c,
                                  util::Receiver<util::Wake> wakes) {
    EXPECT_EQ(c.cache_path, cache);
    EXPECT_EQ(c.data_dir, dir);
    while (wakes.recv() && !c.stop->load()) ++label_rounds;
    label_ended = true;
  };
  // Rules out an idle replay as the cause of the apply_op call counted below.
  options.replay_idle = 1h;
  auto handle = start();
  ASSERT_TRUE(handle.ok()) << handle.error().full();
  bool passed = false;
  // One deadline is shared by all the waits up to the stop, so together they take at most about
  // five seconds.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!passed && std::chrono::steady_clock::now() < until) {
    auto got = handle->events.recv_for(10ms);
    auto* s = got.has_value() ? std::get_if<EngineEvent::Status>(&got.value->value) : nullptr;
    passed = s && s->text == "All folders are up to date.";
  }
  EXPECT_TRUE(passed);
  while (backend->count("apply_op") == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(backend->count("apply_op"), 1u) << "the fast worker replayed the queue";
  // A failed send shows that nobody holds the receiving end.
  EXPECT_FALSE(handle->wake_settings.send(util::Wake{}))
      << "no settings worker without the Microsoft 365 client";
  EXPECT_GE(repaints.load(), 1);

  while (label_rounds.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);

  engine::stop_workers(*handle);
  EXPECT_TRUE(all_ended(*handle));
  EXPECT_EQ(label_rounds.load(), 1) << "woken once at start; the stop flag comes before its wake";
  EXPECT_TRUE(label_ended.load());
  engine::stop_workers(*handle);  // already ended: nothing happens
  // Once the sync worker has ended, nobody receives its commands, and send() reports that by
  // returning false.
  EXPECT_FALSE(handle->sync.send({engine::SyncCommand::SyncAll{}}));
}

TEST_F(Workers, SettingsWorkerRunsOnlyWithTheMicrosoft365Client) {
  std::atomic<int> rounds{0};
  services.settings_sync_round = [&](const engine::SideWorkerContext& c, bool) {
    EXPECT_NE(c.graph, nullptr);
    ++rounds;
  };
  auto handle = start(std::make_shared<SignedIn>());
  ASSERT_TRUE(handle.ok());
  // The opposite of the test above: with a client given, a worker holds the receiving end and the
  // send succeeds.
  EXPECT_TRUE(handle->wake_settings.send(util::Wake{}));
  auto until = std::chrono::steady_clock::now() + 5s;
  while (rounds.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  // At least one, not exactly one, because the worker may also run a round without this wake.
  EXPECT_GE(rounds.load(), 1);
  engine::stop_workers(*handle);
  EXPECT_TRUE(all_ended(*handle));
}

TEST_F(Workers, DroppingTheHandleEndsTheWorkers) {
  auto handle = start();
  ASSERT_TRUE(handle.ok());
  // The receiver is taken out first so that it outlives the handle. The rest is destroyed in the
  // block below without stop_workers(), and the channel closing then shows that the workers ended
  // by themselves.
  auto events = std::move(handle->events);
  { auto gone = std::move(handle).value(); }
  auto until = std::chrono::steady_clock::now() + 5s;
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < until)
    closed = events.recv_for(10ms).closed();
  EXPECT_TRUE(closed);
}

TEST_F(Workers, ACacheThatCantBeOpenedIsTheError) {
  // The directory "missing" is never made, so the cache file can't be created in it. The failure
  // must come back as start()'s result, not from a worker later.
  cache = (dir / "missing" / "cache.db").string();
  auto handle = start();
  EXPECT_FALSE(handle.ok());
}

class Timers : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    mb = add_mailbox("me@example.test");
    set_folders(mb, {folder(mb, "inbox", "Inbox", "inbox"),
                     folder(mb, "sent", "Sent Items", "sentitems"), folder(mb, "snz", "Snoozed")});
    // Taken from the real clock, so "now - 10" is already due whenever the test runs.
    now = store::unix_now();
  }
  int64_t mb = 0;
  int64_t now = 0;
};

TEST_F(Timers, DueRemindersAndScheduledSendsAreAnnouncedAndReplayed) {
  auto early = message(mb, "inbox", "early", now - 500);
  auto late = message(mb, "inbox", "late", now - 100);
  ASSERT_TRUE(store::upsert_messages(*db, {early, late}).ok());
  // Both reminders came due ten seconds ago. The local move to "snz" below puts the messages where
  // a snoozed one lies, so that their return to the inbox can be seen.
  for (const auto& m : {early, late}) ASSERT_TRUE(store::snooze_message(*db, m, now - 10).ok());
  ASSERT_TRUE(
      store::apply_op_locally(*db, model::Op{model::Op::Move{{"early", "late"}, "snz"}}).ok());
  model::Outgoing out;
  out.from_mailbox = mb;
  out.subject = "Later";
  ASSERT_TRUE(store::schedule_send(*db, mb, now - 1, out).ok());

  auto engine = make_engine();
  engine::run_due_timers(engine);
  auto events = drain();
  auto due = only<EngineEvent::RemindersDue>(events);
  // Two due reminders make one event with a count of 2. Its subject and sender are those of the
  // newer message: "late" is 100 seconds old, "early" 500.
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].count, 2u);
  EXPECT_EQ(due[0].subject, "Subject late");
  EXPECT_EQ(due[0].sender, "Sender late");
  EXPECT_EQ(only<EngineEvent::ScheduledSent>(events)[0].subject, "Later");
  auto n = names(events);
  // Only the last three events are compared, so the order of the announcements before them is left
  // open.
  EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()),
            (std::vector<std::string>{"PendingChanged", "MessagesChanged", "FoldersChanged"}));
  EXPECT_TRUE(fast_rx.try_recv().has_value());
  EXPECT_EQ((*store::get_message(*db, "late"))->folder_id, "inbox");

  // Nothing due: nothing said.
  engine::run_due_timers(engine);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Timers, UnansweredMailComesBackAsAFollowUp) {
  auto sent = message(mb, "sent", "mine", now - 1000, true);
  sent.subject = "Proposal";
  sent.to = {{"", "client@example.test"}};
  ASSERT_TRUE(store::upsert_messages(*db, {sent}).ok());
  // The follow-up is for a subject and a recipient, with the mail sent 1000 seconds ago and an
  // answer due 5 seconds ago. The cache holds no mail from the client, so it counts as unanswered.
  // The subject is normalized before it is stored.
  ASSERT_TRUE(store::add_followup(*db, mb, followup::normalize_subject("Proposal"),
                                  {"client@example.test"}, now - 1000, now - 5)
                  .ok());
  std::vector<std::string> drafts;
  services.queue_auto_drafts = [&](store::Store&, const std::string& id) { drafts.push_back(id); };
  auto engine = make_engine();
  engine::run_due_timers(engine);
  auto due = only<EngineEvent::RemindersDue>(drain());
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].subject, "No reply yet: Proposal");
  EXPECT_EQ(due[0].sender, "client@example.test");
  // The follow-up was stored without a message id, so "mine" had to be looked up from the sent
  // mail.
  EXPECT_EQ(drafts, std::vector<std::string>{"mine"});
  EXPECT_TRUE(wake_rx.try_recv().has_value());
}

}  // namespace
}  // namespace engine_test
