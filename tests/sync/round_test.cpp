/*
 * Drives a SettingsRound by hand, one call for each wait of its worker, and checks when it runs a
 * settings pass, what it records and which events it sends. The Round fixture owns the clock, and
 * its pass hook counts each call, then either fails or runs the real sync_settings between a
 * scratch cache and an in-memory service. HeldForward adds a mailbox with an Inbox, so that a
 * forwarding rule can be followed from its arrival by sync to the operations it queues for new
 * mail.
 */
#include "sync/round.hpp"

#include "rules/held.hpp"
#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "settings/autolabel.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "support.hpp"
#include "sync/families.hpp"

namespace sync_test {
namespace {

using namespace settings_sync;
using namespace std::chrono_literals;

// Overrides just the sign-in question. The pass hook below ignores the client it is handed, so no
// other call needs an answer here.
struct SignedIn : engine::GraphClient {
  bool is_signed_in() const override { return true; }
};

class Round : public ::testing::Test {
 protected:
  Computer pc;
  FakeService service;
  // Moved by wait() and nothing else. SetUp leaves it alone, so a round made by a second SetUp
  // starts on a clock that has already advanced.
  std::chrono::steady_clock::time_point mono{};
  int passes = 0;
  bool fail = false;
  std::vector<std::string> errors;
  util::Sender<engine::EngineEvent> events_tx;
  util::Receiver<engine::EngineEvent> events_rx;
  util::Sender<util::Wake> label_tx;
  util::Receiver<util::Wake> label_rx;
  engine::SideWorkerContext context;
  std::unique_ptr<SettingsRound> round;

