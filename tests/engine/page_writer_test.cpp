#include "engine/page_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "engine/sync.hpp"
#include "store/bodies.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Le;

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

// A new cache at `path` with the mailbox the pages' messages belong to.
std::optional<store::Store> cache_with_a_mailbox(const std::string& path) {
  auto opened = store::open(path);
  if (!opened.ok() ||
      !store::add_mailbox(*opened, "a@example.test", "A", store::MailboxKind::Imap, 0).ok())
    return std::nullopt;
  return std::move(*opened);
}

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
  engine::PageWriter writer(
      path(), [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
        EXPECT_NE(static_cast<const void*>(db.db().handle()), sync_connection);
        const int n = int(page.headers.front().received - 1000);
        if (n > 0) {
          EXPECT_TRUE(*store::get_message(db, "m" + std::to_string(n - 1)));
        }
        std::lock_guard lock(mutex_);
        seen_.push_back(n);
        TV_TRY(store::upsert_messages(db, page.headers));
        return engine::AfterCommit{};
      });
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(writer.hand_over(page_of(n)).ok());
  ASSERT_TRUE(writer.finish().ok());
  EXPECT_THAT(seen_, ElementsAre(0, 1, 2, 3, 4, 5));
  for (int n = 0; n < 6; ++n) EXPECT_TRUE(*store::get_message(*db_, "m" + std::to_string(n)));
}

// A page that fails stops the sync: a later hand-over answers that failure,
// no later page is stored, and finish() answers it too.
TEST_F(PageWriterTest, AFailedPageStopsTheRest) {
  engine::PageWriter writer(
      path(), [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
        const int n = int(page.headers.front().received - 1000);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(n);
        }
        if (n == 1) return util::Error("The disk is full");
        TV_TRY(store::upsert_messages(db, page.headers));
        return engine::AfterCommit{};
      });
  util::Status handed;
  for (int n = 0; n < 50 && handed.ok(); ++n) handed = writer.hand_over(page_of(n));
  ASSERT_FALSE(handed.ok()) << "the failure reaches the fetching side";
  EXPECT_EQ(handed.error().full(), "The disk is full");
  auto finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().full(), "The disk is full");
  // Page 0 may be stored twice: again on its own when it shared page 1's
  // transaction.
  EXPECT_THAT(seen_, Each(Le(1)));
  EXPECT_THAT(seen_, Contains(1));
  EXPECT_TRUE(*store::get_message(*db_, "m0"));
  EXPECT_FALSE(*store::get_message(*db_, "m2"));
}

// One writer serves a whole pass: a page handed over with its own function
// is stored by it, in the order handed over among the others, and a
// folder's token handed over after its pages sees them in its transaction.
// flush() waits for what was handed over, and the writer goes on after it.
TEST_F(PageWriterTest, PagesWithTheirOwnFunctionsKeepTheOrderAndATokenSeesItsPages) {
  std::vector<std::string> order;  // written on the writer thread only
  auto record = [&order](std::string name) {
    return [&order, name](const store::Store& db,
                          engine::Page& page) -> util::Result<engine::AfterCommit> {
      order.push_back(name + std::to_string(page.headers.front().received - 1000));
      TV_TRY(store::upsert_messages(db, page.headers));
      return engine::AfterCommit{};
    };
  };
  auto folder_a = std::make_shared<const engine::StorePageFn>(record("a"));
  auto token_a = std::make_shared<const engine::StorePageFn>(
      [&order](const store::Store& db, engine::Page&) -> util::Result<engine::AfterCommit> {
        order.push_back("token a");
        for (const char* id : {"m0", "m1"}) EXPECT_TRUE(*store::get_message(db, id)) << id;
        return engine::AfterCommit{};
      });
  engine::PageWriter writer(path(), record("own"));
  ASSERT_TRUE(writer.hand_over(page_of(0), folder_a).ok());
  ASSERT_TRUE(writer.hand_over(page_of(1), folder_a).ok());
  ASSERT_TRUE(writer.hand_over(engine::Page{}, token_a).ok());
  ASSERT_TRUE(writer.hand_over(page_of(2)).ok());
  ASSERT_TRUE(writer.flush().ok());
  for (const char* id : {"m0", "m1", "m2"}) EXPECT_TRUE(*store::get_message(*db_, id)) << id;
  ASSERT_TRUE(
      writer.hand_over(page_of(3), std::make_shared<const engine::StorePageFn>(record("b"))).ok());
  ASSERT_TRUE(writer.finish().ok());
  EXPECT_THAT(order, ElementsAre("a0", "a1", "token a", "own2", "b3"));
}

