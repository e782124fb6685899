/*
 * Queues changes as rows in a cache, replays them against a scripted backend, and checks what is
 * left in the queue, what reached the backend and which events came out. Tests push the backend's
 * answers in the order the rows will be tried, since one try uses up one answer; with none pushed,
 * a change succeeds. A replay empties rows that are done or given up and keeps those worth another
 * try, so many tests run several passes over one cache. The last two tests replay one cache from
 * two threads and from two processes.
 */
#include "engine/fast.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine_fixture.hpp"
#include "store/bodies.hpp"
#include "store/change_marks.hpp"
#include "store/events.hpp"
#include "store/followups.hpp"

namespace engine_test {
namespace {

model::Op mark_read(std::vector<std::string> ids) {
  return model::Op{model::Op::MarkRead{std::move(ids), true}};
}

// Subject, recipient and body are fixed by the arguments alone, so calling it twice with the same
// ones gives equal messages; a later test compares a file read back with a second call.
model::Op send(int64_t from, const std::string& subject) {
  model::Outgoing out;
  out.from_mailbox = from;
  out.to.push_back({"Ann", "ann@example.test"});
  out.subject = subject;
  out.body = "Hello Ann";
  return model::Op{out};
}

// Gives each test one mailbox with an Inbox, Drafts and Sent Items. Replay needs the last two
// here: a send refreshes the sent folder, and a refused send is put in Drafts.
class Replay : public EngineFixture {
 protected:
  // The base set-up runs first, because the mailbox and its folders are added to what it prepares.
  void SetUp() override {
    EngineFixture::SetUp();
    mb = add_mailbox("me@example.test");
    set_folders(mb,
                {folder(mb, "inbox", "Inbox", "inbox"), folder(mb, "drafts", "Drafts", "drafts"),
                 folder(mb, "sent", "Sent Items", "sentitems")});
  }
  // A mailbox of 0 stands for the fixture's own. A failed insert is reported and answers 0 rather
  // than ending the test, as a helper that returns a value can't use ASSERT.
  int64_t queue(const model::Op& op, int64_t mailbox = 0) {
    auto id = store::add_pending_op(*db, mailbox ? mailbox : mb, op);
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : 0;
  }
  // Reads the queue from the cache anew at each call, so it shows what a pass stored and not what
  // an engine remembers.
  std::vector<store::PendingOp> rows() { return *store::list_pending_ops(*db); }
  int64_t mb = 0;
};

TEST_F(Replay, OfflineOnlyReportsTheQueueAndEmptyQueueSaysNothing) {
  auto engine = make_engine(false);
  // With no rows the pass has nothing to report: no retry is asked for and no event is sent.
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);
  EXPECT_TRUE(drain().empty());

  queue(mark_read({"a"}));
  offline->store(true);
  // Being offline is not a failed try: the row isn't sent to the backend and no retry is asked
  // for, yet PendingChanged still goes out so that the queue is shown.
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);
  EXPECT_EQ(names(drain()), std::vector<std::string>{"PendingChanged"});
  EXPECT_TRUE(backend->calls().empty());
}

TEST_F(Replay, DoneRowsLeaveTheQueueAndASendRefreshesSentItems) {
  queue(mark_read({"a"}));
  queue(send(mb, "Lunch?"));
  auto engine = make_engine(false);
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);
  EXPECT_TRUE(rows().empty());
  // No answers were pushed, so both changes succeed in one pass. Only the send leads to a sync of
  // the sent folder, and that happens once.
  EXPECT_EQ(backend->count("apply_op:"), 2u);
  EXPECT_EQ(backend->count("sync_folder:sent"), 1u);
  auto events = drain();
  EXPECT_EQ(only<EngineEvent::Status>(events)[0].text, "Sent: Lunch?");
  auto n = names(events);
  // Skips the first event and compares the next three in order; further events may follow them
  // before the last one.
  EXPECT_EQ(std::vector<std::string>(n.begin() + 1, n.begin() + 4),
            (std::vector<std::string>{"PendingChanged", "MessagesChanged", "FoldersChanged"}));
  EXPECT_EQ(n.back(), "MessagesChanged");
}

