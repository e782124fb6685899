/*
 * Tests the JSON layer from both ends: Writer output is compared as exact text, and input goes
 * through parse, parse_tree or from_json with the error wording checked as well. A sample record
 * with its own Codec links the two: to_json calls its write and from_json its read, so one type
 * covers required, optional and defaulted members. Table-driven cases fix the strict points, such
 * as what may follow a value, how deep nesting may go and which line and column an error names.
 */
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>

namespace {

using util::json::Codec;
using util::json::MemberSpec;
using util::json::Need;
using util::json::RecordReader;
using util::json::Value;
using util::json::Writer;

// A small record exercising required, optional and defaulted members.
struct Sample {
  std::string id;
  std::optional<int64_t> due;
  std::vector<std::string> tags;
  bool done = false;
  // Compares all members, which lets the round-trip test check the whole record at once.
  bool operator==(const Sample&) const = default;
};

}  // namespace

template <>
struct util::json::Codec<Sample> {
  static void write(Writer& w, const Sample& s) {
    // Members appear in the order of these calls, and an absent due is written as null instead of
    // being left out.
    w.begin_object().field("id", s.id).field("due", s.due).field("tags", s.tags).field("done", s.done).end_object();
  }
  static util::Result<Sample> read(const Value& v) {
    // The order of this list matters: a record may also come as an array, whose elements are
    // matched by position. ["a",null,["t"]] gives id "a", no due and one tag, and done takes its
    // default.
    RecordReader r(v, "struct Sample",
                   {{"id"}, {"due", Need::Optional}, {"tags"}, {"done", Need::Defaulted}});
    // The reader's own status comes first, then each member; TV_TRY returns the first error, so a
    // half-filled record never leaves this function.
    TV_TRY(r.status());
    Sample s;
    TV_TRY(r.get("id", s.id));
    TV_TRY(r.get("due", s.due));
    TV_TRY(r.get("tags", s.tags));
    // The default stands in for a missing member only. A null here is a wrong type, unlike for
    // due.
    TV_TRY(r.get_or("done", s.done, false));
    return s;
  }
};