  // The channels are made here and not in SetUp, because some tests call SetUp again: the rebuilt
  // context then still sends to the receivers held by the fixture.
  Round() {
    std::tie(events_tx, events_rx) = util::make_channel<engine::EngineEvent>();
    std::tie(label_tx, label_rx) = util::make_channel<util::Wake>();
  }
  // Calling this again gives a fresh round with no memory of earlier passes or backoff. The cache,
  // the service, the clock and the counters carry over, which is why tests that do so set passes
  // back to 0 themselves.
  void SetUp() override {
    context.events = events_tx;
    context.wake_autolabel = label_tx;
    // The same file that pc.db has open, so a test can read through pc what the round wrote.
    context.cache_path = (pc.dir->path() / "cache.db").string();
    context.offline = std::make_shared<std::atomic<bool>>(false);
    context.graph = std::make_shared<SignedIn>();
    RoundOptions options;
    options.monotonic = [this] { return mono; };
    // Fixed, so the expected status line can be built as status_text(7000, ...).
    options.wall = [] { return int64_t{7000}; };
    options.error_line = [this](std::string_view line) { errors.emplace_back(line); };
    options.pass = [this](const store::Store& store, engine::GraphClient&, std::string_view device,
                          std::vector<std::string>* replaced) -> util::Result<PassResult> {
      // Counted before the failure check, so a failed pass counts as a pass too.
      ++passes;
      if (fail) return util::Error("team service: HTTP 503 Service Unavailable");
      return sync_settings(
          store, service, device, [] { return int64_t{7000}; }, replaced);
    };
    round = std::make_unique<SettingsRound>(std::move(options));
  }
  // One wait of the worker ending `after` later.
  void wait(std::chrono::seconds after, bool woken = false) {
    // The clock moves before the call, so the round sees `after` as time already spent.
    mono += after;
    (*round)(context, woken);
  }
};

TEST_F(Round, FirstPassSpacingAndALocalChange) {
  wait(15s);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(pc.get("sync_status"), status_text(7000, "ok"));
  // Seven waits bring the clock to 120 s, which is 105 s after the pass at 15 s. The wait after
  // the loop makes it 135 s, exactly the 120 s needed.
  for (int i = 0; i < 7; ++i) wait(15s);
  EXPECT_EQ(passes, 1) << "defaults recorded: nothing to do until two minutes have passed";
  wait(15s);
  EXPECT_EQ(passes, 2) << "120 s after the first pass";
  // A local change doesn't have to sit out the spacing: the next wait, 15 s after the last pass,
  // already runs one and pushes the tags.
  pc.set("tags", R"([{"name":"Mine","color":1,"id":""}])");
  wait(15s);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(service.items.count("tags"), 1u);
  wait(15s, true);
  EXPECT_EQ(passes, 4) << "the window asked";
}

TEST_F(Round, OnlyZeroTurnsItOffAndOfflineRunsNothing) {
  // The absent case has to come first: the rows share one cache, and none of them removes the
  // value an earlier row stored.
  struct Case {
    std::optional<std::string> value;  // none: absent
    bool runs;
  } cases[] = {{std::nullopt, true}, {"1", true}, {"yes", true}, {"0", false}};
  for (const auto& c : cases) {
    SetUp();  // a worker started afresh
    passes = 0;
    if (c.value) pc.set("settings_sync", *c.value);
    wait(15s, true);
    EXPECT_EQ(passes, c.runs ? 1 : 0) << c.value.value_or("(absent)");
  }
  pc.set("settings_sync", "1");
  SetUp();
  passes = 0;
  // Raised after SetUp, which makes a new flag each time. The next wait has both the time and a
  // wake in its favour, and still no pass may run.
  context.offline->store(true);
  wait(200s, true);
  EXPECT_EQ(passes, 0);
  context.offline->store(false);
  wait(15s);
  EXPECT_EQ(passes, 1);
}

TEST_F(Round, FailuresBackOffButTheWindowStillGetsAPass) {
  fail = true;
  wait(15s);
  ASSERT_EQ(passes, 1);
  EXPECT_EQ(pc.get("sync_status"), status_text(7000, "team service: HTTP 503 Service Unavailable"));
  EXPECT_EQ(errors.back(), "settings sync: team service: HTTP 503 Service Unavailable");
  std::vector<uint64_t> seen{round->backoff_seconds()};
  for (int i = 0; i < 5; ++i) {
    const int before = passes;
    // The usual 120 s is a floor under the backoff: after the first failure the backoff is 60 s
    // but the next pass comes at 120 s, while a backoff of 240 s is waited out in full.
    const auto spacing = std::chrono::seconds(std::max<uint64_t>(120, round->backoff_seconds()));
    auto waited = 0s;
    while (passes == before) {
      wait(15s);
      waited += 15s;
      // Ends the test if the pass is overdue; without it the loop would never finish.
      ASSERT_LE(waited, spacing + 15s);
    }
    EXPECT_GE(waited, spacing);
    seen.push_back(round->backoff_seconds());
  }
  // The backoff doubles with each failure until 480 would become 960, which is cut to 900. The
  // last entry shows that it stays there.
  EXPECT_EQ(seen, (std::vector<uint64_t>{60, 120, 240, 480, 900, 900}));
  const int before = passes;
  // A wake gets its pass at once, although 900 s of backoff have just begun.
  wait(15s, true);
  EXPECT_EQ(passes, before + 1);
  fail = false;
  wait(15s, true);
  // One success clears the backoff entirely instead of halving it or stepping it down.
  EXPECT_EQ(round->backoff_seconds(), 0u);
}

TEST_F(Round, ReplacedFamiliesWakeTheLabelsThenTellTheWindow) {
  settings::AutoLabelConfig remote;
  remote.enabled = true;
  // The fields are value, revision and update time. This cache has synced neither family yet, so
  // the pass takes both from the service.
  service.items["auto_labels"] = {util::json::to_json(remote), 2, 900};
  service.items["views"] = {R"([{"id":"v1","name":"Wide","layout":"[1]"}])", 1, 900};
  wait(15s);
  ASSERT_TRUE(label_rx.try_recv().has_value());
  auto event = events_rx.try_recv();
  ASSERT_TRUE(event.has_value());
  auto* synced = std::get_if<engine::EngineEvent::SettingsSynced>(&event.value->value);
  ASSERT_NE(synced, nullptr);
  EXPECT_EQ(synced->families, (std::vector<std::string>{"auto_labels", "views"}));

  // Long enough for another pass, which finds the same revisions it has already taken.
  wait(120s);
  EXPECT_FALSE(events_rx.try_recv().has_value()) << "nothing replaced: no event";
}

// The other computer's rule flags and forwards mail from the boss; here it
// arrives by sync onto a mailbox with one Inbox.
class HeldForward : public Round {
 protected:
  int64_t mailbox = 0;
  std::vector<std::string> logged;
  // Numbers the messages, so each new_mail call stores a new one (m1, m2, ...) instead of updating
  // the last.
  int messages = 0;