// A token handed over after a page that fails is never stored.
TEST_F(PageWriterTest, ATokenAfterAFailedPageIsDropped) {
  std::atomic<bool> token_stored{false};
  engine::PageWriter writer(
      path(), [&](const store::Store&, engine::Page&) -> util::Result<engine::AfterCommit> {
        return util::Error("The disk is full");
      });
  (void)writer.hand_over(page_of(0));
  (void)writer.hand_over(
      engine::Page{},
      std::make_shared<const engine::StorePageFn>([&](const store::Store&, engine::Page&) {
        token_stored = true;
        return util::Result<engine::AfterCommit>(engine::AfterCommit{});
      }));
  auto finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().full(), "The disk is full");
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(token_stored);
}

// The connection is opened at the first page: a sync with nothing to store
// opens nothing, and one whose cache can't be opened fails.
TEST_F(PageWriterTest, OpensTheCacheOnlyForAPage) {
  const std::string nowhere = dir_.file("no/such/folder/cache.db");
  auto ignored = [](const store::Store&, engine::Page) {
    return util::Result<engine::AfterCommit>(engine::AfterCommit{});
  };
  {
    engine::PageWriter writer(nowhere, ignored);
    EXPECT_TRUE(writer.finish().ok());
  }
  engine::PageWriter writer(nowhere, ignored);
  (void)writer.hand_over(page_of(0));
  EXPECT_FALSE(writer.finish().ok());
}

