/*
 * Checks which elements of a JSON recipient list yield an address, from well-formed ones to wrong
 * types and a value that isn't a list.
 */
#include "graph/recipients.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RuleRecipientAddresses, TakesTheAddressStringsInOrder) {
  // An empty address is still text, so the third case keeps "" while the four elements before it
  // are dropped.
  const struct {
    const char* json;
    std::vector<std::string> addresses;
  } cases[] = {
      {R"([{"emailAddress":{"name":"Ann","address":"ann@example.com"}},
           {"emailAddress":{"address":"bob@example.com"}}])",
       {"ann@example.com", "bob@example.com"}},
      // elements without a text address are skipped, the rest kept
      {R"([{"emailAddress":{"address":7}},{"emailAddress":"x@example.com"},{"address":"y@example.com"},
           "z@example.com",{"emailAddress":{"address":""}}])",
       {""}},
      {"[]", {}},
      {R"({"emailAddress":{"address":"ann@example.com"}})", {}},  // not an array
  };
  for (const auto& c : cases) {
    auto value = util::json::parse(c.json);
    ASSERT_TRUE(value.ok()) << c.json;
    EXPECT_EQ(graph::rule_recipient_addresses(*value), c.addresses) << c.json;
  }
}

}  // namespace
