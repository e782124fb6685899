/*
 * Applies user changes to the local cache and checks the rows, the folder counts and the list of
 * folders touched. apply_op_locally makes the change alone; apply_and_queue makes it and adds it
 * to pending_ops as one unit, so that a failure of either half leaves neither. The fixture gives
 * three folders fixed counts and four messages, and the tests compare the counts against those
 * starting numbers.
 */
#include "store/changes.hpp"

#include "store/bodies.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/queue.hpp"
#include "store_fixture.hpp"

namespace store {
namespace {

using model::Op;

// Folder A holds the unread u1, u2 and u3, B holds the read r1, and C is empty.
class ChangesTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mb_ = add_mailbox("me@example.com");
    std::vector<Folder> folders;
    for (const char* id : {"A", "B", "C"}) {
      Folder f;
      f.id = id;
      f.mailbox_id = mb_;
      f.name = id;
      // The counts deliberately don't match the cached messages: a folder may hold more on the
      // server than the cache does. They also show that a change adjusts the count instead of
      // recounting, as a recount of A would give 3 and 3, not 5 and 10.
      f.unread = 5;
      f.total = 10;
      folders.push_back(f);
    }
    ASSERT_TRUE(sync_folders(db(), mb_, folders).ok());
    auto unread1 = message("u1", mb_, "A", 100);
    auto unread2 = message("u2", mb_, "A", 101);
    auto unread3 = message("u3", mb_, "A", 102);
    auto read = message("r1", mb_, "B", 103);
    read.is_read = true;
    upsert({unread1, unread2, unread3, read});
  }
  // Unread first, then total.
  std::pair<int64_t, int64_t> counts(const std::string& folder) {
    return {count("SELECT unread FROM folders WHERE id='" + folder + "'"),
            count("SELECT total FROM folders WHERE id='" + folder + "'")};
  }
  // Returns the ids of the folders the change touched, or the error.
  Result<std::vector<std::string>> apply(Op::Variant v) {
    return apply_op_locally(db(), Op{std::move(v)});
  }
  int64_t mb_ = 0;
};

using Folders = std::vector<std::string>;

TEST_F(ChangesTest, MarkReadCountsOnlyChangedRows) {
  // Three unread messages take A from 5 to 2. B is reported as touched although its count stays,
  // and the unknown id is skipped without an error.
  auto r = apply(Op::MarkRead{{"u1", "u2", "u3", "r1", "nope"}, true});
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, (Folders{"A", "B"}));
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{2}, int64_t{10}));
  EXPECT_EQ(counts("B"), std::make_pair(int64_t{5}, int64_t{10}));  // r1 was read already
  ASSERT_TRUE(apply(Op::MarkRead{{"u1"}, false}).ok());
  EXPECT_EQ(counts("A").first, 3);
  // Never below zero.
  exec("UPDATE folders SET unread=0 WHERE id='A'");
  // Only u1 is unread by now, so the count would go from 0 to -1 without the floor.
  ASSERT_TRUE(apply(Op::MarkRead{{"u1", "u2"}, true}).ok());
  EXPECT_EQ(counts("A").first, 0);
}

TEST_F(ChangesTest, FlagAndCategorize) {
  ASSERT_TRUE(apply(Op::Flag{{"u1"}, model::FlagStatus::Complete}).ok());
  EXPECT_EQ(count("SELECT flag FROM messages WHERE id='u1'"), 2);
  ASSERT_TRUE(apply(Op::Categorize{{"u1"}, {"Red", "Blue"}}).ok());
  // Categories share one column, joined by character 31, so a name may hold commas or spaces. An
  // empty list is stored as an empty text.
  EXPECT_EQ(count("SELECT categories='Red'||char(31)||'Blue' FROM messages WHERE id='u1'"), 1);
  ASSERT_TRUE(apply(Op::Categorize{{"u1"}, {}}).ok());
  EXPECT_EQ(count("SELECT categories='' FROM messages WHERE id='u1'"), 1);
}

TEST_F(ChangesTest, MoveUpdatesBothFolders) {
  // u1 is unread and r1 is read: A goes from 5/10 to 4/9, B from 5/10 to 5/9, and C gains one
  // unread and two in total, 6/12. The target is reported along with the sources.
  auto r = apply(Op::Move{{"u1", "r1"}, "C"});
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, (Folders{"A", "B", "C"}));
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{4}, int64_t{9}));
  EXPECT_EQ(counts("B"), std::make_pair(int64_t{5}, int64_t{9}));  // read: only the total
  EXPECT_EQ(counts("C"), std::make_pair(int64_t{6}, int64_t{12}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE folder_id='C'"), 2);
  // Into the folder it is already in: counts stay.
  ASSERT_TRUE(apply(Op::Move{{"u1"}, "C"}).ok());
  EXPECT_EQ(counts("C"), std::make_pair(int64_t{6}, int64_t{12}));
  // Into a folder that isn't cached: moved, only the source counts change.
  ASSERT_TRUE(apply(Op::Move{{"u2"}, "elsewhere"}).ok());
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{3}, int64_t{8}));
}

