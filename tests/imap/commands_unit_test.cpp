#include <gtest/gtest.h>

#include "imap/commands.hpp"

namespace imap {
namespace {

TEST(ImapUidSets, RunsAndChunks) {
  EXPECT_EQ(uid_sets({10, 1, 2, 3, 7, 9, 2}), (std::vector<std::string>{"1:3,7,9:10"}));
  EXPECT_TRUE(uid_sets({}).empty());
  EXPECT_EQ(uid_sets({5, 5, 5}), (std::vector<std::string>{"5"}));
  std::vector<uint32_t> spread;
  for (uint32_t i = 0; i < 400; ++i) spread.push_back(1000000 + 2 * i);
  auto chunks = uid_sets(spread);
  ASSERT_GT(chunks.size(), 1u);
  size_t pieces = 0;
  for (const auto& c : chunks) {
    EXPECT_LE(c.size(), 900u);
    pieces += size_t(std::count(c.begin(), c.end(), ',')) + 1;
  }
  EXPECT_EQ(pieces, 400u);
}

// A set names 100,000 UIDs at most, since each answers with a response held
// until the command ends; a long run is cut where the set is full.
TEST(ImapUidSets, LongRunsAreCut) {
  std::vector<uint32_t> run;
  for (uint32_t uid = 1; uid <= 250'000; ++uid) run.push_back(uid);
  EXPECT_EQ(uid_sets(run),
            (std::vector<std::string>{"1:100000", "100001:200000", "200001:250000"}));
  run.push_back(300'000);
  EXPECT_EQ(uid_sets(run),
            (std::vector<std::string>{"1:100000", "100001:200000", "200001:250000,300000"}));
}

}  // namespace
}  // namespace imap