// The pages waiting together share a transaction, and a page's
// announcement runs only once the cache holds it, seen from another
// connection. When one of them fails, the ones before it stay stored (tried
// again without it), its announcement and those after it never run.
TEST_F(PageWriterTest, WaitingPagesShareACommitAndAnnounceOnlyWhatIsStored) {
  struct Case {
    const char* name;
    int failing;  // page that fails, -1: none
  };
  // The first page holds the writer until all are handed over, so the other
  // four wait together.
  const Case cases[] = {
      {"all stored", -1}, {"first fails", 0}, {"third fails", 2}, {"last fails", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::TempDir dir("page-writer-runs");
    const std::string cache = dir.file("cache.db");
    std::optional<store::Store> opened = cache_with_a_mailbox(cache);
    ASSERT_TRUE(opened);
    store::Store& reader = *opened;
    std::vector<int> announced;
    std::vector<bool> visible_at_announce;
    {
      std::mutex gate;
      std::unique_lock hold(gate);
      engine::PageWriter writer(
          cache,
          [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
            { std::lock_guard wait(gate); }
            const int n = int(page.headers.front().received - 1000);
            TV_TRY(store::upsert_messages(db, page.headers));
            if (n == c.failing) return util::Error("The disk is full");
            return engine::AfterCommit([&, n] {
              announced.push_back(n);
              auto seen = store::get_message(reader, "m" + std::to_string(n));
              visible_at_announce.push_back(seen.ok() && seen->has_value());
            });
          },
          6);
      for (int n = 0; n < 5; ++n) EXPECT_TRUE(writer.hand_over(page_of(n)).ok());
      hold.unlock();
      EXPECT_EQ(writer.finish().ok(), c.failing < 0);
    }
    const int kept = c.failing < 0 ? 5 : c.failing;
    std::vector<int> expected;
    for (int n = 0; n < kept; ++n) expected.push_back(n);
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(visible_at_announce, std::vector<bool>(expected.size(), true));
    for (int n = 0; n < 5; ++n)
      EXPECT_EQ(*store::get_message(reader, "m" + std::to_string(n)) != std::nullopt, n < kept)
          << "page " << n;
  }
}

// More pages may wait than one transaction takes, so the sync goes on
// handing over pages while a full run is being committed: twice a run's
// pages waiting are stored in runs of at most one run's (with time enough
// for a whole run, however busy the machine).
TEST_F(PageWriterTest, ATransactionTakesAtMostARunOfTheWaitingPages) {
  constexpr size_t kRun = engine::PageWriter::kMostPagesTogether;
  std::vector<size_t> runs;
  size_t in_run = 0;
  {
    std::mutex gate;
    std::unique_lock hold(gate);
    engine::PageWriter writer(
        path(),
        [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
          { std::lock_guard wait(gate); }
          TV_TRY(store::upsert_messages(db, page.headers));
          ++in_run;
          return engine::AfterCommit([&] {
            if (in_run == 0) return;
            runs.push_back(in_run);
            in_run = 0;
          });
        },
        2 * kRun, {}, engine::PageWriter::kMostBytesInFlight, std::chrono::minutes(10));
    for (size_t n = 0; n < 2 * kRun; ++n) ASSERT_TRUE(writer.hand_over(page_of(int(n))).ok());
    hold.unlock();
    ASSERT_TRUE(writer.finish().ok());
  }
  EXPECT_THAT(runs, Each(Le(kRun)));
  EXPECT_THAT(runs, Contains(kRun));
  size_t stored = 0;
  for (size_t n : runs) stored += n;
  EXPECT_EQ(stored, 2 * kRun);
}

// A transaction holds the cache's write lock, which the window waits for
// to apply a click: besides their number, the pages one transaction takes
// are bounded by the time storing them takes, commit included. Each page
// here takes 40 ms or more, so none takes more than two of them.
TEST_F(PageWriterTest, ATransactionHoldsTheLockForAboutATenthOfASecondAtMost) {
  std::vector<size_t> runs;
  size_t in_run = 0;
  {
    std::mutex gate;
    std::unique_lock hold(gate);
    engine::PageWriter writer(
        path(),
        [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
          { std::lock_guard wait(gate); }
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
          TV_TRY(store::upsert_messages(db, page.headers));
          ++in_run;
          return engine::AfterCommit([&] {
            if (in_run == 0) return;
            runs.push_back(in_run);
            in_run = 0;
          });
        });
    for (int n = 0; n < 7; ++n) ASSERT_TRUE(writer.hand_over(page_of(n)).ok());
    hold.unlock();
    ASSERT_TRUE(writer.finish().ok());
  }
  EXPECT_THAT(runs, Each(Le(2u)));
  size_t stored = 0;
  for (size_t n : runs) stored += n;
  EXPECT_EQ(stored, 7u);
  for (int n = 0; n < 7; ++n) EXPECT_TRUE(*store::get_message(*db_, "m" + std::to_string(n)));
}

// Pages of bodies are large: besides their number, the bytes of the pages
// waiting are bounded, so a slow writer holds the sync back before the
// pages fill memory. A page larger than the bound on its own still goes,
// once nothing else waits.
TEST_F(PageWriterTest, TheBytesOfThePagesWaitingAreBoundedToo) {
  constexpr size_t kMiB = size_t(1) << 20;
  struct Case {
    const char* name;
    size_t bound;
    size_t most_waiting;
  };
  const Case cases[] = {{"three pages' worth", 3 * kMiB + kMiB / 2, 3},
                        {"less than one page", kMiB / 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::TempDir dir("page-writer-bytes");
    const std::string cache = dir.file("cache.db");
    ASSERT_TRUE(cache_with_a_mailbox(cache));
    std::atomic<size_t> stored{0};
    size_t handed = 0, most_waiting = 0;
    {
      engine::PageWriter writer(
          cache,
          [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            TV_TRY(store::upsert_messages(db, page.headers));
            return engine::AfterCommit([&] { ++stored; });
          },
          48, {}, c.bound);
      for (int n = 0; n < 12; ++n) {
        engine::Page page = page_of(n);
        store::MessageBody body;
        body.message_id = page.headers.front().id;
        body.content = body.text = std::string(kMiB / 2, 'x');
        page.bodies.push_back(std::move(body));
        ASSERT_TRUE(writer.hand_over(std::move(page)).ok());
        ++handed;
        most_waiting = std::max(most_waiting, handed - stored.load());
      }
      ASSERT_TRUE(writer.finish().ok());
    }
    EXPECT_LE(most_waiting, c.most_waiting);
    EXPECT_EQ(stored.load(), 12u);
  }
}

// A page stored again after a later page of its transaction failed is
// stored from the same records the first try read and changed (its header
// took its body's preview): the second try stores the same rows, the body
// and its text in the index included. Page 0 is held in the writer until
// the rest wait, so pages 1 to 4 make one transaction.
TEST_F(PageWriterTest, APageStoredAgainStoresTheSameAsTheFirstTry) {
  auto body_of = [](int n) {
    store::MessageBody b;
    b.message_id = "m" + std::to_string(n);
    b.content = b.text = "quokka" + std::to_string(n) + " figures";
    b.preview = "from the body " + std::to_string(n);
    return b;
  };
  std::vector<int> tries;
  std::promise<void> first_taken;
  std::future<void> taken = first_taken.get_future();
  {
    std::mutex gate;
    std::unique_lock hold(gate);
    engine::PageWriter writer(
        path(),
        [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
          if (tries.empty()) first_taken.set_value();
          { std::lock_guard wait(gate); }
          const int n = int(page.headers.front().received - 1000);
          tries.push_back(n);
          TV_TRY(engine::store_page(db, "f", page.headers, page.removed, page.bodies));
          if (n == 3) return util::Error("The disk is full");
          return engine::AfterCommit{};
        },
        6);
    for (int n = 0; n < 5; ++n) {
      engine::Page page = page_of(n);
      page.bodies.push_back(body_of(n));
      EXPECT_TRUE(writer.hand_over(std::move(page)).ok());
      if (n == 0) taken.wait();
    }
    hold.unlock();
    EXPECT_FALSE(writer.finish().ok());
  }
  ASSERT_THAT(tries, ElementsAre(0, 1, 2, 3, 1, 2)) << "stored together, then again alone";
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const std::string id = "m" + std::to_string(n);
    auto row = store::get_message(*db_, id);
    ASSERT_TRUE(row.ok());
    ASSERT_EQ(row->has_value(), n < 3);
    if (n >= 3) continue;
    EXPECT_EQ((*row)->preview, "from the body " + std::to_string(n));
    auto body = store::get_body(*db_, id);
    ASSERT_TRUE(body.ok() && body->has_value());
    EXPECT_EQ((*body)->text, body_of(n).text);
    auto found = db_->db().prepare("SELECT count(*) FROM msg_fts WHERE msg_fts MATCH ?");
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->bind(1, "quokka" + std::to_string(n)).ok());
    ASSERT_TRUE(*found->step());
    EXPECT_EQ(*found->int64(0), 1);
  }
}

