#include "graph/address.hpp"

#include <gtest/gtest.h>

#include "graph/json_read.hpp"

namespace {

TEST(QueryPairs, DecodesFormPairs) {
  using Map = std::map<std::string, std::string>;
  const struct {
    const char* query;
    Map pairs;
  } cases[] = {
      {"", {}},
      {"code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
      {"&&a=1&&", {{"a", "1"}}},                          // empty pairs skipped
      {"flag&b=", {{"flag", ""}, {"b", ""}}},             // no "=" or nothing after it
      {"a=1&a=2", {{"a", "2"}}},                          // the later pair wins
      {"x=a%3Db=c", {{"x", "a=b=c"}}},                    // split at the first "="
      {"msg=hello+world%21", {{"msg", "hello world!"}}},  // "+" and %XX
      {"e=%2", {{"e", "%2"}}},                            // cut-off escape kept
      {"e=%zz%4", {{"e", "%zz%4"}}},                      // non-hex kept
      {"u=%C3%A9", {{"u", "\xC3\xA9"}}},                  // UTF-8 bytes
      {"bad=%FF", {{"bad", "\xEF\xBF\xBD"}}},             // not UTF-8: U+FFFD
      {"error_description=AADSTS50020%3A+No", {{"error_description", "AADSTS50020: No"}}},
  };
  for (const auto& c : cases) {
    Map got;
    graph::parse_query_pairs(c.query, got);
    EXPECT_EQ(got, c.pairs) << c.query;
  }
  Map kept{{"old", "1"}};
  graph::parse_query_pairs("new=2", kept);
  EXPECT_EQ(kept.size(), 2u);
}

TEST(Encoding, QueryValuesAndPathSegments) {
  const struct {
    const char* text;
    const char* query;
    const char* path;
  } cases[] = {
      {"ann@example.com", "ann%40example.com", "ann@example.com"},
      {"a+b", "a%2Bb", "a+b"},
      {"AAMkAGI2-_.*~=", "AAMkAGI2-_.*%7E%3D", "AAMkAGI2-_.*~="},
      {"a/b?c#d%e", "a%2Fb%3Fc%23d%25e", "a%2Fb%3Fc%23d%25e"},
      {"a b\t\x7f", "a+b%09%7F", "a%20b%09%7F"},
      {"\xC3\xA9", "%C3%A9", "%C3%A9"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graph::url_encode(c.text), c.query) << c.text;
    EXPECT_EQ(graph::path_segment(c.text), c.path) << c.text;
  }
}

TEST(LenientJson, ReadsWhatIsThere) {
  auto v = util::json::parse(R"({"s":"x","n":5,"f":1.5,"t":"7","b":true,"a":[1],"z":null})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(graph::json_str(*v, "s"), "x");
  EXPECT_EQ(graph::json_str(*v, "n"), "");
  EXPECT_EQ(graph::json_int(*v, "n"), 5);
  EXPECT_EQ(graph::json_int(*v, "f"), std::nullopt);
  EXPECT_EQ(graph::json_int(*v, "t"), std::nullopt);
  EXPECT_TRUE(graph::json_bool(*v, "b"));
  EXPECT_FALSE(graph::json_bool(*v, "s"));
  EXPECT_EQ(graph::json_items(*v, "a").size(), 1u);
  EXPECT_TRUE(graph::json_items(*v, "s").empty());
  EXPECT_EQ(graph::json_str(*graph::json_member(*v, "a"), "s"), "");  // not an object
}

}  // namespace
