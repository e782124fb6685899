/*
 * Checks that other_recipients drops pairs whose address matches a given one in any case, and with
 * nothing to drop keeps the list.
 */
#include "mcp/recipients.hpp"

#include <gtest/gtest.h>

namespace {

TEST(OtherRecipients, DropsTheGivenAddressesWhateverTheirCase) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(
      mcp::other_recipients({{"Me", "ME@x"}, {"You", "you@x"}, {"Also me", "me@x"}}, {"me@x"}),
      (Pairs{{"You", "you@x"}}));
  EXPECT_EQ(mcp::other_recipients({{"You", "you@x"}}, {}), (Pairs{{"You", "you@x"}}));
}

}  // namespace