uint64_t log_size(const std::string& cache) {
  struct stat st {};
  return ::stat((cache + "-wal").c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Pages of 5 messages with 8 KB bodies: some 6 MB of log over 80 pages.
engine::Page large_page(int n) {
  engine::Page page;
  for (int i = 0; i < 5; ++i) {
    store::Message m = message(n * 5 + i);
    store::MessageBody b;
    b.message_id = m.id;
    b.content = b.text = std::string(8192, char('a' + i)) + " " + m.id;
    page.headers.push_back(std::move(m));
    page.bodies.push_back(std::move(b));
  }
  return page;
}

// The log is copied into the file alongside the writer, but a log written
// without pause is never copied whole and can't start over: past its limit
// the writer waits for a copy, so the log stays near its limit (not the
// whole sync's size: its file grows to the most it held), and is empty once
// the sync is done. A reader that
// keeps an old view open all along holds the copying back, and the writer
// must still finish (and not empty the log under it).
TEST_F(PageWriterTest, KeepsTheLogBoundedAndEmptiesItAtTheEnd) {
  const engine::LogLimits limits{64 << 10, 256 << 10};
  for (bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "a reader holds an old view" : "no reader");
    util::TempDir dir("page-writer-log");
    const std::string cache = dir.file("cache.db");
    std::optional<store::Store> opened = cache_with_a_mailbox(cache);
    ASSERT_TRUE(opened);
    store::Store& reader = *opened;
    if (reading) {
      ASSERT_TRUE(reader.db().exec("BEGIN").ok());
      ASSERT_FALSE(*store::get_message(reader, "m0"));  // the view starts here
    }
    uint64_t largest = 0;
    {
      engine::PageWriter writer(
          cache,
          [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
            largest = std::max(largest, log_size(cache));
            TV_TRY(engine::store_page(db, "f", page.headers, page.removed, page.bodies));
            return engine::AfterCommit{};
          },
          2, limits);
      for (int n = 0; n < 80; ++n) ASSERT_TRUE(writer.hand_over(large_page(n)).ok());
      ASSERT_TRUE(writer.finish().ok());
    }
    if (reading) {
      EXPECT_FALSE(*store::get_message(reader, "m0")) << "the reader's view is kept";
      ASSERT_TRUE(reader.db().exec("COMMIT").ok());
      EXPECT_GT(log_size(cache), limits.most);
    } else {
      EXPECT_LT(largest, 8 * limits.most);
      EXPECT_EQ(log_size(cache), 0u);
    }
    for (int n : {0, 399}) EXPECT_TRUE(*store::get_message(reader, "m" + std::to_string(n)));
  }
}

// A pass ends without waiting for the writer to empty its log: once
// finish_and_let_go() answers, every page is committed (a failure answered as
// finish() would), the writer may be dropped, and the log is still emptied,
// by the writer alone, soon after.
TEST_F(PageWriterTest, LetGoAfterTheLastPageStillEmptiesTheLog) {
  const engine::LogLimits limits{64 << 10, 256 << 10};
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "page 30 fails" : "every page stored");
    util::TempDir dir("page-writer-let-go");
    const std::string cache = dir.file("cache.db");
    std::optional<store::Store> reader = cache_with_a_mailbox(cache);
    ASSERT_TRUE(reader);
    {
      engine::PageWriter writer(
          cache,
          [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
            if (failing && page.headers.front().id == "m150")
              return util::Error("The disk is full");
            TV_TRY(engine::store_page(db, "f", page.headers, page.removed, page.bodies));
            return engine::AfterCommit{};
          },
          2, limits);
      for (int n = 0; n < 40; ++n)
        if (!writer.hand_over(large_page(n)).ok()) break;
      auto finished = writer.finish_and_let_go();
      ASSERT_EQ(finished.ok(), !failing);
      if (failing) {
        EXPECT_EQ(finished.error().full(), "The disk is full");
      }
    }
    // Committed before the writer was let go: seen at once, not after the log's copy.
    EXPECT_TRUE(*store::get_message(*reader, "m0"));
    EXPECT_EQ(store::get_message(*reader, "m199")->has_value(), !failing);
    if (failing) {
      EXPECT_FALSE(*store::get_message(*reader, "m150"));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log_size(cache) > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(log_size(cache), 0u);
  }
}

}  // namespace
