/*
 * Checks how queued changes are kept in the database until they are replayed. Operations are
 * added, listed in the order they were queued, charged with failed attempts and deleted by row id.
 * A row also gets a change id, through which its mark and the start of its transfer are read and
 * set, and both must outlive a reopened store. When a record takes a new id, queued operations
 * that name the old one are rewritten by kind, so the same text in another kind of operation stays
 * as it is.
 */
#include "store/queue.hpp"

#include "store/change_marks.hpp"
#include "store/events.hpp"
#include "store_fixture.hpp"

namespace store {
namespace {

using testing::StoreTest;

// Serves both to queue an operation and as the expected value, so an == against it compares the
// whole operation read back, ids and their order included.
model::Op mark_read(std::vector<std::string> ids) {
  return {model::Op::MarkRead{std::move(ids), true}};
}

class QueueTest : public StoreTest {};

TEST_F(QueueTest, OrderAttemptsAndDeletion) {
  EXPECT_EQ(count_pending_ops(db()), 0);
  ASSERT_TRUE(list_pending_ops(db()).ok());
  EXPECT_TRUE(list_pending_ops(db())->empty());

  auto first = add_pending_op(db(), 1, mark_read({"a"}));
  auto second = add_pending_op(db(), 2, model::Op{model::Op::DeleteEvent{"ev"}});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_LT(*first, *second);

  // Each failure adds one to the attempts and replaces the error text: after these two the row has
  // 2 attempts and "refused", while the second row stays at 0 with no error.
  ASSERT_TRUE(record_op_failure(db(), *first, "timeout").ok());
  ASSERT_TRUE(record_op_failure(db(), *first, "refused").ok());
  ASSERT_TRUE(record_op_failure(db(), 9999, "gone").ok());  // no such row: no error

  auto list = list_pending_ops(db());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, *first);
  EXPECT_EQ((*list)[0].mailbox_id, 1);
  EXPECT_EQ((*list)[0].op, mark_read({"a"}));
  EXPECT_EQ((*list)[0].attempts, 2);
  EXPECT_EQ((*list)[0].last_error, "refused");
  EXPECT_EQ((*list)[1].attempts, 0);
  EXPECT_EQ((*list)[1].last_error, std::nullopt);