namespace {

TEST(JsonWriter, CompactInDeclarationOrderWithEscapes) {
  // Newline, tab, quote and the byte 0x01 are escaped, while the slash, é and 0x7f pass through as
  // they are.
  Sample s{"a\n\t\"/é\x01\x7f", std::nullopt, {}, true};
  EXPECT_EQ(util::json::to_json(s),
            "{\"id\":\"a\\n\\t\\\"/é\\u0001\x7f\",\"due\":null,\"tags\":[],\"done\":true}");
  Writer w;
  // number(2) gives 2.0, so a floating-point value still reads as one and not as an integer.
  w.begin_array().integer(-42).number(1.5).number(2).str("x").null().end_array();
  EXPECT_EQ(w.text(), "[-42,1.5,2.0,\"x\",null]");
}

TEST(JsonWriter, RepairsInvalidUtf8SoItReadsBack) {
  // The stray 0xff becomes one replacement character. The last two bytes begin a three-byte
  // character that never ends, and each of them is replaced separately.
  Sample s{"bad\xff byte \xe2\x82", 3, {"ok"}, false};
  std::string text = util::json::to_json(s);
  auto back = util::json::from_json<Sample>(text);
  ASSERT_TRUE(back.ok()) << back.error().full();
  EXPECT_EQ(back->id, "bad\xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JsonReader, RoundTrip) {
  Sample s{"x", -7, {"a", "b"}, true};
  auto back = util::json::from_json<Sample>(util::json::to_json(s));
  ASSERT_TRUE(back.ok()) << back.error().full();
  EXPECT_EQ(*back, s);
}

struct ReadCase {
  const char* name;
  const char* text;
  bool ok;
  const char* error_part;  // must appear in the error when !ok
};

TEST(JsonReader, Rules) {
  // The columns point at the first character too many: in ["a",null,[],true,1] the fifth element
  // stands at column 19.
  const ReadCase cases[] = {
      {"members in any order", R"({"tags":[],"id":"a"})", true, ""},
      {"unknown member skipped", R"({"id":"a","x":{"deep":[1,{"k":null}]},"tags":[]})", true, ""},
      {"unknown member with broken JSON", R"({"id":"a","x":{"deep":[1,},"tags":[]})", false,
       "line 1"},
      {"duplicate member", R"({"id":"a","id":"a","tags":[]})", false, "duplicate field `id`"},
      {"missing required member", R"({"due":1})", false, "missing field `id`"},
      {"null optional reads absent", R"({"id":"a","due":null,"tags":[]})", true, ""},
      {"null defaulted is wrong type", R"({"id":"a","tags":[],"done":null})", false,
       "invalid type: null"},
      {"wrong type", R"({"id":5,"tags":[]})", false, "invalid type: integer 5, expected a string"},
      {"float for integer", R"({"id":"a","due":1.0,"tags":[]})", false, "floating point"},
      {"exponent for integer", R"({"id":"a","due":1e2,"tags":[]})", false, "floating point"},
      {"array form", R"(["a",null,["t"]])", true, ""},
      {"array form with default", R"(["a",null,["t"],true])", true, ""},
      {"array form too short", R"(["a",null])", false,
       "invalid length 2, expected struct Sample with 4 elements"},
      {"array form too long", R"(["a",null,[],true,1])", false,
       "trailing characters at line 1 column 19"},
      {"trailing text", R"({"id":"a","tags":[]} x)", false,
       "trailing characters at line 1 column 22"},
      {"trailing white space", "{\"id\":\"a\",\"tags\":[]} \n\t\r", true, ""},
      {"not a record", R"("a")", false, "expected struct Sample"},
      {"empty input", "", false, "line"},
      {"control character in string", "{\"id\":\"a\x01\",\"tags\":[]}", false, "line"},
      {"integer out of range", R"({"id":"a","due":99999999999999999999,"tags":[]})", false, "f"},
  };
  for (const auto& c : cases) {
    auto r = util::json::from_json<Sample>(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    // The text is compared only when a failure was both expected and returned, as a successful
    // result has no error to read.
    if (!r.ok() && !c.ok) {
      EXPECT_NE(r.error().full().find(c.error_part), std::string::npos) << c.name << ": " << r.error().full();
    }
  }
}

// The whole text is the value: the library alone would stop reading at a
// NUL byte.
TEST(JsonReader, OnlyWhiteSpaceAroundTheValue) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* error;  // nullptr: reads
  };
  // The strings with a NUL use the s suffix, since a plain literal would be cut there on
  // conversion. In "-0123" the number ends after -0, as JSON allows no leading zero, so the 1 at
  // column 3 is the trailing character.
  const Case cases[] = {
      {" \t\r\n[1] \n", nullptr},
      {"[1]\0"s, "trailing characters at line 1 column 4"},
      {"{\"a\":1}\0{\"b\":2}"s, "trailing characters at line 1 column 8"},
      {"[1] \0"s, "trailing characters at line 1 column 5"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"[1][2]", "trailing characters at line 1 column 4"},
      // A number at the top: the lexer reads past it, the check must not.
      {"12", nullptr},
      {"-0.5e+3 ", nullptr},
      {"12 x", "trailing characters at line 1 column 4"},
      {"1.5.3", "trailing characters at line 1 column 4"},
      {"-0123", "trailing characters at line 1 column 3"},
      {"7\0"s, "trailing characters at line 1 column 2"},
      {"\"s\"x", "trailing characters at line 1 column 4"},
      {"true false", "trailing characters at line 1 column 6"},
  };
  for (const auto& c : cases) {
    // Both entry points get the same text and must agree, down to the wording of the error.
    auto value = util::json::parse(c.text);
    auto tree = util::json::parse_tree(c.text);
    if (!c.error) {
      EXPECT_TRUE(value.ok()) << c.text << ": " << value.error().full();
      EXPECT_TRUE(tree.ok()) << c.text;
      continue;
    }
    ASSERT_FALSE(value.ok()) << c.text;
    ASSERT_FALSE(tree.ok()) << c.text;
    EXPECT_NE(value.error().full().find(c.error), std::string::npos) << value.error().full();
    EXPECT_EQ(tree.error().full(), value.error().full());
  }
  // A file may begin with a byte-order mark; a message may not.
  EXPECT_TRUE(util::json::parse("\xEF\xBB\xBF[1]").ok());
  auto marked = util::json::parse_tree("\xEF\xBB\xBF[1]");
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().full(), "expected value, found a byte order mark at line 1 column 1");
}

TEST(JsonReader, LibraryErrorsEndWithTheirPlaceAndQuoteInputShortly) {
  // On the second line two spaces and "tru" fill columns 1 to 5, so the literal breaks at the
  // bracket in column 6. The quoted input shows the newline as <U+000A> to keep the message on one
  // line.
  auto bad = util::json::parse("[1,\n  tru]");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().full(),
            "syntax error while parsing value - invalid literal; last read: '1,<U+000A>  tru]' at "
            "line 2 column 6");
  // The string never closes, so the last token is 100000 characters long; the message must cut it
  // and mark the cut with an ellipsis.
  const std::string huge = "[\"" + std::string(100000, 'a');
  auto unterminated = util::json::parse(huge);
  ASSERT_FALSE(unterminated.ok());
  EXPECT_LT(unterminated.error().full().size(), 300u) << unterminated.error().full();
  EXPECT_NE(unterminated.error().full().find("aaa\u2026'"), std::string::npos);
  // A double ends near 1.8e308, so 1e400 has to be an error and not become infinity.
  auto overflow = util::json::parse_tree("[1e400]");
  ASSERT_FALSE(overflow.ok());
  EXPECT_NE(overflow.error().full().find("number overflow parsing '1e400' at line 1 column"),
            std::string::npos)
      << overflow.error().full();
}

