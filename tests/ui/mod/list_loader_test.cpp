// The loader reads lists on its own thread and hands back the newest one
// asked for.
#include "ui/mod/list_loader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "store/store_fixture.hpp"

namespace ui::mod {
namespace {

class ListLoaderTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const int64_t mb = add_mailbox("me@example.com");
    std::vector<store::Message> ms;
    for (int i = 0; i < 300; ++i)
      ms.push_back(message("m" + std::to_string(i), mb, i % 2 ? "a" : "b", 1000 + i));
    upsert(ms);
  }
  // What the loader hands back until it has load `last`, within a minute.
  static std::vector<ListLoader::Loaded> until(ListLoader& loader, uint64_t last) {
    std::vector<ListLoader::Loaded> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end && (got.empty() || got.back().load != last)) {
      if (auto l = loader.take()) got.push_back(std::move(*l));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }
  static model::ListSource folder(std::string id) {
    return model::ListSource{model::ListSource::Folder{std::move(id)}};
  }
};

TEST_F(ListLoaderTest, ReadsTheListAskedForAndWakes) {
  std::atomic<int> wakes{0};
  auto loader = ListLoader::start(path(), [&] { ++wakes; });
  ASSERT_TRUE(loader.ok()) << loader.error().full();
  (*loader)->request({7, folder("a"), false, 100});
  const auto got = until(**loader, 7);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].messages.size(), 100u);
  EXPECT_EQ(got[0].messages.front().id, "m299");  // newest first
  EXPECT_GE(wakes.load(), 1);
}

// Requests in quick succession: the last one's list comes last, and none
// older than the ones asked for.
TEST_F(ListLoaderTest, TheNewestRequestWins) {
  auto loader = ListLoader::start(path(), {});
  ASSERT_TRUE(loader.ok());
  for (uint64_t load = 1; load <= 20; ++load)
    (*loader)->request({load, folder(load % 2 ? "a" : "b"), false, 1000});
  const auto got = until(**loader, 20);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().load, 20u);
  EXPECT_EQ(got.back().messages.size(), 150u);
  EXPECT_EQ(got.back().messages.front().id, "m298");
  EXPECT_FALSE((*loader)->take().has_value());
}

TEST(ListLoader, AnUnreadableCacheIsAnError) {
  EXPECT_FALSE(ListLoader::start("/nonexistent/folder/cache.db", {}).ok());
}

}  // namespace
}  // namespace ui::mod
