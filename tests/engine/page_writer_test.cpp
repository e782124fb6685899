#include "engine/page_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;

store::Message message(int n) {
  store::Message m;
  m.id = "m" + std::to_string(n);
  m.mailbox_id = 1;
  m.folder_id = "f";
  m.conversation_id = m.id;
  m.received = 1000 + n;
  return m;
}

engine::Page page_of(int n) { return engine::Page{{message(n)}, {}, {}}; }

class PageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open(dir_.file("cache.db"));
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db_.emplace(std::move(*opened));
    ASSERT_TRUE(store::add_mailbox(*db_, "a@example.test", "A", store::MailboxKind::Imap, 0).ok());
  }
  std::string path() const { return dir_.file("cache.db"); }

  util::TempDir dir_{"page-writer"};
  std::optional<store::Store> db_;
  std::mutex mutex_;
  std::vector<int> seen_;  // page numbers in the order the writer met them
};

// Each page is committed on the writer's own connection before the next is
// stored, so the sync thread's connection sees it after finish().
TEST_F(PageWriterTest, StoresEveryPageInOrderOnItsOwnConnection) {
  const void* sync_connection = db_->db().handle();
  engine::PageWriter writer(path(), [&](const store::Store& db, engine::Page page) {
    EXPECT_NE(static_cast<const void*>(db.db().handle()), sync_connection);
    const int n = int(page.headers.front().received - 1000);
    if (n > 0) {
      EXPECT_TRUE(*store::get_message(db, "m" + std::to_string(n - 1)));
    }
    std::lock_guard lock(mutex_);
    seen_.push_back(n);
    return store::upsert_messages(db, page.headers);
  });
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(writer.hand_over(page_of(n)).ok());
  ASSERT_TRUE(writer.finish().ok());
  EXPECT_THAT(seen_, ElementsAre(0, 1, 2, 3, 4, 5));
  for (int n = 0; n < 6; ++n) EXPECT_TRUE(*store::get_message(*db_, "m" + std::to_string(n)));
}

// A page that fails stops the sync: a later hand-over answers that failure,
// no later page is stored, and finish() answers it too.
TEST_F(PageWriterTest, AFailedPageStopsTheRest) {
  engine::PageWriter writer(path(), [&](const store::Store& db, engine::Page page) {
    const int n = int(page.headers.front().received - 1000);
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(n);
    }
    if (n == 1) return util::Status(util::Error("The disk is full"));
    return store::upsert_messages(db, page.headers);
  });
  util::Status handed;
  for (int n = 0; n < 50 && handed.ok(); ++n) handed = writer.hand_over(page_of(n));
  ASSERT_FALSE(handed.ok()) << "the failure reaches the fetching side";
  EXPECT_EQ(handed.error().full(), "The disk is full");
  auto finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().full(), "The disk is full");
  EXPECT_THAT(seen_, ElementsAre(0, 1));
  EXPECT_TRUE(*store::get_message(*db_, "m0"));
  EXPECT_FALSE(*store::get_message(*db_, "m2"));
}

// The connection is opened at the first page: a sync with nothing to store
// opens nothing, and one whose cache can't be opened fails.
TEST_F(PageWriterTest, OpensTheCacheOnlyForAPage) {
  const std::string nowhere = dir_.file("no/such/folder/cache.db");
  auto ignored = [](const store::Store&, engine::Page) { return util::Status(); };
  {
    engine::PageWriter writer(nowhere, ignored);
    EXPECT_TRUE(writer.finish().ok());
  }
  engine::PageWriter writer(nowhere, ignored);
  (void)writer.hand_over(page_of(0));
  EXPECT_FALSE(writer.finish().ok());
}

}  // namespace