  ASSERT_TRUE(delete_pending_op(db(), *first).ok());
  // Deleting a row already gone succeeds and takes nothing else with it, so one operation is still
  // counted.
  ASSERT_TRUE(delete_pending_op(db(), *first).ok());
  EXPECT_EQ(count_pending_ops(db()), 1);
}

// When a try started is kept with its mark, across a reopen; the wait for
// its Sent copy is bounded either way the clock goes.
TEST_F(QueueTest, ATrysStartIsKeptAndBoundsTheWaitForItsCopy) {
  auto row = *add_pending_op(db(), 1, mark_read({"a"}));
  const std::string id = *queued_change_id(db(), row, 1'800'000'000);
  EXPECT_EQ(*transfer_started(db(), id), 0);
  ASSERT_TRUE(start_transfer(db(), id, 1'800'000'100).ok());
  // The old store is closed first, because emplace's argument is evaluated before emplace destroys
  // the old value: without the reset, the file would be opened a second time while still open.
  // What is read below therefore comes from the file.
  store_.reset();
  store_.emplace(*store::open(path()));
  EXPECT_EQ(*change_mark(db(), id), ChangeMark::InTransfer);
  EXPECT_EQ(*transfer_started(db(), id), 1'800'000'100);
  EXPECT_EQ(*transfer_started(db(), "unknown@tamsivane"), 0);

  const int64_t t = 1'800'000'100;
  // The wait is open at both ends: a copy may still come while now is less than kSentCopyWait away
  // from tried_at, before or after it. Exactly kSentCopyWait away is already too far.
  const struct {
    int64_t tried_at, now;
    bool may_come;
  } cases[] = {{t, t, true},
               {t, t + kSentCopyWait - 1, true},
               {t, t + kSentCopyWait, false},
               {t, t - kSentCopyWait + 1, true},  // the clock set back a little
               {t, t - kSentCopyWait, false},
               {0, t, false}};  // marked before the time was kept
  for (const auto& c : cases)
    EXPECT_EQ(sent_copy_may_come(c.tried_at, c.now), c.may_come) << c.tried_at << " " << c.now;
}

// A queued change's id is its own: the same on every call and after the
// cache is reopened, another row's differs, and it leaves with its row, so
// a row that takes a freed row id starts afresh.
TEST_F(QueueTest, ChangeIdsAndMarksBelongToTheirRow) {
  auto first = *add_pending_op(db(), 1, mark_read({"a"}));
  auto second = *add_pending_op(db(), 1, mark_read({"b"}));
  const std::string id = *queued_change_id(db(), first, 1'800'000'000);
  // The id begins with the time passed in. rfind with position 0 matches only at the start, so it
  // works as a prefix test.
  EXPECT_EQ(id.rfind("1800000000.", 0), 0u) << id;
  EXPECT_NE(*queued_change_id(db(), second, 1'800'000'000), id);
  EXPECT_EQ(*change_mark(db(), id), ChangeMark::Queued);
  ASSERT_TRUE(set_change_mark(db(), id, ChangeMark::InTransfer).ok());
  // Setting the mark of an id no row has is no error, but it stores nothing: reading it back gives
  // no value.
  ASSERT_TRUE(set_change_mark(db(), "unknown@tamsivane", ChangeMark::Accepted).ok());
  EXPECT_EQ(*change_mark(db(), "unknown@tamsivane"), std::nullopt);

  store_.reset();
  store_.emplace(*store::open(path()));
  // The later time passed here has no effect, since a row that already has an id keeps it.
  EXPECT_EQ(*queued_change_id(db(), first, 1'900'000'000), id);
  EXPECT_EQ(*change_mark(db(), id), ChangeMark::InTransfer);

  // Both rows have to go for the row id to be reused: SQLite gives one more than the largest in
  // use, so with the second row left, the new one would come after it instead of taking the first
  // one's id.
  ASSERT_TRUE(delete_pending_op(db(), second).ok());
  ASSERT_TRUE(delete_pending_op(db(), first).ok());
  EXPECT_EQ(*change_mark(db(), id), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM send_marks"), 0);
  auto next = *add_pending_op(db(), 1, mark_read({"c"}));
  EXPECT_EQ(next, first);  // the freed row id, given again
  // Row id and time are both the same as when the first id was made, so neither of them alone may
  // decide the id.
  const std::string fresh = *queued_change_id(db(), next, 1'800'000'000);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(*change_mark(db(), fresh), ChangeMark::Queued);
}

TEST_F(QueueTest, UnreadableRowsAreSkippedButCounted) {
  ASSERT_TRUE(add_pending_op(db(), 1, mark_read({"a"})).ok());
  // Four rows that can't be read, each in its own way: text that is not JSON, JSON with an unknown
  // kind, a number in place of text, and a mailbox id that is text.
  exec("INSERT INTO pending_ops(mailbox_id,op,created) VALUES(1,'not json',0)");
  exec("INSERT INTO pending_ops(mailbox_id,op,created) VALUES(1,'{\"Nope\":null}',0)");
  exec("INSERT INTO pending_ops(mailbox_id,op,created) VALUES(1,42,0)");
  exec("INSERT INTO pending_ops(mailbox_id,op,created) VALUES('x','{\"Delete\":{\"ids\":[]}}',0)");
  ASSERT_TRUE(add_pending_op(db(), 1, mark_read({"b"})).ok());
  auto list = list_pending_ops(db());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  // The good row queued after the bad ones is still reached. The count takes in all six rows, so
  // it can be above the length of the list.
  EXPECT_EQ((*list)[1].op, mark_read({"b"}));
  EXPECT_EQ(count_pending_ops(db()), 6);
}

// Messages are refused here, as their queued ids are changed through rewrite_queued_message_ids.
// For an accepted table, an id that no row has is not an error.
TEST_F(QueueTest, RenameChecksTable) {
  auto bad = rename_record_id(db(), model::RecordTable::Messages, "a", "b");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "bad table");
  EXPECT_TRUE(rename_record_id(db(), model::RecordTable::Tasks, "missing", "b").ok());
}

// A record made offline and changed again before the first replay: once the
// server has created it, later queued operations must name the server's id,
// or the replay would create it twice or delete nothing.
TEST_F(QueueTest, RenameRewritesQueuedOperations) {
  const int64_t mb = add_mailbox("me@example.com");
  model::CalEvent event;
  event.id = "local-100-1";
  event.mailbox_id = mb;
  event.subject = "Lunch";
  ASSERT_TRUE(upsert_events(db(), {event}).ok());
  model::Task task;
  task.id = "local-t1";
  task.mailbox_id = mb;
  task.title = "Call";

  auto create = add_pending_op(db(), mb, model::Op{event});
  auto respond =
      add_pending_op(db(), mb, model::Op{model::Op::RespondEvent{"local-100-1", {}, "x"}});
  auto remove = add_pending_op(db(), mb, model::Op{model::Op::DeleteEvent{"local-100-1"}});
  auto other_kind = add_pending_op(db(), mb, model::Op{task});  // a task under the same text
  // Only the next operation has the event's id text; the one queued just before keeps local-t1.
  task.id = "local-100-1";
  auto same_text_task = add_pending_op(db(), mb, model::Op{task});
  auto mail = add_pending_op(db(), mb, mark_read({"local-100-1"}));
  ASSERT_TRUE(create.ok() && respond.ok() && remove.ok() && other_kind.ok() &&
              same_text_task.ok() && mail.ok());

  ASSERT_TRUE(rename_record_id(db(), model::RecordTable::Events, "local-100-1", "AAMk-server").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE id='AAMk-server'"), 1);

  auto list = list_pending_ops(db());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 6u);
  // Operations 0 to 2 name the event and follow it, the creating one included. Operations 3 to 5
  // hold task and message ids and must not change, even where the text is equal.
  EXPECT_EQ(std::get<model::Op::CreateEvent>((*list)[0].op.value).id, "AAMk-server");
  EXPECT_EQ(std::get<model::Op::RespondEvent>((*list)[1].op.value).id, "AAMk-server");
  EXPECT_EQ(std::get<model::Op::RespondEvent>((*list)[1].op.value).comment, "x");
  EXPECT_EQ(std::get<model::Op::DeleteEvent>((*list)[2].op.value).id, "AAMk-server");
  EXPECT_EQ(std::get<model::Op::UpsertTask>((*list)[3].op.value).id, "local-t1");
  EXPECT_EQ(std::get<model::Op::UpsertTask>((*list)[4].op.value).id, "local-100-1");
  EXPECT_EQ((*list)[5].op, mark_read({"local-100-1"}));

  // The task was queued but never stored in its table, so this also shows that the queue is
  // rewritten when there is no record row to rename.
  ASSERT_TRUE(rename_record_id(db(), model::RecordTable::Tasks, "local-100-1", "task-9").ok());
  list = list_pending_ops(db());
  EXPECT_EQ(std::get<model::Op::UpsertTask>((*list)[4].op.value).id, "task-9");
}

TEST_F(QueueTest, RenameIsAllOrNothing) {
  const int64_t mb = add_mailbox("me@example.com");
  model::Contact a;
  a.id = "local-c1";
  a.mailbox_id = mb;
  model::Contact b = a;
  b.id = "srv-1";
  ASSERT_TRUE(upsert_contacts(db(), {a, b}).ok());
  ASSERT_TRUE(add_pending_op(db(), mb, model::Op{a}).ok());
  // The new id is taken: the row update fails and the queue stays as it was.
  EXPECT_FALSE(rename_record_id(db(), model::RecordTable::Contacts, "local-c1", "srv-1").ok());
  auto list = list_pending_ops(db());
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(std::get<model::Op::UpsertContact>((*list)[0].op.value).id, "local-c1");
  // The failed rename must also close its transaction, or later statements would run inside it.
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(QueueTest, MessageRenameRewritesQueuedChangesThatNameIt) {
  model::Outgoing reply;
  reply.from_mailbox = 1;
  reply.subject = "RE: x";
  reply.reply = std::make_pair(model::ReplyKind::Reply, std::string("old"));
  // The renamed id stands second of two, so the rewrite has to look through the whole list and
  // leave its neighbour and the order alone.
  ASSERT_TRUE(add_pending_op(db(), 1, mark_read({"other", "old"})).ok());
  ASSERT_TRUE(add_pending_op(db(), 1, model::Op{reply}).ok());
  ASSERT_TRUE(add_pending_op(db(), 1, model::Op{model::Op::DeleteEvent{"old"}}).ok());
  ASSERT_TRUE(rewrite_queued_message_ids(db(), "old", "new").ok());
  auto list = *list_pending_ops(db());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].op, mark_read({"other", "new"}));
  EXPECT_EQ(std::get<model::Op::Send>(list[1].op.value).reply->second, "new");
  EXPECT_EQ(std::get<model::Op::DeleteEvent>(list[2].op.value).id, "old") << "an event id is no message id";
}

}  // namespace
}  // namespace store
