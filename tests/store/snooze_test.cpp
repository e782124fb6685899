/*
 * Checks the life of a snoozed message: snooze_message records its origin folder and due time,
 * wake_snoozed brings it back unread and queues the matching operations, and the row then stays as
 * a reminder until a later pass clears it away. The state is spread over the messages, snoozed and
 * pending_ops tables, and the tests compare these after each pass. A wake changes all of them or
 * none. Raw SQL makes the changes that come from elsewhere, such as a move by hand, a new id or a
 * lost folder.
 */
#include "store/snooze.hpp"

#include "ops_fixture.hpp"
#include "store/queue.hpp"

namespace store {
namespace {

constexpr int64_t kNow = 2000000000;

class SnoozeTest : public testing::MailCacheTest {
 protected:
  // Snoozes a message of w-inbox the way the window does: record, then move.
  Message snoozed(const std::string& id, int64_t due, bool read = true) {
    Message m = message(id, work_, "w-inbox", kNow - 1000);
    m.is_read = read;
    upsert({m});
    EXPECT_TRUE(snooze_message(db(), m, due).ok());
    // The move comes after the record because the origin is taken from the message's folder at
    // that moment. The returned copy carries the new folder, so a test can snooze it again from
    // there.
    exec("UPDATE messages SET folder_id='w-snoozed' WHERE id='" + id + "'");
    m.folder_id = "w-snoozed";
    return m;
  }
  std::vector<SnoozedMessage> rows() {
    auto r = list_snoozed(db());
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<SnoozedMessage>{};
  }
  // As a failed pass gives "<error>", a test expecting no woken ids fails on it too.
  std::vector<std::string> wake(int64_t now = kNow) {
    auto r = wake_snoozed(db(), now);
    EXPECT_TRUE(r.ok()) << r.error().full();
    return r.ok() ? ids(*r) : std::vector<std::string>{"<error>"};
  }
  std::string folder_of(const std::string& id) {
    auto m = get_message(db(), id);
    return m.ok() && *m ? (*m)->folder_id : "<none>";
  }
};

TEST_F(SnoozeTest, SnoozeAgainKeepsFirstOrigin) {
  Message m = snoozed("a", kNow + 100);
  // The row hasn't woken yet, so only its due time is replaced. Taking the folder again would make
  // w-snoozed the origin, and the message would wake into the folder it is already in.
  ASSERT_TRUE(snooze_message(db(), m, kNow + 500).ok());  // now in w-snoozed
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].origin_folder, "w-inbox");
  EXPECT_EQ(r[0].due, kNow + 500);
  EXPECT_EQ(r[0].woke, std::nullopt);
}

TEST_F(SnoozeTest, SnoozeAfterWakingTakesTheCurrentFolder) {
  snoozed("a", kNow);
  ASSERT_EQ(wake(), (std::vector<std::string>{"a"}));
  exec("UPDATE messages SET folder_id='w-projects' WHERE id='a'");
  auto m = get_message(db(), "a");
  ASSERT_TRUE(m.ok() && *m);
  // The row has woken and is a mere reminder, so this counts as a new snooze: the origin becomes
  // w-projects and the woke time is cleared.
  ASSERT_TRUE(snooze_message(db(), **m, kNow + 100).ok());
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].origin_folder, "w-projects");
  EXPECT_EQ(r[0].woke, std::nullopt);
}

TEST_F(SnoozeTest, WakeBringsBackUnreadAndQueues) {
  snoozed("a", kNow - 10);
  snoozed("later", kNow + 1);
  EXPECT_EQ(wake(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(folder_of("a"), "w-inbox");
  // snoozed() stores the message as read by default, so 0 here is the work of the wake.
  EXPECT_EQ(count("SELECT is_read FROM messages WHERE id='a'"), 0);
  auto queue = list_pending_ops(db());
  ASSERT_TRUE(queue.ok());
  ASSERT_EQ(queue->size(), 2u);
  EXPECT_EQ((*queue)[0].op, (model::Op{model::Op::MarkRead{{"a"}, false}}));
  EXPECT_EQ((*queue)[1].op, (model::Op{model::Op::Move{{"a"}, "w-inbox"}}));
  EXPECT_EQ((*queue)[1].mailbox_id, work_);
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].message_id, "a");
  // The woken row is kept: woke holds the time of the pass, while due keeps the time that was
  // asked for.
  EXPECT_EQ(r[0].woke, kNow);
  EXPECT_EQ(r[0].due, kNow - 10);
  EXPECT_EQ(r[1].woke, std::nullopt);
  // A second pass leaves the reminder alone.
  EXPECT_EQ(wake(kNow), std::vector<std::string>{});
  EXPECT_EQ(rows().size(), 2u);
}

// The queue takes the MarkRead but refuses the Move: nothing of the wake
// stays, and the next pass tries again.
TEST_F(SnoozeTest, WakeThatCantBeQueuedLeavesItSnoozed) {
  snoozed("a", kNow - 10);
  // Only an operation whose JSON starts with Move is refused, so the failure comes halfway, after
  // the MarkRead insert has gone through.
  exec(
      "CREATE TEMP TRIGGER refuse_move BEFORE INSERT ON pending_ops WHEN NEW.op LIKE '{\"Move\"%' "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  EXPECT_FALSE(wake_snoozed(db(), kNow).ok());
  EXPECT_EQ(folder_of("a"), "w-snoozed");
  EXPECT_EQ(count("SELECT is_read FROM messages WHERE id='a'"), 1);
  EXPECT_EQ(count_pending_ops(db()), 0);
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].woke, std::nullopt);
  exec("DROP TRIGGER refuse_move");
  EXPECT_EQ(wake(), (std::vector<std::string>{"a"}));
}