// One uncached id among several: the whole move is refused and nothing of
// it stays, so the cache never holds a change the queue doesn't.
TEST_F(ChangesTest, MoveIsAllOrNothing) {
  // u1 comes before the missing id, so its move has to be undone, not just skipped. Marking as
  // read and deleting, by contrast, pass over ids they don't know.
  auto r = apply(Op::Move{{"u1", "missing", "u2"}, "C"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE folder_id='A'"), 3);
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{5}, int64_t{10}));
  EXPECT_EQ(counts("C"), std::make_pair(int64_t{5}, int64_t{10}));
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(ChangesTest, DeleteRemovesHeaderIndexAndBody) {
  MessageBody body;
  body.message_id = "u1";
  body.content = "<p>x</p>";
  body.text = "x";
  // Gives u1 a body, so that the test can see it go with the header.
  ASSERT_TRUE(put_body(db(), body).ok());
  auto r = apply(Op::Delete{{"u1", "r1", "nope"}});
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, (Folders{"A", "B"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE id IN ('u1','r1')"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  // Four messages were indexed and two are deleted; a row left here would still match searches.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 2);
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{4}, int64_t{9}));
  EXPECT_EQ(counts("B"), std::make_pair(int64_t{5}, int64_t{9}));
}

TEST_F(ChangesTest, SendFeedsAddressBook) {
  model::Outgoing out;
  out.to = {{"New Person", "new@x.org"}};
  out.bcc = {{"", "sender@example.com"}};
  ASSERT_TRUE(apply(out).ok());
  // Each send adds 3 hits to a recipient, so the second one makes 6. The address is matched
  // without regard to case, and blind copies count as well.
  EXPECT_EQ(count("SELECT hits FROM addr_book WHERE address='new@x.org'"), 3);
  ASSERT_TRUE(apply(out).ok());
  EXPECT_EQ(count("SELECT hits FROM addr_book WHERE address='NEW@x.org'"), 6);
  EXPECT_GT(count("SELECT last FROM addr_book WHERE address='new@x.org'"), 1000000);
  // Known from headers (4 upserts): +3, name kept.
  EXPECT_EQ(count("SELECT hits FROM addr_book WHERE address='sender@example.com'"), 4 + 6);
  EXPECT_EQ(count("SELECT name='Sender' FROM addr_book WHERE address='sender@example.com'"), 1);
  // Sending adds no message row; the count is still the fixture's four.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 4);
}

TEST_F(ChangesTest, EventsTasksContacts) {
  model::CalEvent ev;
  ev.id = "e1";
  ev.mailbox_id = mb_;
  ASSERT_TRUE(apply(ev).ok());
  ASSERT_TRUE(apply(Op::RespondEvent{"e1", model::EventResponse::Tentative, ""}).ok());
  EXPECT_EQ(count("SELECT response FROM events WHERE id='e1'"), 3);
  // Declining takes the event out of the cache, where a tentative answer only sets its response.
  ASSERT_TRUE(apply(Op::RespondEvent{"e1", model::EventResponse::Declined, ""}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0);
  ASSERT_TRUE(apply(ev).ok());
  ASSERT_TRUE(apply(Op::DeleteEvent{"e1"}).ok());
  ASSERT_TRUE(apply(Op::DeleteEvent{"e1"}).ok());  // not cached: nothing, no error
  EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0);

  model::Task t;
  t.id = "t1";
  t.mailbox_id = mb_;
  ASSERT_TRUE(apply(t).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 1);
  ASSERT_TRUE(apply(Op::DeleteTask{"t1", "list"}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 0);

  model::Contact c;
  c.id = "c1";
  c.mailbox_id = mb_;
  c.display_name = "Carla";
  c.emails = {"carla@x.org"};
  ASSERT_TRUE(apply(c).ok());
  // A saved contact gives its address 5 hits, more than the 3 of a send.
  EXPECT_EQ(count("SELECT hits FROM addr_book WHERE address='carla@x.org'"), 5);
}

// A message named twice leaves its folder once.
TEST_F(ChangesTest, DeleteCountsEachMessageOnce) {
  // Taking ids at face value would lower both totals by 2, to 8.
  ASSERT_TRUE(apply(Op::Delete{{"u1", "u1", "r1", "r1"}}).ok());
  EXPECT_EQ(counts("A"), std::make_pair(int64_t{4}, int64_t{9}));
  EXPECT_EQ(counts("B"), std::make_pair(int64_t{5}, int64_t{9}));
}

TEST_F(ChangesTest, ApplyAndQueueDoesBothInOneCommit) {
  ChangeStep step = ChangeStep::Queue;
  auto done = apply_and_queue(db(), mb_, Op{Op::Move{{"u1"}, "C"}}, &step);
  ASSERT_TRUE(done.ok()) << done.error().full();
  EXPECT_EQ(done->folders, (Folders{"A", "C"}));
  auto queued = list_pending_ops(db());
  ASSERT_TRUE(queued.ok());
  ASSERT_EQ(queued->size(), 1u);
  // The id returned is that of the queued row, so the caller can find its operation again.
  EXPECT_EQ((*queued)[0].id, done->pending_id);
  EXPECT_EQ((*queued)[0].mailbox_id, mb_);
  EXPECT_EQ((*queued)[0].op, (Op{Op::Move{{"u1"}, "C"}}));
  EXPECT_FALSE(db().db().in_transaction());

  // A change that can't be applied is never queued.
  auto refused = apply_and_queue(db(), mb_, Op{Op::Move{{"missing"}, "C"}}, &step);
  ASSERT_FALSE(refused.ok());
  // The step tells the caller which half failed: here the change itself, before anything reached
  // the queue. The one row still counted is the earlier move.
  EXPECT_EQ(step, ChangeStep::Apply);
  EXPECT_EQ(count_pending_ops(db()), 1);
}

// The queue refuses the row (a trigger stands in for a full disk or a
// broken table): whatever the change did to the cache is undone with it.
TEST_F(ChangesTest, ChangeThatCantBeQueuedLeavesTheCacheAsItWas) {
  model::CalEvent event;
  event.id = "e-new";
  event.mailbox_id = mb_;
  event.subject = "Lunch";
  struct Case {
    const char* name;
    Op op;
  };
  // Operations that touch different tables: flags, folders and counts, the index, and events.
  const Case cases[] = {
      {"mark", Op{Op::MarkRead{{"u1", "u2"}, true}}},
      {"move", Op{Op::Move{{"u1", "r1"}, "C"}}},
      {"delete", Op{Op::Delete{{"u1", "r1"}}}},
      {"event upsert", Op{event}},
  };
  // ABORT undoes only the insert that failed and leaves the transaction open, so the cache change
  // goes back only if apply_and_queue rolls it back itself. The trigger is temporary and lives on
  // this connection.
  exec(
      "CREATE TEMP TRIGGER refuse_queue BEFORE INSERT ON pending_ops "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  // Puts id, folder and read mark of the messages into one string in id order, so any change to
  // them shows in a single comparison.
  const char* kSnapshot =
      "SELECT group_concat(id||folder_id||is_read, ',') FROM (SELECT * FROM messages ORDER BY id)";
  auto snapshot = [&] {
    auto stmt = db().db().prepare(kSnapshot);
    EXPECT_TRUE(stmt.ok() && stmt->step().ok());
    return stmt->text(0).value_or("?");
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the other value, so that Queue can only have come from the call.
    ChangeStep step = ChangeStep::Apply;
    auto done = apply_and_queue(db(), mb_, c.op, &step);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(step, ChangeStep::Queue);
    EXPECT_EQ(done.error().full(), "queue refused");
    EXPECT_EQ(snapshot(), before);
    // Totals catch the move and the delete; A's unread count, below, catches the mark as well.
    for (const char* f : {"A", "B", "C"}) EXPECT_EQ(counts(f).second, 10) << f;
    EXPECT_EQ(counts("A").first, 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0);
    EXPECT_EQ(count_pending_ops(db()), 0);
    EXPECT_FALSE(db().db().in_transaction());
  }
}

// Inside a caller's transaction the change is one savepoint: its failure
// undoes only itself, and the caller's rollback undoes it too.
TEST_F(ChangesTest, ApplyAndQueueNestsInACallersTransaction) {
  {
    // Never committed, so leaving the block rolls it back.
    auto outer = sql::Transaction::begin(db().db());
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(apply_and_queue(db(), mb_, Op{Op::MarkRead{{"u1"}, true}}).ok());
    EXPECT_FALSE(apply_and_queue(db(), mb_, Op{Op::Move{{"missing"}, "C"}}).ok());
    // The failed move must not end the caller's transaction, nor take along the mark before it:
    // that one is still queued and A stands at 4.
    EXPECT_TRUE(db().db().in_transaction());
    EXPECT_EQ(count_pending_ops(db()), 1);
    EXPECT_EQ(counts("A").first, 4);
  }  // rolled back
  EXPECT_EQ(count_pending_ops(db()), 0);
  EXPECT_EQ(counts("A").first, 5);
  EXPECT_EQ(count("SELECT is_read FROM messages WHERE id='u1'"), 0);
}

TEST_F(ChangesTest, FoldersOfMessages) {
  // Folders come in the order their messages are first named, each once: r1 gives B, u1 gives A,
  // u2 and the second r1 add nothing, and the unknown id is passed over.
  auto f = folders_of_messages(db(), {"r1", "nope", "u1", "u2", "r1"});
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f, (Folders{"B", "A"}));
}

}  // namespace
}  // namespace store