TEST(JsonReader, TreeKeepsTheLibraryValueAndTheDepthLimit) {
  auto tree = util::json::parse_tree(R"({"b":[1,2.5,"x",null],"a":true})");
  ASSERT_TRUE(tree.ok()) << tree.error().full();
  // The library's default object sorts its keys, hence "a" before "b" although the input had them
  // the other way round.
  EXPECT_EQ(tree->dump(), R"({"a":true,"b":[1,2.5,"x",null]})");
  auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(util::json::parse_tree(nest(127), 127).ok());
  // With a limit of 127, the bracket at column 128 is the first one too deep, and the error points
  // there.
  auto deep = util::json::parse_tree(nest(128), 127);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().full(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, ErrorsCarryLineAndColumn) {
  auto r = util::json::from_json<Sample>("{\n  \"id\": \"a\",\n  \"tags\": 7\n}");
  ASSERT_FALSE(r.ok());
  // In the third line the 7 follows two spaces, the quoted name, a colon and a space, which puts
  // it at column 11.
  EXPECT_NE(r.error().full().find("at line 3 column 11"), std::string::npos) << r.error().full();
  auto bad = util::json::parse("{\n\"a\" 1}");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().full().find("line 2"), std::string::npos) << bad.error().full();
}

TEST(JsonReader, DepthLimit) {
  auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // Without a second argument the limit is 128, and a nesting of exactly that depth still passes.
  EXPECT_TRUE(util::json::parse(nest(128)).ok());
  auto deep = util::json::parse(nest(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().full().find("recursion limit"), std::string::npos);
  EXPECT_TRUE(util::json::parse(nest(127), 127).ok());
  EXPECT_FALSE(util::json::parse(nest(128), 127).ok());
  // Far past the limit must fail cleanly, not exhaust the stack.
  EXPECT_FALSE(util::json::parse(nest(200000)).ok());
}

TEST(JsonReader, Enumerations) {
  // read_enum returns a position in this array, so "Flagged" gives 1.
  static constexpr std::array<std::string_view, 3> names{"None", "Flagged", "Complete"};
  struct EnumCase {
    const char* text;
    int index;  // -1: refused
  };
  // A variant is either a string or an object with that one name and the value null. Case counts,
  // and numbers aren't taken as positions.
  const EnumCase cases[] = {
      {R"("Flagged")", 1}, {R"( {"Complete" : null} )", 2}, {R"("flagged")", -1}, {"1", -1},
      {"{}", -1},          {R"({"Complete":0})", -1},       {R"({"None":null,"Flagged":null})", -1},
      {"null", -1},        {"true", -1},                    {"[]", -1},
  };
  for (const auto& c : cases) {
    auto v = util::json::parse(c.text);
    // Each text is valid JSON, so a refusal below comes from read_enum and not from the parser.
    ASSERT_TRUE(v.ok()) << c.text;
    auto r = util::json::read_enum(*v, names, "FlagStatus");
    if (c.index < 0) {
      EXPECT_FALSE(r.ok()) << c.text;
    } else {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, static_cast<size_t>(c.index)) << c.text;
    }
  }
  auto v = util::json::parse(R"("flagged")");
  auto r = util::json::read_enum(*v, names, "FlagStatus");
  EXPECT_NE(r.error().full().find("unknown variant `flagged`, expected one of `None`, `Flagged` or `Complete`"),
            std::string::npos)
      << r.error().full();
}

}  // namespace

namespace {

// Here a and b differ in member order, spacing and 2.0 against 2, and still count as equal; d has
// one member more.
TEST(JsonValue, SameValueIgnoresMemberOrderAndPositions) {
  auto a = util::json::parse(R"({"a":[1,2.0,{"x":null}],"b":"t"})");
  auto b = util::json::parse("{\n \"b\": \"t\", \"a\": [1, 2, {\"x\": null}]}");
  auto c = util::json::parse(R"({"a":[2,1,{"x":null}],"b":"t"})");
  auto d = util::json::parse(R"({"a":[1,2,{"x":null}],"b":"t","c":1})");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  EXPECT_TRUE(util::json::same_value(*a, *b));
  EXPECT_FALSE(util::json::same_value(*a, *c)) << "arrays keep their order";
  EXPECT_FALSE(util::json::same_value(*a, *d));
}

}  // namespace
