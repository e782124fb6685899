/*
 * Checks Base64 in both directions: known vectors and a string of all 256 byte values must survive
 * the round trip, while malformed text must give no value.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(util::base64_encode(plain), coded);
    EXPECT_EQ(util::base64_decode(coded).value_or("?"), plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(util::base64_decode(util::base64_encode(all)).value_or(""), all);
}

TEST(Base64, StrictDecoding) {
  // In "Zh==" the h stands for 33, binary 100001; its low four bits belong to no byte and must be
  // zero, so the text is refused.
  for (const char* bad : {"Zg", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "====", "Z===", "Zm9v!A=="})
    EXPECT_FALSE(util::base64_decode(bad).has_value()) << bad;
}

}  // namespace