// How each kind of failure is treated, for a row that has failed `attempts`
// times before. Only the kind decides; the text is never read.
TEST_F(Replay, FailureClasses) {
  struct Case {
    const char* name;
    util::Error error;
    int64_t attempts_before;
    bool stays;
    int64_t attempts_after;
    bool retry_later;
  };
  using util::ErrorKind;
  // The counted limit is nine: 8 earlier failures plus this one drop the row, while 3 plus one
  // keep it with 4. A connection failure adds nothing, so a row with 20 attempts stays at 20, well
  // past that limit. A refusal drops the row whether it is the first try or the sixth.
  const Case cases[] = {
      {"refused", util::refusal("550 5.1.1 no such user"), 0, false, 0, false},
      {"refused on a later try", util::refusal("NO [CANNOT] no"), 5, false, 0, false},
      {"a refusal's text alone refuses nothing", Error("HTTP 404: not found"), 0, true, 1, true},
      {"counted", Error("oops"), 0, true, 1, true},
      {"counted again", Error("NO [UNAVAILABLE] busy"), 3, true, 4, true},
      {"ninth counted failure", Error("broken"), 8, false, 0, false},
      {"connection failure counts nothing", util::connection_error("Connection refused"), 0, true,
       0, true},
      {"connection failure never drops", util::connection_error("Timed out"), 20, true, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row kept by the previous case would be tried first and take the answer meant for this one.
    for (const auto& r : rows()) ASSERT_TRUE(store::delete_pending_op(*db, r.id).ok());
    int64_t id = queue(mark_read({"a"}));
    // Brings the row to its starting count through the store's own call, so no pass has to be run
    // for the earlier failures.
    for (int64_t i = 0; i < c.attempts_before; ++i)
      ASSERT_TRUE(store::record_op_failure(*db, id, "earlier").ok());
    backend->apply_answers.push_back(c.error);
    drain();
    auto engine = make_engine(false);
    auto result = engine::replay_pending_ops(engine);
    EXPECT_EQ(result.retry_later, c.retry_later);
    // Both flags are needed to tell the kinds apart: "oops" asks for a later try but is no
    // connection failure, while "Timed out" is both.
    EXPECT_EQ(result.connection_failure, c.error.is_transient());
    auto left = rows();
    ASSERT_EQ(left.size(), c.stays ? 1u : 0u);
    auto events = drain();
    if (c.stays) {
      EXPECT_EQ(left[0].attempts, c.attempts_after);
      // A try that counted nothing says why the row waits; a counted one
      // shows as its attempts instead.
      EXPECT_EQ(left[0].waiting_reason,
                c.error.is_transient() ? std::optional(c.error.message()) : std::nullopt);
      auto status = only<EngineEvent::Status>(events);
      ASSERT_EQ(status.size(), 1u);
      // For the counted case this reads "Working offline – 1 queued (oops)": the row still waiting
      // is included in the number.
      EXPECT_EQ(status[0].text, "Working offline – 1 queued (" + c.error.message() + ")");
      EXPECT_TRUE(only<EngineEvent::OpFailed>(events).empty());
    } else {
      auto failed = only<EngineEvent::OpFailed>(events);
      ASSERT_EQ(failed.size(), 1u);
      EXPECT_EQ(failed[0].text, "Mark 1 item(s) read failed: " + c.error.message());
    }
  }
}

// The reason a queued send waits is kept on its row, with or without a
// window to show the status line: the latest one, until a counted failure
// takes its place.
TEST_F(Replay, AWaitingSendKeepsItsLatestReasonUntilACountedFailure) {
  const int64_t id = queue(send(mb, "Stuck"));
  // Runs one pass with one answer. The engine is new each time, so a reason can only last from one
  // pass to the next by being in the cache. A missing row answers "gone", which can't be mistaken
  // for the empty reason expected after a counted failure.
  const auto reason_after = [&](util::Error answer) {
    backend->apply_answers.push_back(std::move(answer));
    auto engine = make_engine(false);
    engine::replay_pending_ops(engine);
    auto left = rows();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.empty() ? -1 : left[0].id, id);
    return left.empty() ? std::optional<std::string>("gone") : left[0].waiting_reason;
  };
  EXPECT_EQ(reason_after(util::connection_error("IMAP couldn't send the message: Couldn't connect "
                                                "to server")),
            "IMAP couldn't send the message: Couldn't connect to server");
  EXPECT_EQ(reason_after(util::connection_error("IMAP couldn't send the message: 451 4.3.0 busy")),
            "IMAP couldn't send the message: 451 4.3.0 busy");
  // An error wrapped by not_yet waits like a connection failure: its text replaces the earlier
  // reason and the attempts stay at 0.
  EXPECT_EQ(reason_after(store::not_yet(Error("Its Sent copy may still come."))),
            "Its Sent copy may still come.");
  EXPECT_EQ(rows()[0].attempts, 0);
  // The counted failure clears the reason and raises the attempts from 0 to 1.
  EXPECT_EQ(reason_after(Error("oops")), std::nullopt);
  EXPECT_EQ(rows()[0].attempts, 1);
}

