/*
 * Keeps ids missing from the second list: c stays although "c " is listed.
 */
#include "ui/ribbon/lists.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeepUnlistedIds, ComparesIdsByteForByte) {
  EXPECT_EQ(ui::ribbon::keep_unlisted_ids({{"a", "A"}, {"b", "B"}, {"c", "C"}}, {"b", "B", "c "}),
            (std::vector<std::string>{"a", "c"}));
}

}  // namespace
