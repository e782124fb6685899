// The rule runner over a small cache: two mailboxes with their folders.
#include <gtest/gtest.h>

#include "rules/fixture.hpp"
#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "store/bodies.hpp"
#include "store/queue.hpp"

namespace rules {
namespace {

// A fixed time, so that whole log entries can be compared.
constexpr int64_t kNow = 1'800'000'000;

// Two mailboxes that differ on purpose in their folders: a_ has an Archive, b_ has none, and
// Receipts and Projects carry no well-known name.
class RunnerTest : public testing::CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    a_ = add_mailbox("me@a.test", store::MailboxKind::Primary);
    b_ = add_mailbox("other@b.test", store::MailboxKind::Shared);
    add_folders(
        a_,
        {folder("a-in", a_, "Inbox", "inbox"), folder("a-arch", a_, "Archive", "archive"),
         folder("a-del", a_, "Deleted Items", "deleteditems"), folder("a-rec", a_, "Receipts")});
    add_folders(b_, {folder("b-in", b_, "Inbox", "inbox"), folder("b-x", b_, "Projects")});
  }

  // A rule without actions. Its name comes from the id, so r1 is logged as "rule r1".
  static Rule rule(std::string id, std::string query) {
    Rule r;
    r.id = id;
    r.name = "rule " + id;
    r.query = std::move(query);
    return r;
  }

  // Runs with the fixed clock and the same signature for any mailbox. Without a second argument
  // the body provider is an empty function.
  RuleRunResult run(const std::vector<store::Message>& messages, BodyProvider bodies = {}) {
    RunOptions options;
    options.clock = [] { return kNow; };
    options.signature = [](int64_t) { return std::optional<std::string>("<p>sig</p>"); };
    return run_rules(db(), messages, bodies, options);
  }

  // The pending operations in the order the store lists them, without their queue data. A failed
  // read is recorded and gives an empty list.
  std::vector<model::Op> queued() {
    auto ops = store::list_pending_ops(db());
    EXPECT_TRUE(ops.ok());
    std::vector<model::Op> out;
    if (ops.ok())
      for (auto& p : *ops) out.push_back(p.op);
    return out;
  }

  // The counts as stored, in list order, so one comparison covers all the rules, including those
  // that must not have run.
  std::vector<uint64_t> hits() {
    std::vector<uint64_t> out;
    for (const auto& r : load_rules(db())) out.push_back(r.hits);
    return out;
  }

  int64_t a_ = 0, b_ = 0;
};

// Each of r1 to r5 is skipped for a different reason: no action besides stop, left to the server,
// disabled, a query that does not parse, a blank query. Only r6 can act.
TEST_F(RunnerTest, RulesThatCannotRunAreSkippedAndNothingIsWritten) {
  Rule stop_only = rule("r1", "from:boss");
  stop_only.stop = true;
  Rule on_server = rule("r2", "from:boss");
  on_server.actions.mark_read = on_server.server = true;
  Rule disabled = rule("r3", "from:boss");
  disabled.actions.mark_read = true;
  disabled.enabled = false;
  Rule bad_query = rule("r4", "from:(boss");
  bad_query.actions.mark_read = true;
  Rule blank_query = rule("r5", "   ");
  blank_query.actions.mark_read = true;
  Rule catches_all = rule("r6", "from:boss");
  catches_all.actions.flag = true;
  ASSERT_TRUE(save_rules(db(), {stop_only, on_server, disabled, bad_query, blank_query, catches_all}).ok());
  auto m = message("m1", a_, "a-in", "Hello");
  upsert({m});

  auto result = run({m});
  EXPECT_EQ(result.matched, 1u);
  EXPECT_EQ(hits(),
            (std::vector<uint64_t>{0, 0, 0, 0, 0, 1}));  // the stop-only rule stopped nothing
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0], (model::Op{model::Op::Flag{{"m1"}, model::FlagStatus::Flagged}}));

  ASSERT_TRUE(save_rules(db(), {stop_only, on_server, disabled, bad_query, blank_query}).ok());
  // Without r6 no rule can run, so the stored list must stay the same to the byte, and the log
  // keeps just the entry of the first run.
  const auto now = get("rules");
  EXPECT_EQ(run({m}).matched, 0u);
  EXPECT_EQ(get("rules"), now);
  EXPECT_EQ(load_log(db()).size(), 1u);
}