TEST_F(Replay, ATransientFailureStopsThePassBeforeLaterRows) {
  queue(send(mb, "First"));
  queue(mark_read({"b"}));
  queue(mark_read({"c"}));
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  // A plain Error, a counted failure and not a connection one, is enough to stop the pass. The
  // first row is done, the second stays and the third is never tried: two calls, two rows left.
  backend->apply_answers.push_back(Error("503 busy"));
  auto engine = make_engine(false);
  EXPECT_TRUE(engine::replay_pending_ops(engine).retry_later);
  EXPECT_EQ(backend->count("apply_op:"), 2u);
  EXPECT_EQ(rows().size(), 2u);
  auto events = drain();
  EXPECT_EQ(only<EngineEvent::Status>(events)[0].text, "Sent: First");
  // The send that succeeded would normally bring a sync of the sent folder, but a stopped pass
  // leaves it out.
  EXPECT_EQ(backend->count("sync_folder:"), 0u) << "no Sent Items refresh after a stop";
  auto n = names(events);
  EXPECT_EQ(std::count(n.begin(), n.end(), "FoldersChanged"), 0);
}

// Five rows run in one pass, and the answers to the first and third carry new ids. The rows behind
// them were queued under the old ids and must go out under the new ones, or they would name
// records the server doesn't know.
TEST_F(Replay, NewIdsAreTakenOverInTheCacheAndInLaterRows) {
  ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "inbox", "old-id", 10)}).ok());
  queue(model::Op{model::Op::Move{{"old-id"}, "drafts"}});
  queue(mark_read({"old-id"}));
  model::Task task;
  task.id = "local-t1";
  task.mailbox_id = mb;
  task.title = "Call back";
  ASSERT_TRUE(store::upsert_tasks(*db, {task}).ok());
  queue(model::Op{task});
  queue(model::Op{model::Op::DeleteTask{"local-t1", ""}});
  // An event under the same text is another record: the task's new id isn't its.
  queue(model::Op{model::Op::DeleteEvent{"local-t1"}});

  // An answer that holds renames means success with new ids; an empty optional means success with
  // nothing renamed. The fifth row has no answer of its own and succeeds as well.
  backend->apply_answers.push_back(
      std::optional<engine::IdRenames>{engine::IdRenames{{"old-id", "new-id"}}});
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  backend->apply_answers.push_back(
      std::optional<engine::IdRenames>{engine::IdRenames{{"local-t1", "srv-t1"}}});
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);

  EXPECT_FALSE((*store::get_message(*db, "old-id")).has_value());
  EXPECT_TRUE((*store::get_message(*db, "new-id")).has_value());
  auto applied = backend->applied();
  ASSERT_EQ(applied.size(), 5u);
  EXPECT_EQ(std::get<model::Op::MarkRead>(applied[1].value).ids,
            std::vector<std::string>{"new-id"});
  EXPECT_EQ(std::get<model::Op::DeleteTask>(applied[3].value).id, "srv-t1");
  // Renames are matched by kind of record as well as by text, so the event keeps "local-t1"
  // although the task of that name became "srv-t1".
  EXPECT_EQ(std::get<model::Op::DeleteEvent>(applied[4].value).id, "local-t1");
  auto tasks = *store::list_tasks(*db);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "srv-t1");
}

