/*
 * Holds json_text to the output of nlohmann's own dump, byte for byte and at several indents.
 * nlohmann_text gives the reference, and expect_same compares the two for one value. The first
 * test feeds it chosen strings and values, the second compares random strings directly. The
 * expected text is computed at run time, so none is written down here.
 */
#include "mcp/json_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mcp::testing {
namespace {

using Json = nlohmann::json;

// The replace handler writes U+FFFD for bytes that aren't UTF-8, where dump would throw by
// default. The false keeps characters beyond ASCII unescaped.
std::string nlohmann_text(const Json& v, int indent) {
  return v.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void expect_same(const Json& v) {
  // -1 writes everything on one line; 0 breaks lines without indenting them.
  for (int indent : {-1, 0, 2, 4})
    EXPECT_EQ(json_text(v, indent), nlohmann_text(v, indent)) << "indent " << indent;
}

TEST(JsonText, WritesAsNlohmannDoes) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::vector<std::string> strings = {
      "",
      "plain",
      controls,
      "quote \" backslash \\ slash / del \x7f",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      // Not UTF-8: a lone continuation byte, an overlong form, a surrogate,
      // past U+10FFFF, a cut sequence, a lead byte at the end.
      "a\x80z",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "\xe2\x82 and more",
      "end \xe2",
  };
  for (const auto& s : strings) {
    SCOPED_TRACE(s);
    expect_same(Json(s));
    // The string also serves as a key, since keys need the same escapes as values.
    expect_same(Json{{s, s}, {"k", Json::array({s, 1})}});
  }
  const Json values[] = {
      Json(),
      Json(true),
      Json(false),
      Json(0),
      Json(-42),
      Json(std::numeric_limits<int64_t>::min()),
      Json(std::numeric_limits<int64_t>::max()),
      Json(std::numeric_limits<uint64_t>::max()),
      Json(0.1),
      Json(-0.0),
      Json(1e300),
      Json::object(),
      Json::array(),
      Json{{"a", Json::object()}, {"b", Json::array()}, {"c", Json::array({Json::array()})}},
      Json{{"count", 25},
           {"messages", Json::array({Json{{"id", "m1"}, {"to", Json::array({"x@y"})}},
                                     Json{{"id", "m2"}, {"flag", nullptr}}})}},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(nlohmann_text(v, -1));
    expect_same(v);
  }
}

// Random strings, mostly of the bytes that matter (controls, quotes,
// UTF-8 leads and continuations): the same text as nlohmann's, valid or not.
TEST(JsonText, RandomBytesWriteAsNlohmannDoes) {
  // The fixed seed repeats the same strings in every run, so a failing round can be found again.
  std::mt19937 rng(20261229);
  const unsigned char interesting[] = {0x00, 0x09, 0x0a, 0x1f, '"',  '\\', 'a',  0x7f,
                                       0x80, 0xbf, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0,
                                       0xf4, 0xf5, 0xff, 0xa0, 0x9f, 0x8f, 0x90, ' '};
  std::uniform_int_distribution<size_t> length(0, 12), pick(0, sizeof interesting - 1);
  // A coin of 0, one in four, draws from all 256 byte values; the others pick from the table.
  std::uniform_int_distribution<int> any(0, 255), coin(0, 3);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    for (size_t n = length(rng); n > 0; --n)
      s += static_cast<char>(coin(rng) == 0 ? any(rng) : interesting[pick(rng)]);
    const Json v = Json{{"text", s}, {s, Json::array({s})}};
    ASSERT_EQ(json_text(v, -1), nlohmann_text(v, -1)) << round;
    ASSERT_EQ(json_text(v, 2), nlohmann_text(v, 2)) << round;
  }
}

}  // namespace
}  // namespace mcp::testing