// Three rules match one message, and their actions are merged before anything is queued. The
// Archive and Red category of r2 replace the Move and Blue category of r1, while both forwards end
// up in one outgoing message.
TEST_F(RunnerTest, LastDestinationAndCategoryWinForwardsJoin) {
  Rule move = rule("r1", "from:boss");
  move.actions.dest.v = Dest::Move{"a-rec"};
  move.actions.category = "Blue category";
  move.actions.forward_to = " x@fw.test ";
  Rule archive = rule("r2", "subject:hello");
  archive.actions.dest.v = Dest::Archive{};
  archive.actions.category = "Red category";
  archive.actions.forward_to = "Why <y@fw.test>";
  Rule stay = rule("r3", "hello");
  stay.actions.mark_read = true;
  ASSERT_TRUE(save_rules(db(), {move, archive, stay}).ok());
  auto m = message("m1", a_, "a-in", "FW: Hello");
  m.categories = {"Work"};
  upsert({m});

  auto result = run({m});
  EXPECT_EQ(result.matched, 1u);
  EXPECT_EQ(result.handled, std::set<std::string>{"m1"});
  auto ops = queued();
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0], (model::Op{model::Op::MarkRead{{"m1"}, true}}));
  // Only the category of the earlier rule is replaced. Work was on the message before the run and
  // stays.
  EXPECT_EQ(ops[1], (model::Op{model::Op::Categorize{{"m1"}, {"Work", "Red category"}}}));
  model::Outgoing fw;
  fw.from_mailbox = a_;
  fw.to = {{"", "x@fw.test"}, {"Why", "y@fw.test"}};
  // The prefix is added even though the subject already starts with one.
  fw.subject = "FW: FW: Hello";
  fw.reply = std::make_pair(model::ReplyKind::Forward, std::string("m1"));
  fw.signature_html = "<p>sig</p>";
  EXPECT_EQ(ops[2], (model::Op{fw}));
  // The move comes last, after the forward that refers to m1.
  EXPECT_EQ(ops[3], (model::Op{model::Op::Move{{"m1"}, "a-arch"}}));
  // The cached message already shows the new folder and read state while the operations are still
  // pending.
  auto cached = store::get_message(db(), "m1");
  ASSERT_TRUE(cached.ok() && *cached);
  EXPECT_EQ((*cached)->folder_id, "a-arch");
  EXPECT_TRUE((*cached)->is_read);
  EXPECT_EQ(hits(), (std::vector<uint64_t>{1, 1, 1}));
  // Each rule that matched gets its own entry, although their actions were merged.
  EXPECT_EQ(load_log(db()), (std::vector<LogEntry>{{kNow, "rule r1", "FW: Hello", "Boss Person"},
                                                   {kNow, "rule r2", "FW: Hello", "Boss Person"},
                                                   {kNow, "rule r3", "FW: Hello", "Boss Person"}}));
}