TEST_F(Replay, RenamedIdsReachRowsLeftForALaterPass) {
  ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "inbox", "old-id", 10)}).ok());
  queue(model::Op{model::Op::Move{{"old-id"}, "drafts"}});
  queue(mark_read({"old-id"}));
  backend->apply_answers.push_back(
      std::optional<engine::IdRenames>{engine::IdRenames{{"old-id", "new-id"}}});
  // Keeps the second row in the queue, so the new id can be read from its stored form: the rename
  // has to be written to the cache, as a later pass may belong to another engine.
  backend->apply_answers.push_back(util::connection_error("offline"));
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  auto left = rows();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(std::get<model::Op::MarkRead>(left[0].op.value).ids,
            std::vector<std::string>{"new-id"});
}

// The backend can only tell a repeated try from a new message when every
// try carries the same Message-ID; once the row is gone, so is its mark.
TEST_F(Replay, EveryTryOfASendGoesOutUnderOneMessageId) {
  queue(send(mb, "Twice?"));
  backend->apply_answers.push_back(Error("busy"));
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  auto engine = make_engine(false);
  EXPECT_TRUE(engine::replay_pending_ops(engine).retry_later);
  ASSERT_EQ(rows().size(), 1u);
  // Answers the id the failed try was given, now that it has one.
  const std::string first = *store::queued_change_id(*db, rows()[0].id, 0);
  EXPECT_NE(first.find("@tamsivane"), std::string::npos) << first;
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);
  auto applied = backend->applied();
  // applied() lists just the changes that went through, so the failed first try isn't in it;
  // count("apply_op:") elsewhere counts failed tries too.
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(std::get<model::Op::Send>(applied[0].value).message_id, first);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(*store::change_mark(*db, first), std::nullopt);
}

// A change that makes a record on the server carries its row's mark on
// every try, so the backend can find what an earlier try made; a change
// that makes nothing carries none, and a mark leaves with its row, done or
// dropped.
TEST_F(Replay, EveryTryOfACreateCarriesItsRowsMark) {
  model::Task made;
  made.id = "local-t1";
  made.mailbox_id = mb;
  model::Task edited = made;
  edited.id = "srv-t9";
  model::Contact refused;
  refused.id = "local-c1";
  refused.mailbox_id = mb;
  queue(model::Op{made});
  queue(model::Op{edited});
  const int64_t refused_row = queue(model::Op{refused});
  // The first answer ends the first pass at the first row. The other three serve the second pass:
  // the new task and the edited one succeed, and the contact is refused.
  backend->apply_answers.push_back(Error("busy"));
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  backend->apply_answers.push_back(std::optional<engine::IdRenames>{});
  backend->apply_answers.push_back(util::refusal("bad contact"));
  auto engine = make_engine(false);
  EXPECT_TRUE(engine::replay_pending_ops(engine).retry_later);
  // Answers the marks the replay gave, now that the rows have them.
  const std::string mark = *store::queued_change_id(*db, rows()[0].id, 0);
  const std::string other = *store::queued_change_id(*db, refused_row, 0);
  EXPECT_NE(mark.find("@tamsivane"), std::string::npos) << mark;
  EXPECT_NE(other, mark);
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);

  auto applied = backend->applied();
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].create_mark, mark);
  // The task already known as "srv-t9" is an edit, makes no record, and so goes out without a
  // mark.
  EXPECT_EQ(applied[1].create_mark, "");
  EXPECT_TRUE(rows().empty());
  for (const auto& gone : {mark, other})
    EXPECT_EQ(*store::change_mark(*db, gone), std::nullopt) << gone;
}

