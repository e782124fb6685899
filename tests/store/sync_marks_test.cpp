#include "store/sync_marks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::UnorderedElementsAre;

// A sync notes the last mark and skips what is marked after it: a mark must
// never be given again, also once the marks before it are gone.
TEST_F(StoreTest, ReplayMarksOnlyGrowAndGoAfterADay) {
  EXPECT_EQ(*last_replay_mark(db()), 0);
  ASSERT_TRUE(mark_replayed(db(), {}, 1000).ok());
  EXPECT_EQ(*last_replay_mark(db()), 0);

  ASSERT_TRUE(mark_replayed(db(), {"a", "b"}, 1000).ok());
  const int64_t after_ab = *last_replay_mark(db());
  EXPECT_THAT(*replayed_after(db(), 0), UnorderedElementsAre("a", "b"));
  EXPECT_TRUE(replayed_after(db(), after_ab)->empty());

  // A day and more later the old marks go, and the next is still a new one.
  ASSERT_TRUE(mark_replayed(db(), {"c"}, 1000 + 86401).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM replayed_messages"), 1);
  EXPECT_GT(*last_replay_mark(db()), after_ab);
  EXPECT_THAT(*replayed_after(db(), after_ab), UnorderedElementsAre("c"));
  exec("DELETE FROM replayed_messages");
  ASSERT_TRUE(mark_replayed(db(), {"d"}, 1000 + 86401).ok());
  EXPECT_THAT(*replayed_after(db(), after_ab), UnorderedElementsAre("d"));
}

TEST_F(StoreTest, AnInterimStateIsKeptUntilClearedOrItsFolderGoes) {
  const int64_t mb = add_mailbox("a@example.com");
  Folder inbox;
  inbox.id = "f-inbox";
  inbox.name = "Inbox";
  Folder work = inbox;
  work.id = "f-work";
  work.name = "Work";
  ASSERT_TRUE(sync_folders(db(), mb, {inbox, work}).ok());
  EXPECT_FALSE(*interim_state(db(), "f-inbox"));
  ASSERT_TRUE(set_interim_state(db(), "f-inbox", "one").ok());
  ASSERT_TRUE(set_interim_state(db(), "f-inbox", "two").ok());
  ASSERT_TRUE(set_interim_state(db(), "f-work", "work").ok());
  EXPECT_EQ(*interim_state(db(), "f-inbox"), "two");
  ASSERT_TRUE(clear_interim_state(db(), "f-inbox").ok());
  EXPECT_FALSE(*interim_state(db(), "f-inbox"));
  ASSERT_TRUE(sync_folders(db(), mb, {inbox}).ok());
  EXPECT_FALSE(*interim_state(db(), "f-work"));
}

}  // namespace
}  // namespace store::testing