TEST_F(RunnerTest, NothingNeededNothingQueued) {
  // Already read, already tagged, already flagged (Complete is flagged again),
  // already in the Archive.
  Rule r = rule("r1", "from:boss");
  r.actions.mark_read = r.actions.flag = true;
  r.actions.category = "Work";
  r.actions.dest.v = Dest::Archive{};
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto m = message("m1", a_, "a-arch", "s");
  m.is_read = true;
  m.categories = {"Work"};
  m.flag = model::FlagStatus::Complete;
  m.from_name = "";
  upsert({m});
  auto result = run({m});
  EXPECT_EQ(result.matched, 1u);
  EXPECT_EQ(result.handled.count("m1"), 1u);  // marked read, even without an operation
  EXPECT_EQ(queued(),
            (std::vector<model::Op>{{model::Op::Flag{{"m1"}, model::FlagStatus::Flagged}}}));
  // With an empty sender name the log falls back to the address.
  EXPECT_EQ(load_log(db()).at(0).from, "boss@example.com");

  // Archived already, nothing else: not handled.
  Rule archive_only = rule("r2", "from:boss");
  archive_only.actions.dest.v = Dest::Archive{};
  ASSERT_TRUE(save_rules(db(), {archive_only}).ok());
  auto again = run({m});
  // A match is counted even when it changes nothing; handled is decided separately.
  EXPECT_EQ(again.matched, 1u);
  EXPECT_TRUE(again.handled.empty());
}

TEST_F(RunnerTest, ArchiveWithoutArchiveFolderStillCountsAndLogs) {
  Rule r = rule("r1", "from:boss");
  r.actions.dest.v = Dest::Archive{};
  r.actions.flag = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto m = message("m1", b_, "b-in", "s");
  upsert({m});
  // The archive action finds no folder in b_ and queues nothing, so the message is not handled.
  // The rule still counts as matched, and its flag goes ahead.
  auto result = run({m});
  EXPECT_EQ(result.matched, 1u);
  EXPECT_TRUE(result.handled.empty());
  EXPECT_EQ(queued().size(), 1u);  // the flag only
  EXPECT_EQ(hits(), std::vector<uint64_t>{1});
  EXPECT_EQ(load_log(db()).size(), 1u);
}

TEST_F(RunnerTest, MovesStayWithinTheDestinationsMailbox) {
  Rule to_b = rule("r1", "from:boss");
  to_b.actions.dest.v = Dest::Move{"b-x"};
  Rule unknown = rule("r2", "from:boss");
  unknown.actions.dest.v = Dest::Move{"never-synced"};
  unknown.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {to_b, unknown}).ok());
  auto in_a = message("m1", a_, "a-in", "s");
  auto in_b = message("m2", b_, "b-in", "s");
  upsert({in_a, in_b});
  auto result = run({in_a, in_b});
  EXPECT_EQ(result.matched, 2u);
  // The folder b-x is known to belong to b_, so r1 is passed over for m1 and hits once. The cache
  // knows no mailbox for never-synced, so r2 hits for both messages.
  EXPECT_EQ(hits(), (std::vector<uint64_t>{1, 2}));
  auto log = load_log(db());
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rule, "rule r2");  // m1: only the unknown-folder rule
  // m2: the move to b-x is replaced by the later move; muted, so handled.
  EXPECT_EQ(result.handled, (std::set<std::string>{"m1", "m2"}));
}

TEST_F(RunnerTest, MailboxScopeAndStop) {
  Rule only_b = rule("r1", "from:boss");
  only_b.mailboxes = {b_};
  only_b.actions.mark_read = true;
  Rule stopper = rule("r2", "from:boss");
  stopper.actions.flag = true;
  stopper.stop = true;
  Rule below = rule("r3", "from:boss");
  below.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {only_b, stopper, below}).ok());
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  auto result = run({m});
  EXPECT_EQ(result.matched, 1u);
  // Flagging alone does not make a message handled, so the empty set also shows that the mute of
  // r3, below the stopping rule, was not applied.
  EXPECT_TRUE(result.handled.empty());
  EXPECT_EQ(hits(), (std::vector<uint64_t>{0, 1, 0}));
  EXPECT_EQ(load_log(db()).size(), 1u);
}

TEST_F(RunnerTest, InvalidForwardAddressDropsOnlyTheForward) {
  Rule r = rule("r1", "from:boss");
  r.actions.forward_to = "ok@x.test; not an address";
  r.actions.flag = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  EXPECT_EQ(run({m}).matched, 1u);
  EXPECT_EQ(queued(),
            (std::vector<model::Op>{{model::Op::Flag{{"m1"}, model::FlagStatus::Flagged}}}));
  EXPECT_EQ(hits(), std::vector<uint64_t>{1});
}

