/*
 * Checks how mailbox rows are added, read, ordered and updated, and what happens to a mailbox's
 * cached data when it is cleared, removed, pruned or measured. MailboxesTest starts each test
 * without mailboxes of its own, while MailboxDataTest adds two and fills them, so that work on one
 * can be seen to spare the other. Most checks go through get_mailbox; raw SQL is used to count
 * rows and to create states the store functions wouldn't write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

class MailboxesTest : public StoreTest {};

std::vector<std::string> addresses(const std::vector<Mailbox>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.address);
  return out;
}

TEST_F(MailboxesTest, AddGivesPositionsInOrderAndReadsBack) {
  int64_t a = add_mailbox("a@example.com", MailboxKind::Imap, 6);
  int64_t b = add_mailbox("b@example.com", MailboxKind::Shared);
  auto ma = get_mailbox(db(), a);
  ASSERT_TRUE(ma.ok() && ma->has_value());
  EXPECT_EQ((*ma)->sort_order, 1);
  EXPECT_EQ((*ma)->kind, MailboxKind::Imap);
  EXPECT_EQ((*ma)->cache_months, 6);
  EXPECT_TRUE((*ma)->enabled);
  EXPECT_TRUE((*ma)->in_unified);
  EXPECT_EQ((*ma)->last_sync, std::nullopt);
  // The first star opens the result and the second the optional, so this form is only for ids
  // known to exist.
  EXPECT_EQ((**get_mailbox(db(), b)).sort_order, 2);
  // An unknown id is a successful read with no value, not an error.
  auto none = get_mailbox(db(), 999);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
}

// Addresses match without regard to case. The second add updates the display name and enables the
// row again, but the kind, cache_months and the address as first typed stay; the Imap and 24
// passed in are ignored.
TEST_F(MailboxesTest, AddingTheSameAddressInOtherCaseReenablesTheExistingRow) {
  int64_t id = add_mailbox("Ann@Example.com", MailboxKind::Shared, 3);
  Mailbox m = **get_mailbox(db(), id);
  m.enabled = false;
  ASSERT_TRUE(update_mailbox_settings(db(), m).ok());
  // The store:: prefix picks the function that takes the database and a display name, not the
  // fixture's shorter add_mailbox.
  auto again = store::add_mailbox(db(), "ann@example.COM", "New name", MailboxKind::Imap, 24);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, id);
  Mailbox back = **get_mailbox(db(), id);
  EXPECT_EQ(back.display_name, "New name");
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.kind, MailboxKind::Shared);
  EXPECT_EQ(back.cache_months, 3);
  EXPECT_EQ(back.address, "Ann@Example.com");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes"), 1);
}

// Text that isn't an exact lower-case kind, including "Shared" and the empty string, reads as
// Primary. The second loop checks that the text written for a kind reads back as that kind.
TEST_F(MailboxesTest, KindTextIsComparedExactly) {
  struct Case {
    const char* text;
    MailboxKind kind;
  } cases[] = {{"shared", MailboxKind::Shared},  {"delegate", MailboxKind::Delegate},
               {"imap", MailboxKind::Imap},      {"primary", MailboxKind::Primary},
               {"Shared", MailboxKind::Primary}, {"", MailboxKind::Primary}};
  for (const auto& c : cases) EXPECT_EQ(mailbox_kind_from_text(c.text), c.kind) << c.text;
  for (auto k :
       {MailboxKind::Primary, MailboxKind::Shared, MailboxKind::Delegate, MailboxKind::Imap})
    EXPECT_EQ(mailbox_kind_from_text(mailbox_kind_text(k)), k);
}

TEST_F(MailboxesTest, ListOrderPrimaryFirstThenPositionThenNameByBytes) {
  // Raw SQL is needed because add_mailbox takes a MailboxKind and so can't store the text
  // 'Shared'. "p" comes first despite position 9, then positions 0 and 1. The tie at 5 is settled
  // by bytes: 'B' (0x42) sorts before 'b' (0x62).
  exec(
      "INSERT INTO mailboxes(address,display_name,kind,sort_order) VALUES"
      "('s1','zed','shared',1),('p','Primary','primary',9),('cap','Shared cap','Shared',0),"
      "('lower','bob','imap',5),('upper','Bob','imap',5)");
  auto list = list_mailboxes(db());
  ASSERT_TRUE(list.ok()) << list.error().full();
  EXPECT_THAT(addresses(*list), ::testing::ElementsAre("p", "cap", "s1", "upper", "lower"));
  EXPECT_EQ((*list)[1].kind, MailboxKind::Primary);  // "Shared" reads as primary, sorts as not
}

TEST_F(MailboxesTest, UnreadableRowFailsTheReadAndTheWholeList) {
  add_mailbox("a@example.com");
  int64_t bad = add_mailbox("b@example.com");
  // One unreadable row fails the whole list, even though the first mailbox is intact.
  exec("UPDATE mailboxes SET enabled='yes' WHERE id=" + std::to_string(bad));
  EXPECT_FALSE(get_mailbox(db(), bad).ok());
  EXPECT_FALSE(list_mailboxes(db()).ok());
  // enabled is made readable again, so the failure can only come from cache_months: 3000000000 is
  // above 2147483647, the largest 32-bit int.
  exec("UPDATE mailboxes SET enabled=1, cache_months=3000000000 WHERE id=" + std::to_string(bad));
  EXPECT_FALSE(get_mailbox(db(), bad).ok());
}

TEST_F(MailboxesTest, UpdateSettingsChangesOnlyTheUsersFields) {
  int64_t id = add_mailbox("a@example.com");
  // Stores an error first, to show that saving settings leaves the sync state alone.
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, false, "boom").ok());
  Mailbox m = **get_mailbox(db(), id);
  m.display_name = "Renamed";
  m.enabled = false;
  m.cache_months = 0;
  m.sort_order = 7;
  m.in_unified = false;
  // The address and kind are changed in the struct only to prove that the update doesn't write
  // them.
  m.address = "other@example.com";
  m.kind = MailboxKind::Imap;
  ASSERT_TRUE(update_mailbox_settings(db(), m).ok());
  Mailbox back = **get_mailbox(db(), id);
  EXPECT_EQ(back.display_name, "Renamed");
  EXPECT_FALSE(back.enabled);
  EXPECT_EQ(back.cache_months, 0);
  EXPECT_EQ(back.sort_order, 7);
  EXPECT_FALSE(back.in_unified);
  EXPECT_EQ(back.address, "a@example.com");
  EXPECT_EQ(back.kind, MailboxKind::Primary);
  EXPECT_EQ(back.last_error, "boom");
  // Updating an id without a row still succeeds, so an ok status doesn't prove that a row changed.
  m.id = 999;
  EXPECT_TRUE(update_mailbox_settings(db(), m).ok());
}

// A success stamps last_sync with the current time and clears the error. A failure keeps the
// earlier last_sync and stores the error it is given, where nullopt clears the old one.
TEST_F(MailboxesTest, SyncStatus) {
  int64_t id = add_mailbox("a@example.com");
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, true, std::nullopt).ok());
  auto synced = (**get_mailbox(db(), id)).last_sync;
  ASSERT_TRUE(synced.has_value());
  // Allows five seconds, as the clock may move between the write and this check.
  EXPECT_NEAR(static_cast<double>(*synced), static_cast<double>(unix_now()), 5);
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, false, "Couldn't connect").ok());
  Mailbox m = **get_mailbox(db(), id);
  EXPECT_EQ(m.last_sync, synced);
  EXPECT_EQ(m.last_error, "Couldn't connect");
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, false, std::nullopt).ok());
  EXPECT_EQ((**get_mailbox(db(), id)).last_error, std::nullopt);
  // Puts an error back, so that the following success has something to clear.
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, false, "again").ok());
  ASSERT_TRUE(set_mailbox_sync_status(db(), id, true, std::nullopt).ok());
  EXPECT_EQ((**get_mailbox(db(), id)).last_error, std::nullopt);
}

class MailboxDataTest : public MailboxesTest {
 protected:
  void SetUp() override {
    MailboxesTest::SetUp();
    mb = add_mailbox("a@example.com");
    other = add_mailbox("b@example.com");
    ASSERT_TRUE(sync_folders(db(), mb, {Folder{"f1", mb, {}, "Inbox", "inbox"}}).ok());
    ASSERT_TRUE(sync_folders(db(), other, {Folder{"g1", other, {}, "Inbox", "inbox"}}).ok());
    upsert({message("m1", mb, "f1", 100), message("m2", mb, "f1", 200),
            message("o1", other, "g1", 100)});
    ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "hello", "hello", {}}).ok());
    seed_mailbox_rows(mb, "m1", "f1");
    // The order matters: a success clears last_error, so the failure has to come second to leave
    // both last_sync and last_error set for the clear test.
    ASSERT_TRUE(set_mailbox_sync_status(db(), mb, true, std::nullopt).ok());
    ASSERT_TRUE(set_mailbox_sync_status(db(), mb, false, "last failure").ok());
  }
  // Counts rows of mb only. The table name is joined into the SQL because a name can't be a bound
  // parameter, so pass literals.
  int64_t rows_of(const char* table) {
    return count(std::string("SELECT COUNT(*) FROM ") + table +
                 " WHERE mailbox_id=" + std::to_string(mb));
  }
  int64_t mb = 0, other = 0;
};

// Clearing empties the tables that can be fetched again but keeps snoozed and pending_ops. It also
// resets last_sync, while the mailbox row and its last error remain.
TEST_F(MailboxDataTest, ClearDropsCachedServerDataAndKeepsLocalState) {
  ASSERT_TRUE(clear_mailbox(db(), mb).ok());
  for (const char* table : {"folders", "messages", "events", "contacts", "tasks"})
    EXPECT_EQ(rows_of(table), 0) << table;
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);  // the other mailbox's
  EXPECT_EQ(rows_of("snoozed"), 1);
  EXPECT_EQ(rows_of("pending_ops"), 1);
  Mailbox m = **get_mailbox(db(), mb);
  EXPECT_EQ(m.last_sync, std::nullopt);
  EXPECT_EQ(m.last_error, "last failure");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE mailbox_id=" + std::to_string(other)), 1);
}

// Pending operations outlive even the mailbox row itself.
TEST_F(MailboxDataTest, RemoveLeavesNothingOfTheMailboxsCache) {
  ASSERT_TRUE(remove_mailbox(db(), mb).ok());
  EXPECT_EQ(*get_mailbox(db(), mb), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  EXPECT_EQ(rows_of("messages"), 0);
  EXPECT_EQ(rows_of("pending_ops"), 1);
}

TEST_F(MailboxDataTest, FailingClearChangesNothing) {
  // SQLite triggers fire per row, so this one stops the clear only because the seeded mailbox has
  // a task. The messages and index entries must then still be there, whatever had been deleted
  // before the abort.
  exec(
      "CREATE TRIGGER no_task_delete BEFORE DELETE ON tasks BEGIN SELECT RAISE(ABORT, 'tasks are "
      "locked'); END");
  auto st = clear_mailbox(db(), mb);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().full(), "tasks are locked");
  EXPECT_EQ(rows_of("messages"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 3);
  // The failed clear must also end its transaction; one left open would get in the way of the next
  // call on this connection.
  EXPECT_FALSE(db().db().in_transaction());
  EXPECT_FALSE(remove_mailbox(db(), mb).ok());
  EXPECT_TRUE(get_mailbox(db(), mb)->has_value());
}

TEST_F(MailboxDataTest, PruneKeepsRecentAndFlaggedMail) {
  int64_t now = unix_now();
  // A cache month is 2592000 seconds, or 30 days. "old" lies 100 seconds beyond that bound and
  // "recent" 100 seconds inside it, which leaves room for the clock to move during the test.
  auto old = message("old", mb, "f1", now - 2592000 - 100);
  auto old_flagged = message("old-flagged", mb, "f1", now - 5 * 2592000);
  old_flagged.flag = model::FlagStatus::Flagged;
  // Five months old like old-flagged, but a completed flag doesn't protect a message from pruning.
  auto old_complete = message("old-complete", mb, "f1", now - 5 * 2592000);
  old_complete.flag = model::FlagStatus::Complete;
  auto recent = message("recent", mb, "f1", now - 2592000 + 100);
  upsert({old, old_flagged, old_complete, recent});
  // The fixture's messages date from 100 and 200 seconds after the epoch and would be pruned too,
  // so they are removed to leave just the four cases.
  exec("DELETE FROM messages WHERE id IN ('m1','m2')");
  Mailbox m = **get_mailbox(db(), mb);
  // Zero or a negative number of months means no limit, so nothing is pruned.
  for (int months : {0, -1}) {
    m.cache_months = months;
    ASSERT_TRUE(prune_mailbox(db(), m).ok());
    EXPECT_EQ(rows_of("messages"), 4);
  }
  m.cache_months = 1;
  ASSERT_TRUE(prune_mailbox(db(), m).ok());
  auto ids = message_ids_in_folder(db(), "f1");
  EXPECT_THAT(*ids, ::testing::UnorderedElementsAre("old-flagged", "recent"));
  // Seven index rows before (two of them left by the raw delete): the two
  // pruned headers take theirs along.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'subject'"), 5);
}

TEST_F(MailboxDataTest, CacheSizeEstimate) {
  // A mailbox id that doesn't exist gives zeros, not an error.
  auto empty = mailbox_cache_size(db(), 999);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, (std::pair<int64_t, int64_t>{0, 0}));
  // The pair holds the number of headers and the estimated size: 2 * 225 + 10 = 460 here. The
  // other mailbox's message isn't counted.
  auto size = mailbox_cache_size(db(), mb);
  ASSERT_TRUE(size.ok());
  // Two headers: subject "Subject mN" (10), preview "preview of mN" (13), "[]" (2), +200 each; one
  // body 5+5.
  EXPECT_EQ(*size, (std::pair<int64_t, int64_t>{2, 2 * (10 + 13 + 2 + 200) + 10}));
}

}  // namespace
}  // namespace store::testing
