/*
 * Checks that parallel_for runs each index exactly once, even when one call throws.
 */
#include "util/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelFor, RunsEachIndexOnceWhateverTheThreadCount) {
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    // The sizes cover no work, fewer items than threads, and 257, which neither 3 nor 16 divides
    // evenly.
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(257)}) {
      std::vector<std::atomic<int>> runs(count);
      util::parallel_for(count, threads, [&](size_t i) { ++runs[i]; });
      for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(runs[i].load(), 1) << i << " of " << count << " on " << threads;
    }
  }
}

TEST(ParallelFor, AFailureIsThrownAfterTheRestHaveRun) {
  std::vector<std::atomic<int>> runs(50);
  EXPECT_THROW(util::parallel_for(runs.size(), 4,
                                  [&](size_t i) {
                                    // Counted before the throw, so index 7 shows one run like the
                                    // others.
                                    ++runs[i];
                                    if (i == 7) throw std::runtime_error("bad input");
                                  }),
               std::runtime_error);
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