TEST_F(RunnerTest, BodyIsAskedOnlyWhenNeededAndAtMostOnce) {
  Rule header_only = rule("r1", "from:boss");
  header_only.actions.flag = true;
  ASSERT_TRUE(save_rules(db(), {header_only}).ok());
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  int calls = 0;
  BodyProvider counting = [&](const store::Message&) {
    ++calls;
    return std::optional<std::string>("the invoice is attached");
  };
  // The sender decides this query, so the provider must not be called at all.
  run({m}, counting);
  EXPECT_EQ(calls, 0);

  Rule text1 = rule("r2", "body:invoice");
  text1.actions.flag = true;
  Rule text2 = rule("r3", "attached");
  text2.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {text1, text2}).ok());
  // Both rules need the text of the same message: r2 looks for "invoice" and r3 for "attached".
  // The second uses the body fetched for the first.
  auto result = run({m}, counting);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hits(), (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(result.handled.count("m1"), 1u);
}

TEST_F(RunnerTest, LogKeepsTheNewest200) {
  Rule r = rule("r1", "from:boss");
  r.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  std::vector<store::Message> batch;
  for (int i = 0; i < 250; ++i)
    batch.push_back(message("m" + std::to_string(i), a_, "a-in", "s" + std::to_string(i)));
  upsert(batch);
  EXPECT_EQ(run(batch).matched, 250u);
  auto log = load_log(db());
  // Each of the 250 matches adds an entry, and the 50 oldest, s0 to s49, are dropped, which leaves
  // s50 in front. The hits are not capped.
  ASSERT_EQ(log.size(), 200u);
  EXPECT_EQ(log.front().subject, "s50");
  EXPECT_EQ(log.back().subject, "s249");
  EXPECT_EQ(hits(), std::vector<uint64_t>{250});
}

TEST_F(RunnerTest, RuleEditedDuringTheRunKeepsTheEditAndGetsTheHits) {
  Rule r = rule("r1", "invoice");
  r.actions.mute = true;
  r.hits = 4;
  Rule other = rule("r2", "from:nobody");
  other.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {r, other}).ok());
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  // The provider is called in the middle of a run, after the rules were loaded, so saving here
  // acts as an edit made meanwhile. The subject does not contain the word, so the body is really
  // needed.
  BodyProvider editing = [&](const store::Message&) {
    // Another window renames r1, removes r2 and adds r9 meanwhile.
    Rule renamed = r;
    renamed.name = "Invoices";
    Rule added = rule("r9", "x");
    EXPECT_TRUE(save_rules(db(), {added, renamed}).ok());
    return std::optional<std::string>("invoice");
  };
  EXPECT_EQ(run({m}, editing).matched, 1u);
  // The hits are added by id to the list as it is stored after the edit: r1 gets 4 + 1 = 5 under
  // its new name, r9 stays at 0, and r2 is not brought back.
  auto list = load_rules(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "r9");
  EXPECT_EQ(list[0].hits, 0u);
  EXPECT_EQ(list[1].name, "Invoices");
  EXPECT_EQ(list[1].hits, 5u);
}

TEST_F(RunnerTest, UnreadableRuleListRunsNothingAndIsNotOverwritten) {
  set("rules", R"([{"id":"r1","name":"n"}])");
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  // The text is valid JSON, but its entry has no more than an id and a name. The list is refused
  // as a whole, with an error in the result and the stored text left alone.
  auto result = run({m});
  EXPECT_TRUE(result.error.has_value());
  EXPECT_EQ(result.matched, 0u);
  EXPECT_EQ(get("rules"), R"([{"id":"r1","name":"n"}])");
  EXPECT_TRUE(queued().empty());
}