  void SetUp() override {
    Round::SetUp();
    auto id = store::add_mailbox(*pc.db, "me@work.test", "Me", store::MailboxKind::Primary, 0);
    ASSERT_TRUE(id.ok());
    mailbox = *id;
    store::Folder inbox;
    inbox.id = "in";
    inbox.mailbox_id = mailbox;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    ASSERT_TRUE(store::sync_folders(*pc.db, mailbox, {inbox}).ok());
  }
  // The query matches the sender new_mail uses. Having two actions lets a test see the flag still
  // run while the forward is held back.
  static settings::Rule bosss_rule() {
    settings::Rule r;
    r.id = "r1";
    r.name = "Boss";
    r.query = "from:boss";
    r.actions.flag = true;
    r.actions.forward_to = "out@elsewhere.test";
    return r;
  }
  // Runs the rules over one new message; answers the kinds of what it queued.
  std::vector<std::string> new_mail() {
    store::Message m;
    m.id = "m" + std::to_string(++messages);
    m.mailbox_id = mailbox;
    m.folder_id = "in";
    m.conversation_id = "c" + m.id;
    m.subject = "Numbers";
    m.from_addr = "boss@work.test";
    m.received = 1'700'000'000;
    EXPECT_TRUE(store::upsert_messages(*pc.db, {m}).ok());
    rules::RunOptions options;
    options.log = [this](std::string_view line) { logged.emplace_back(line); };
    // The rule counts as matched even when its forward is held; the hold shows just in what gets
    // queued.
    EXPECT_EQ(rules::run_rules(*pc.db, {m}, {}, options).matched, 1u);
    std::vector<std::string> kinds;
    auto ops = store::list_pending_ops(*pc.db);
    EXPECT_TRUE(ops.ok());
    for (const auto& op : *ops) {
      if (std::holds_alternative<model::Op::Send>(op.op.value)) kinds.push_back("send");
      if (std::holds_alternative<model::Op::Flag>(op.op.value)) kinds.push_back("flag");
      // The queue is emptied as it is read, so the next call reports its own operations and none
      // of these.
      EXPECT_TRUE(store::delete_pending_op(*pc.db, op.id).ok());
    }
    return kinds;
  }
  // Drains the channel and drops other kinds of event, such as SettingsSynced, so a second call
  // sees only what came in between.
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (auto event = events_rx.try_recv(); event.has_value(); event = events_rx.try_recv())
      if (auto* n = std::get_if<engine::EngineEvent::Notice>(&event.value->value))
        out.push_back(n->text);
    return out;
  }
};

TEST_F(HeldForward, RunsTheOtherActionsTellsOnceAndForwardsOnceSavedHere) {
  service.items["rules"] = {util::json::to_json(std::vector<settings::Rule>{bosss_rule()}), 3, 900};
  wait(15s);
  EXPECT_EQ(notices(), std::vector<std::string>{
                           "A rule from your other computer forwards mail to out@elsewhere.test. "
                           "It won't forward here until you save it in Rules."});
  ASSERT_EQ(rules::load_rules(*pc.db).size(), 1u);
  EXPECT_EQ(rules::load_rules(*pc.db)[0].actions.forward_to, "out@elsewhere.test")
      << "saved as it came";
  // The hold is kept under its own setting and not in the rules, so the export still equals the
  // service's text.
  EXPECT_EQ(export_family(*pc.db, "rules"), service.items["rules"].value) << "exported unchanged";

  EXPECT_EQ(new_mail(), std::vector<std::string>{"flag"});
  EXPECT_EQ(new_mail(), std::vector<std::string>{"flag"});
  ASSERT_EQ(logged.size(), 1u) << "the hold is logged once";
  EXPECT_NE(logged[0].find("\"Boss\""), std::string::npos);
  wait(120s);
  EXPECT_TRUE(notices().empty()) << "told once";

  // Saved in the rules window here: it forwards from now on.
  const settings::Rule opened = rules::load_rules(*pc.db)[0];
  // Old and new are the same rule: saving it unchanged is enough to release the hold.
  ASSERT_TRUE(rules::replace_rule(*pc.db, opened, opened).ok());
  EXPECT_EQ(new_mail(), (std::vector<std::string>{"flag", "send"}));
}

TEST_F(HeldForward, WhatIsHeldWhenRulesArrive) {
  settings::Rule same = bosss_rule();
  settings::Rule other_address = bosss_rule();
  other_address.actions.forward_to = "else@where.test";
  settings::Rule renamed = bosss_rule();  // the first merge gave the local rule a new id
  renamed.id = "r7";
  settings::Rule blank = bosss_rule();
  blank.actions.forward_to = "  ";
  struct Case {
    const char* what;
    std::vector<settings::Rule> here, arriving;
    std::vector<std::string> held;
  } cases[] = {
      {"a new forward", {}, {bosss_rule()}, {"r1"}},
      {"the forward this computer has", {bosss_rule()}, {same}, {}},
      {"a changed address", {bosss_rule()}, {other_address}, {"r1"}},
      {"the same rule under another id", {bosss_rule()}, {bosss_rule(), renamed}, {}},
      {"no forward", {}, {blank}, {}},
  };
  for (const auto& c : cases) {
    // The rows share a cache, so holds left by the row before are cleared first.
    ASSERT_TRUE(store::set_setting(*pc.db, rules::kSyncHeldKey, "[]").ok());
    ASSERT_TRUE(rules::save_rules(*pc.db, c.here).ok());
    // Called directly, without a pass, since this is the step that records holds. Its third
    // argument is the same in each row, so the results differ through the saved rules and the
    // arriving text alone.
    ASSERT_TRUE(backup_before_apply(*pc.db, "rules", "[]", util::json::to_json(c.arriving)).ok());
    std::vector<std::string> held;
    for (const auto& h : rules::held_forwards(*pc.db, rules::load_rules(*pc.db)))
      held.push_back(h.id);
    EXPECT_EQ(held, c.held) << c.what;
  }
}

TEST_F(HeldForward, AHoldLastsUntilSavedHereAndDiesWithItsRule) {
  const std::string arriving = util::json::to_json(std::vector<settings::Rule>{bosss_rule()});
  ASSERT_TRUE(backup_before_apply(*pc.db, "rules", "[]", arriving).ok());
  ASSERT_EQ(rules::take_unnoticed_holds(*pc.db).size(), 1u);
  // The same value again, say from a conflict's pull: still held, not told again.
  ASSERT_TRUE(backup_before_apply(*pc.db, "rules", "[]", arriving).ok());
  EXPECT_TRUE(rules::take_unnoticed_holds(*pc.db).empty());
  // Taking the notice doesn't lift the hold; being told and being held are tracked apart.
  EXPECT_TRUE(rules::is_held(rules::held_forwards(*pc.db, rules::load_rules(*pc.db)), "r1"));

  // Removed here, then a new rule (from the editor, or an agent allowed to
  // send) takes its id: that one is the user's own.
  rules::RuleListChange removal;
  removal.remove = "r1";
  ASSERT_TRUE(rules::change_rules(*pc.db, removal).ok());
  auto added = rules::add_rule(*pc.db, bosss_rule());
  ASSERT_TRUE(added.ok());
  // The new rule gets the very id that was held, so a hold that outlived the removal would catch
  // it.
  EXPECT_EQ(added->id, "r1");
  EXPECT_FALSE(rules::is_held(rules::held_forwards(*pc.db, rules::load_rules(*pc.db)), "r1"));
  EXPECT_EQ(new_mail(), (std::vector<std::string>{"flag", "send"}));

  // A list of holds that can't be read holds every forward.
  ASSERT_TRUE(store::set_setting(*pc.db, rules::kSyncHeldKey, "not json").ok());
  // The same rule forwarded a moment ago; the unreadable list alone stops it, and the flag still
  // runs.
  EXPECT_EQ(new_mail(), std::vector<std::string>{"flag"});
}

}  // namespace
}  // namespace sync_test
