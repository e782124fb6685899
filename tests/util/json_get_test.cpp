// The lenient readers: a wrong type or a missing member is nothing.
#include "util/json_get.hpp"

#include <gtest/gtest.h>

namespace {

using namespace util::json;

TEST(JsonGet, WrongTypesReadAsNothing) {
  auto v = parse(R"({"s":"t","i":7,"f":2.5,"big":18446744073709551615,"a":[1],"o":{}})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json_str(*v, "s"), "t");
  EXPECT_EQ(json_int(*v, "i"), 7);
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer; it must read as
  // nothing, not wrap to -1, and 2.5 must not be cut to 2.
  for (const char* name : {"s", "f", "big", "a", "missing"})
    EXPECT_FALSE(json_int(*v, name)) << name;
  EXPECT_FALSE(json_str(*v, "i"));
  ASSERT_NE(json_array(*v, "a"), nullptr);
  EXPECT_EQ(json_array(*v, "o"), nullptr);
  auto array = parse("[1]");
  ASSERT_TRUE(array.ok());
  // Arrays have no members, even when the name spells a valid index.
  EXPECT_EQ(json_member(*array, "0"), nullptr);
}

}  // namespace