TEST_F(RunnerTest, UnreadableLogIsKeptAside) {
  Rule r = rule("r1", "from:boss");
  r.actions.mute = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  set("rules_log", "{broken");
  auto m = message("m1", a_, "a-in", "s");
  upsert({m});
  run({m});
  // The old text is kept under a second key before a new log is started, so the log itself holds
  // only the entry of this run.
  EXPECT_EQ(get("rules_log.unreadable"), "{broken");
  EXPECT_EQ(load_log(db()).size(), 1u);
}

TEST_F(RunnerTest, MatchingMessagesUsesScopeAndQueryOnly) {
  auto m1 = message("m1", a_, "a-in", "Invoice 1");
  auto m2 = message("m2", b_, "b-in", "Invoice 2");
  auto m3 = message("m3", a_, "a-in", "Lunch");
  upsert({m1, m2, m3});
  Rule r = rule("r1", "");
  r.enabled = false;  // not looked at
  r.mailboxes = {a_};
  // Here an empty query matches every message in the rule's mailboxes, whereas in a run a blank
  // query keeps the rule from acting.
  EXPECT_EQ(matching_messages(db(), r, {m1, m2, m3}), (std::vector<std::string>{"m1", "m3"}));
  r.query = "subject:invoice";
  r.mailboxes = {};
  // An empty mailbox list means all mailboxes, so m2 is now found too.
  EXPECT_EQ(matching_messages(db(), r, {m1, m2, m3}), (std::vector<std::string>{"m1", "m2"}));
  r.query = "subject:(";
  // A query that does not parse matches nothing, unlike an empty one.
  EXPECT_TRUE(matching_messages(db(), r, {m1, m2, m3}).empty());
  // The folder condition alone would also take m2, which is in the Inbox of b_; the mailbox
  // condition leaves it out.
  r.query = "folder:inbox mailbox:me@a.test";
  EXPECT_EQ(matching_messages(db(), r, {m1, m2, m3}), (std::vector<std::string>{"m1", "m3"}));
}

TEST_F(RunnerTest, RunNowTakesTheNewestInboxMailAndCachedBodies) {
  Rule r = rule("r1", "body:paid");
  r.actions.flag = true;
  ASSERT_TRUE(save_rules(db(), {r}).ok());
  std::vector<store::Message> batch;
  for (int i = 0; i < 6000; ++i) {
    auto m = message("m" + std::to_string(i), a_, "a-in", "s");
    // The time rises with the index, so the newest 5000 of the 6000 are m1000 to m5999.
    m.received = 1'000'000 + i;
    batch.push_back(m);
  }
  // Newer than the whole batch, but in Receipts, so it is not Inbox mail.
  batch.push_back(message("elsewhere", a_, "a-rec", "s"));
  upsert(batch);
  store::MessageBody old_body{"m0", false, "paid", "paid", {}};
  store::MessageBody new_body{"m5999", false, "paid", "paid", {}};
  ASSERT_TRUE(store::put_body(db(), old_body).ok());
  ASSERT_TRUE(store::put_body(db(), new_body).ok());
  // No body provider is passed, so the text comes from the cache, where only m0 and m5999 have
  // one. Neither b_, which has no messages, nor 999, which was never added, keeps a_ from being
  // run.
  auto result = run_rules_on_inboxes(db(), {b_, a_, 999});
  EXPECT_EQ(result.matched, 1u);  // m0 is not among the newest 5000
  EXPECT_EQ(hits(), std::vector<uint64_t>{1});
  // Nothing remembers that m5999 was matched and flagged before.
  EXPECT_EQ(run_rules_on_inboxes(db(), {a_}).matched, 1u);  // again: counted again
  EXPECT_EQ(hits(), std::vector<uint64_t>{2});
  EXPECT_EQ(run_now_summary(0), "Rules ran: no Inbox messages matched");
  EXPECT_EQ(run_now_summary(1), "Rules acted on 1 message");
  EXPECT_EQ(run_now_summary(2), "Rules acted on 2 messages");
}

}  // namespace
}  // namespace rules
