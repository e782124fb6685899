// The loader reads lists on its own thread and hands back the newest one
// asked for.
#include "ui/mod/list_loader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "store/store_fixture.hpp"
#include "ui/mod/message_list.hpp"

namespace ui::mod {
namespace {

class ListLoaderTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mb_ = add_mailbox("me@example.com");
    const int64_t mb = mb_;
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
  int64_t mb_ = 0;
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

// A request that names the shown list's fingerprint gets no messages back
// while the list reads the same, and the whole list once it changed.
TEST_F(ListLoaderTest, AListReadAsShownComesBackUnchanged) {
  auto loader = ListLoader::start(path(), {});
  ASSERT_TRUE(loader.ok());
  (*loader)->request({1, folder("a"), false, 1000, std::nullopt});
  auto got = until(**loader, 1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].messages.size(), 150u);
  EXPECT_FALSE(got[0].unchanged);
  const uint64_t shown = got[0].fingerprint;
  EXPECT_EQ(shown, list_fingerprint(got[0].messages));

  // Nothing committed since, then a commit that leaves the list alone.
  for (uint64_t load : {2, 3}) {
    if (load == 3) upsert({message("other", add_mailbox("you@example.com"), "c", 5)});
    (*loader)->request({load, folder("a"), false, 1000, shown});
    got = until(**loader, load);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.back().unchanged) << load;
    EXPECT_TRUE(got.back().messages.empty());
  }

  upsert({message("m999", mb_, "a", 5000)});
  (*loader)->request({4, folder("a"), false, 1000, shown});
  got = until(**loader, 4);
  ASSERT_FALSE(got.empty());
  EXPECT_FALSE(got.back().unchanged);
  ASSERT_EQ(got.back().messages.size(), 151u);
  EXPECT_EQ(got.back().messages.front().id, "m999");
}

TEST(ListLoader, AnUnreadableCacheIsAnError) {
  EXPECT_FALSE(ListLoader::start("/nonexistent/folder/cache.db", {}).ok());
}

}  // namespace
}  // namespace ui::mod