// A refused send leaves the queue, so its text would be lost unless it was stored elsewhere: it
// becomes a local draft with the same subject, recipients and body, and the failure event says
// where to find it.
TEST_F(Replay, ASendThatCantGoIsKeptAsADraft) {
  queue(send(mb, "Quarterly report"));
  backend->apply_answers.push_back(util::refusal("550 bad recipient"));
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  auto failed = only<EngineEvent::OpFailed>(drain());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text,
            "Send \"Quarterly report\" failed: 550 bad recipient The message is kept in "
            "Drafts of me.");
  auto drafts = *store::message_ids_in_folder(*db, "drafts");
  ASSERT_EQ(drafts.size(), 1u);
  auto draft = **store::get_message(*db, drafts[0]);
  EXPECT_TRUE(draft.is_draft);
  EXPECT_EQ(draft.subject, "Quarterly report");
  EXPECT_EQ(draft.to, (std::vector<model::Recipient>{{"Ann", "ann@example.test"}}));
  EXPECT_EQ((*store::get_body(*db, drafts[0]))->content, "Hello Ann");
  EXPECT_EQ(backend->count("sync_folder:sent"), 1u)
      << "a failed row refreshes its mailbox's Sent Items";
}

TEST_F(Replay, AttachmentsOfAnUnsentMessageAreKeptToo) {
  auto op = send(mb, "With file");
  std::get<model::Op::Send>(op.value).attachments.push_back({"a.txt", "text/plain", "aGk=", 2});
  queue(op);
  backend->apply_answers.push_back(util::refusal("552 too large"));
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  auto failed = only<EngineEvent::OpFailed>(drain());
  ASSERT_EQ(failed.size(), 1u);
  const std::string& text = failed[0].text;
  EXPECT_NE(text.find("kept in Drafts of me (with its attachments and Bcc in "), std::string::npos)
      << text;
  // Cuts the path out of the message: adding 4 to the position of " in /" lands on the slash, and
  // the resize drops the two characters that close the sentence.
  auto path = text.substr(text.find(" in /") + 4);
  path.resize(path.size() - 2);
  std::ifstream file(path);
  // The file holds the whole message as JSON, so it can be read back into the type that was
  // queued.
  auto kept = util::json::from_json<model::Outgoing>(
      std::string((std::istreambuf_iterator<char>(file)), {}));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->attachments.size(), 1u);
}

TEST_F(Replay, ASendOfARemovedMailboxIsKeptAsAFile) {
  int64_t other = add_mailbox("gone@example.test");
  queue(send(other, "Lost?"), other);
  queue(mark_read({"x"}), other);
  // Removed after queueing, so the replay meets rows whose mailbox no longer exists. It clears
  // both without calling the backend, and with no Drafts folder to use it writes the send to a
  // file.
  ASSERT_TRUE(store::remove_mailbox(*db, other).ok());
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(backend->count("apply_op:"), 0u);
  auto failed = only<EngineEvent::OpFailed>(drain());
  ASSERT_EQ(failed.size(), 1u) << "only the Send is worth telling about";
  // "kept in " is 8 characters long, so the text from there on is the path and a last full stop,
  // which is then taken off.
  auto where = failed[0].text.substr(failed[0].text.find("kept in ") + 8);
  where.pop_back();
  std::ifstream file(where);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  auto kept = util::json::from_json<model::Outgoing>(text);
  ASSERT_TRUE(kept.ok()) << text;
  EXPECT_EQ(*kept, std::get<model::Op::Send>(send(other, "Lost?").value));
  // The message is private mail, so the file must be readable and writable by its owner and have
  // no other permission bit set.
  EXPECT_EQ(std::filesystem::status(where).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Replay, AReplyWithoutSubjectRemembersItsFollowUpUnderTheEarlierSubject) {
  auto earlier = message(mb, "inbox", "orig", 10);
  earlier.subject = "Budget";
  ASSERT_TRUE(store::upsert_messages(*db, {earlier}).ok());
  // A subject of blanks counts as none, so the follow-up has to be kept under the subject of the
  // message replied to.
  auto op = send(mb, "  ");
  auto& out = std::get<model::Op::Send>(op.value);
  out.reply = std::pair{model::ReplyKind::Reply, std::string("orig")};
  out.remind_after = 3600;
  queue(op);
  int64_t now = 1'800'000'000;
  // A fixed clock makes the due time exact: 1,800,000,000 plus 3,600 gives 1,800,003,600.
  options.clock = [now] { return now; };
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  auto sent = message(mb, "sent", "sent-copy", now);
  sent.subject = "RE: Budget";
  // Looks the follow-up up as the arrival of the sent copy would: "RE: Budget" has to match what
  // was remembered from "Budget".
  auto entry = store::find_followup(*db, sent);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->second, now + 3600);
}

