/*
 * Checks the JSON groundwork shared by the settings records: the nesting limit, maps with integer
 * keys and 32-bit floats. Texts are parsed into a JSON value first and then converted to the
 * wanted type, so a failure can come from either step. Error texts are matched in part, with the
 * position checked separately for map keys.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <map>

#include "helpers.hpp"
#include "settings/codec.hpp"
#include "settings/rules.hpp"

using namespace settings_test;
using ::testing::HasSubstr;

namespace {

// nested(2) gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SettingsCodec, NestingLimitIs127Levels) {
  // The outer array is the tag list; the rest sit in an unknown member, which
  // is skipped but still counts towards the depth.
  auto list = [](int depth) {
    // The list and the object around x are two levels, so x gets the rest: for 127 it holds 125
    // nested arrays.
    return "[{\"name\":\"a\",\"color\":1,\"x\":" + nested(depth - 2) + "}]";
  };
  EXPECT_TRUE(settings::read_record<std::vector<settings::Tag>>(list(127)).ok());
  EXPECT_THAT(read_error<std::vector<settings::Tag>>(list(128)),
              HasSubstr("recursion limit exceeded"));
}

TEST(SettingsCodec, IntegerMapKeys) {
  using M = std::map<int64_t, std::string>;
  auto read = [](std::string_view text) {
    auto v = util::json::parse(text);
    EXPECT_TRUE(v.ok());
    return settings::read_int_map<int64_t, std::string>(*v);
  };
  // The key 12 occurs twice and the later value, "c", wins. The last key is the largest signed
  // 64-bit number, which still fits.
  auto good = read(R"({"12":"a","-3":"b","12":"c","9223372036854775807":"d"})");
  ASSERT_TRUE(good.ok()) << good.error().full();
  EXPECT_EQ(*good, (M{{12, "c"}, {-3, "b"}, {INT64_MAX, "d"}}));

  // A key must be exactly one JSON number of the integer type. A wrong first character, leftover
  // text, a fraction or exponent, a value one past the largest, and broken number syntax such as a
  // leading zero each have their own error.
  struct Case {
    const char* key;
    const char* error;
  } cases[] = {
      {"abc", "invalid value: expected key to be a number in quotes"},
      {" 12", "invalid value: expected key to be a number in quotes"},
      {"+12", "invalid value: expected key to be a number in quotes"},
      {"", "invalid value: expected key to be a number in quotes"},
      {"12a", "expected `\"`"},
      {"1.5", "invalid type: floating point `1.5`, expected i64"},
      {"1e3", "invalid type: floating point `1e3`, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-", "invalid number"},
      {"012", "invalid number"},
  };
  for (const auto& c : cases) {
    auto r = read(std::string("{\"") + c.key + "\":\"x\"}");
    ASSERT_FALSE(r.ok()) << c.key;
    EXPECT_THAT(r.error().full(), HasSubstr(c.error)) << c.key;
    EXPECT_THAT(r.error().full(), HasSubstr(" at line 1 column ")) << c.key;
  }

  // -1 is a sound number here and fails only because the key type is unsigned.
  auto neg = util::json::parse(R"({"-1":"x"})");
  auto unsigned_map = settings::read_int_map<uint32_t, std::string>(*neg);
  ASSERT_FALSE(unsigned_map.ok());
  EXPECT_THAT(unsigned_map.error().full(), HasSubstr("expected u32"));
}

// Writes just enough digits to get the same float back, so a third is 0.33333334, and whole values
// keep their ".0". The comparison after reading is exact on purpose.
TEST(SettingsCodec, Float32IsWrittenShortestAndReadsBack) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{64.0f, "64.0"}, {36.0f, "36.0"},          {0.5f, "0.5"},
               {0.1f, "0.1"},   {1.0f / 3, "0.33333334"}, {-2.25f, "-2.25"}};
  for (const auto& c : cases) {
    EXPECT_EQ(settings::float32_text(c.value), c.text);
    auto v = util::json::parse(c.text);
    ASSERT_TRUE(v.ok());
    auto back = settings::read_float32(*v);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, c.value) << c.text;
  }
  // No JSON number stands for these; an even weight keeps the layout readable.
  EXPECT_EQ(settings::float32_text(NAN), "1.0");
  EXPECT_EQ(settings::float32_text(INFINITY), "1.0");
  // The largest finite float: its text must not round up to infinity when read back.
  auto big = settings::float32_text(3.4028235e38f);
  auto v = util::json::parse(big);
  ASSERT_TRUE(v.ok()) << big;
  EXPECT_EQ(*settings::read_float32(*v), 3.4028235e38f);
}

}  // namespace