TEST_F(SnoozeTest, MessageWithNewIdIsFoundBySnapshot) {
  snoozed("old-id", kNow);
  // The row keeps the subject, sender and received time beside the id, so the message can still be
  // found, and the row then takes over the new id.
  exec("UPDATE messages SET id='new-id' WHERE id='old-id'");
  EXPECT_EQ(wake(), (std::vector<std::string>{"new-id"}));
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].message_id, "new-id");
  EXPECT_EQ(folder_of("new-id"), "w-inbox");
}

TEST_F(SnoozeTest, MissingMessageWaitsThreeDays) {
  // 259200 is 3 * 86400 seconds. At exactly three days past due the row still waits for its
  // message; one second later it is dropped.
  snoozed("gone", kNow - 259200);
  exec("DELETE FROM messages WHERE id='gone'");
  EXPECT_EQ(wake(), std::vector<std::string>{});
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(wake(kNow + 1), std::vector<std::string>{});
  EXPECT_EQ(rows().size(), 0u);
}

TEST_F(SnoozeTest, MovedOutByHandIsForgotten) {
  snoozed("a", kNow);
  // The message is no longer in the Snoozed folder, so the pass drops the row without moving the
  // message or queueing anything.
  exec("UPDATE messages SET folder_id='w-projects' WHERE id='a'");
  EXPECT_EQ(wake(), std::vector<std::string>{});
  EXPECT_EQ(rows().size(), 0u);
  EXPECT_EQ(folder_of("a"), "w-projects");
  EXPECT_EQ(count_pending_ops(db()), 0);
}

TEST_F(SnoozeTest, OriginGoneFallsBackToInboxThenStays) {
  snoozed("a", kNow);
  exec("UPDATE snoozed SET origin_folder='vanished'");
  EXPECT_EQ(wake(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(folder_of("a"), "w-inbox");

  snoozed("b", kNow);
  // Limited to b, because the row of a is still there as a reminder.
  exec("UPDATE snoozed SET origin_folder='vanished' WHERE message_id='b'");
  // The fallback finds the inbox by its well_known mark, not by its id. Without the mark there is
  // nowhere to go, so b stays snoozed and unmarked, and the pass still succeeds.
  exec("UPDATE folders SET well_known=NULL WHERE id='w-inbox'");
  EXPECT_EQ(wake(), std::vector<std::string>{});
  EXPECT_EQ(folder_of("b"), "w-snoozed");
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& row : r)
    EXPECT_EQ(row.woke.has_value(), row.message_id == "a") << row.message_id;
}

// A locked or failing lookup of the Snoozed folder fails the pass: the row
// and the message stay where they are for the next pass.
TEST_F(SnoozeTest, FailedFolderLookupFailsThePass) {
  snoozed("a", kNow);
  // With the table gone the lookup is an error, which must not be taken for a mailbox that has no
  // Snoozed folder.
  exec("ALTER TABLE folders RENAME TO folders_gone");
  auto r = wake_snoozed(db(), kNow);
  EXPECT_FALSE(r.ok());
  exec("ALTER TABLE folders_gone RENAME TO folders");
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(folder_of("a"), "w-snoozed");
}

TEST_F(SnoozeTest, RemindersAreCleanedUp) {
  // Writes the row directly with woke already set, so that a reminder can have any age without a
  // wake being run for it.
  auto woken_at = [&](const std::string& id, int64_t woke, bool read) {
    Message m = message(id, work_, "w-inbox", kNow - 1000);
    m.is_read = read;
    upsert({m});
    ASSERT_TRUE(put_snoozed_row(
                    db(), {id, work_, "w-inbox", woke, woke, m.subject, m.from_addr, m.received}, 0)
                    .ok());
  };
  // A reminder lasts up to 7 days while the message is unread and up to 12 hours once it is read.
  // "week" and "read-old" are one second over and go; "read-new" is exactly at 12 hours and stays.
  // "moved" and "uncached" go despite their age of 100 seconds, because the message has left the
  // folder or the cache.
  woken_at("fresh", kNow - 100, false);
  woken_at("week", kNow - 7 * 86400 - 1, false);
  woken_at("read-old", kNow - 12 * 3600 - 1, true);
  woken_at("read-new", kNow - 12 * 3600, true);
  woken_at("moved", kNow - 100, false);
  exec("UPDATE messages SET folder_id='w-archive' WHERE id='moved'");
  woken_at("uncached", kNow - 100, false);
  exec("DELETE FROM messages WHERE id='uncached'");
  EXPECT_EQ(wake(), std::vector<std::string>{});  // no due row: clean-up still runs
  std::vector<std::string> left;
  for (const auto& r : rows()) left.push_back(r.message_id);
  // Sorted because only the set of remaining reminders matters here, not the order in which they
  // are listed.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"fresh", "read-new"}));
}

TEST_F(SnoozeTest, UnsnoozeAndUnreadableRows) {
  snoozed("a", kNow);
  snoozed("b", kNow);
  // An id without a row is no error, and the other ids are still removed.
  ASSERT_TRUE(unsnooze(db(), {"a", "nope"}).ok());
  EXPECT_EQ(rows().size(), 1u);
  // One due value that isn't a number fails the whole listing instead of being skipped.
  exec("UPDATE snoozed SET due='soon'");
  EXPECT_FALSE(list_snoozed(db()).ok());
}

}  // namespace
}  // namespace store