TEST_F(Replay, TrackingIdIsDroppedWithoutTheMicrosoft365Client) {
  auto op = send(mb, "Tracked");
  std::get<model::Op::Send>(op.value).track_id = std::string(32, 'a');
  queue(op);
  auto engine = make_engine(false);
  engine::replay_pending_ops(engine);
  auto applied = backend->applied();
  ASSERT_EQ(applied.size(), 1u);
  // The id is taken off the change handed to the backend, while the message itself is still sent.
  EXPECT_TRUE(std::get<model::Op::Send>(applied[0].value).track_id.empty());
  EXPECT_EQ(
      std::get<model::Op::Send>(rows().empty() ? op.value : rows()[0].op.value).track_id.size(),
      32u)
      << "the stored row itself is never changed";
}

// Two engines on one cache, replaying at the same moment: every change is
// carried out exactly once.
TEST_F(Replay, TwoEnginesOnOneCacheSendEachChangeOnce) {
  for (int i = 0; i < 6; ++i) queue(send(mb, "Mail " + std::to_string(i)));
  // Keeps each change under way for a moment, so the other engine has time to reach the same row.
  backend->during_apply = [] { std::this_thread::sleep_for(2ms); };
  auto a = make_engine(false);
  auto b = make_engine(false);
  std::atomic<bool> go{false};
  std::thread ta([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 5; ++i) engine::replay_pending_ops(a);
  });
  std::thread tb([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 5; ++i) engine::replay_pending_ops(b);
  });
  go = true;
  ta.join();
  tb.join();
  EXPECT_TRUE(rows().empty());
  // More than 6 would mean a change sent twice; fewer, with the queue empty, a change lost.
  EXPECT_EQ(backend->count("apply_op:Send"), 6u);
}

// The same across processes: a child process replays the cache while this
// one does; each Send reaches the server once.
TEST_F(Replay, TwoProcessesOnOneCacheSendEachChangeOnce) {
  for (int i = 0; i < 6; ++i) queue(send(mb, "Mail " + std::to_string(i)));
  std::string log = (dir / "sent.log").string();
  // After the fork each process has its own copy of the backend and its counts, so the tries are
  // gathered in a file both append to. The stream is a temporary, closed at the end of its
  // statement, so the line is written before the sleep starts.
  backend->during_apply = [log] {
    std::ofstream(log, std::ios::app) << getpid() << "\n";
    std::this_thread::sleep_for(3ms);
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on both paths, so it never runs the fixture's clean-up or the
  // rest of the test run, which belong to the parent. An exit code of 2 makes the parent's check
  // fail.
  if (child == 0) {
    auto opened = store::open(cache);
    if (!opened.ok()) _exit(2);
    auto e = make_engine(false);
    for (int i = 0; i < 5; ++i) engine::replay_pending_ops(e);
    _exit(0);
  }
  auto e = make_engine(false);
  for (int i = 0; i < 5; ++i) engine::replay_pending_ops(e);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With the child gone, these passes pick up whatever rows were left while the two were
  // competing.
  for (int i = 0; i < 5; ++i) engine::replay_pending_ops(e);
  EXPECT_TRUE(rows().empty());
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  // One line for each send, whichever process made it.
  EXPECT_EQ(lines, 6);
}

}  // namespace
}  // namespace engine_test
