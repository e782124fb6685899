/*
 * Checks that a message held until its due time reaches the pending-op queue exactly once, whether
 * a pass over the due entries or a call for one row id releases it. The tests put rows into
 * scheduled_sends with hold() or raw SQL, run a release, then compare the rows left with the
 * operations queued. SQL triggers play the part of another writer or of a queue that fails, to
 * show that deleting the row and queueing the Send succeed or fail as one.
 */
#include "store/scheduled.hpp"

#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store_fixture.hpp"

namespace store {
namespace {

constexpr int64_t kNow = 1900000000;

class ScheduledTest : public testing::StoreTest {
 protected:
  // Messages differ in their subject alone, which is enough to tell them apart because a release
  // reports subjects.
  model::Outgoing mail(const std::string& subject) {
    model::Outgoing o;
    o.from_mailbox = 7;
    o.to = {{"Ann", "ann@x.org"}};
    o.subject = subject;
    return o;
  }
  int64_t hold(const std::string& subject, int64_t due) {
    auto id = schedule_send(db(), 7, due, mail(subject));
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : 0;
  }
  // A failed pass gives "<error>" rather than an empty list, so a test that expects nothing to be
  // released can't mistake a failure for that.
  std::vector<std::string> release(int64_t now = kNow) {
    auto r = send_due_scheduled(db(), now);
    EXPECT_TRUE(r.ok()) << r.error().full();
    return r.ok() ? *r : std::vector<std::string>{"<error>"};
  }
};

TEST_F(ScheduledTest, ReleasesDueInOrder) {
  // Held out of due order, so the order seen below must come from the due times: kNow-20, kNow-10,
  // kNow. An entry due exactly now is released; one due a second later stays.
  hold("later", kNow + 1);
  hold("second", kNow - 10);
  hold("now", kNow);
  hold("first", kNow - 20);
  EXPECT_EQ(*count_scheduled_sends(db()), 4);
  auto list = list_scheduled_sends(db());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0].outgoing, mail("first"));
  EXPECT_EQ((*list)[0].mailbox_id, 7);

  EXPECT_EQ(release(), (std::vector<std::string>{"first", "second", "now"}));
  EXPECT_EQ(*count_scheduled_sends(db()), 1);
  auto queue = list_pending_ops(db());
  ASSERT_TRUE(queue.ok());
  ASSERT_EQ(queue->size(), 3u);
  EXPECT_EQ((*queue)[0].op, model::Op{mail("first")});
  EXPECT_EQ((*queue)[0].mailbox_id, 7);
  EXPECT_EQ(release(), std::vector<std::string>{});
  EXPECT_EQ(count_pending_ops(db()), 3);
}

TEST_F(ScheduledTest, EmptyAndUnreadable) {
  EXPECT_EQ(release(), std::vector<std::string>{});
  // A due time of 0 is long past, so only the broken JSON keeps this row from being released. It
  // is counted, left out of the list, and neither fails the pass nor gets deleted.
  exec("INSERT INTO scheduled_sends(mailbox_id,due,outgoing,created) VALUES(7,0,'{broken',0)");
  EXPECT_EQ(*count_scheduled_sends(db()), 1);
  EXPECT_TRUE(list_scheduled_sends(db())->empty());
  EXPECT_EQ(release(), std::vector<std::string>{});
  EXPECT_EQ(*count_scheduled_sends(db()), 1);
}

// The window cancels an entry after the pass listed it: the pass's delete
// removes nothing, so nothing is queued and there is no error.
TEST_F(ScheduledTest, EntryTakenMeanwhileIsNotQueued) {
  const int64_t a = hold("a", kNow - 2);
  const int64_t b = hold("b", kNow - 1);
  // Entry a has the earlier due time, so its delete runs first and the trigger takes b's row along
  // with it.
  exec("CREATE TRIGGER cancel_b AFTER DELETE ON scheduled_sends WHEN old.id=" + std::to_string(a) +
       " BEGIN DELETE FROM scheduled_sends WHERE id=" + std::to_string(b) + "; END");
  EXPECT_EQ(release(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(count_pending_ops(db()), 1);
}

// A failed queue insert leaves the message held for the next pass.
TEST_F(ScheduledTest, FailedQueueingKeepsTheEntry) {
  hold("a", kNow - 1);
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'queue "
      "full'); END");
  auto r = send_due_scheduled(db(), kNow);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*count_scheduled_sends(db()), 1);
  // RAISE(ABORT) undoes the failed statement but leaves the transaction open, so the release has
  // to roll back by itself.
  EXPECT_FALSE(db().db().in_transaction());
  exec("DROP TRIGGER no_queue");
  EXPECT_EQ(release(), (std::vector<std::string>{"a"}));
}

// The window's release of a held message races the sync worker's: whoever
// deletes the row queues the Send, the other queues nothing.
TEST_F(ScheduledTest, ReleasingOneRowQueuesItOnceWhoeverComesFirst) {
  const int64_t early = hold("early", kNow + 60);
  auto first = release_scheduled_send(db(), early);
  ASSERT_TRUE(first.ok()) << first.error().full();
  EXPECT_TRUE(*first);  // whatever its due time
  EXPECT_EQ(*count_scheduled_sends(db()), 0);
  EXPECT_EQ(count_pending_ops(db()), 1);
  // Applied with its queueing: the recipient is in the address book.
  EXPECT_EQ(complete_address(db(), "ann", 5)->size(), 1u);
  EXPECT_FALSE(*release_scheduled_send(db(), early));

  const int64_t due = hold("due", kNow - 1);
  EXPECT_EQ(release(), (std::vector<std::string>{"due"}));
  EXPECT_FALSE(*release_scheduled_send(db(), due));
  EXPECT_EQ(count_pending_ops(db()), 2);
}

TEST_F(ScheduledTest, AReleaseTheQueueRefusesLeavesTheRowAndNothingElse) {
  const int64_t id = hold("a", kNow + 60);
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'queue "
      "full'); END");
  EXPECT_FALSE(release_scheduled_send(db(), id).ok());
  EXPECT_EQ(*count_scheduled_sends(db()), 1);
  // The address book is changed in the same transaction as the queueing, so a refused insert takes
  // that change back too.
  EXPECT_TRUE(complete_address(db(), "ann", 5)->empty());
  EXPECT_FALSE(db().db().in_transaction());
}

}  // namespace
}  // namespace store
