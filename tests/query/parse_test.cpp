/*
 * Checks the query parser through the text form of its tree, so a table row pairs what a user
 * types with the expected structure or the exact error sentence. Separate tests cover age
 * arithmetic at the edge of 64 bits, very deep nesting, single text terms and dates. Dates without
 * a named zone are read in the local one, so those tests fix the zone first.
 */
#include "query/parse.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tz_guard.hpp"

namespace query {
namespace {

// describe() of the parsed text, "none" for no query, or "error: <sentence>".
std::string parsed(std::string_view text) {
  // Three outcomes need telling apart: a failed parse, a good parse with nothing to search for,
  // and a tree. The order matters, since the value may be read only after a success.
  auto r = parse(text);
  if (!r.ok()) return "error: " + r.error().message();
  if (!r->has_value()) return "none";
  return describe(**r);
}

struct Case {
  const char* text;
  const char* want;
};

TEST(QueryParse, Structure) {
  // Terms side by side are joined by AND, which binds tighter than OR, so "a OR b c" groups b with
  // c. Operators count only in capitals. A minus negates at the start of a term, so "x-y" is one
  // word and "(a)-b" keeps "-b" as text. Quotes are taken off before the field is looked for, so a
  // quoted "from:ann" still searches the sender. A field with no value drops out together with a
  // NOT before it. Units are fixed lengths: 3mo is 3 * 30 * 86,400 = 7,776,000 seconds.
  const Case cases[] = {
      {"", "none"},
      {"   \t\n", "none"},
      {"AND", "none"},
      {"\u00a0\u2003", "none"},
      {"and", "(text any \"and\")"},
      {"or", "(text any \"or\")"},
      {"Hello", "(text any \"hello\")"},
      {"a OR b c", "(or (text any \"a\") (and (text any \"b\") (text any \"c\")))"},
      {"(a OR b) c", "(and (or (text any \"a\") (text any \"b\")) (text any \"c\"))"},
      {"NOT a b", "(and (not (text any \"a\")) (text any \"b\"))"},
      {"a AND b", "(and (text any \"a\") (text any \"b\"))"},
      {"-a", "(not (text any \"a\"))"},
      {"a -b", "(and (text any \"a\") (not (text any \"b\")))"},
      {"a NOT b", "(and (text any \"a\") (not (text any \"b\")))"},
      {"a - b", "(and (text any \"a\") (text any \"-\") (text any \"b\"))"},
      {"x-y", "(text any \"x-y\")"},
      {"(-a)", "(not (text any \"a\"))"},
      {"(a)-b", "(and (text any \"a\") (text any \"-b\"))"},
      {"a|-b", "(text any \"a|-b\")"},
      {"a |-b", "(or (text any \"a\") (text any \"-b\"))"},
      {"a|b", "(text any \"a|b\")"},
      {"a | b", "(or (text any \"a\") (text any \"b\"))"},
      {"\"OR\"", "(text any quoted \"or\")"},
      {"from:\"Ann Lee\"", "(text from quoted \"ann lee\")"},
      {"\"from:ann\"", "(text from quoted \"ann\")"},
      {"from:(a b)", "(and (text any \"a\") (text any \"b\"))"},
      {"sub\"ject:x y\"z", "(text subject quoted \"x yz\")"},
      {"subject:re:hello", "(text subject \"re:hello\")"},
      {"foo:bar", "(text any \"foo:bar\")"},
      {"a from:", "(text any \"a\")"},
      {"in: x", "(text any \"x\")"},
      {"NOT from: x", "(text any \"x\")"},
      {"to:ANN cc:bo", "(and (text to \"ann\") (text cc \"bo\"))"},
      {"cat:Red tag:x category:\"Big Red\"",
       "(and (text category \"red\") (text category \"x\") (text category quoted \"big red\"))"},
      {"mb:Work mailbox:a", "(and (mailbox \"work\") (mailbox \"a\"))"},
      {"in:Inbox folder:\"Sent Items\"", "(and (folder \"inbox\") (folder \"sent items\"))"},
      {"body:Hi", "(text body \"hi\")"},
      {"IS:Unread is:UNREAD", "(and (is unread) (is unread))"},
      {"is:starred is:done is:high is:low is:unflagged is:read is:completed",
       "(and (is flagged) (is complete) (is important) (is low) (is unflagged) (is read) (is "
       "complete))"},
      {"has:files has:no-attachment has:noattachment",
       "(and (is has-attachment) (is no-attachment) (is no-attachment))"},
      {"hasattachments:no hasattachments:false hasattachments: hasattachments:yes",
       "(and (is no-attachment) (is no-attachment) (is has-attachment) (is has-attachment))"},
      {"importance:HIGH importance:low", "(and (is important) (is low))"},
      {"Newer_Than:7D", "(newer 604800)"},
      {"newer_than:0d", "(newer 0)"},
      {"within:2w older:1y older_than:3mo newer:12hrs",
       "(and (newer 1209600) (older 31536000) (older 7776000) (newer 43200))"},
      {"\"\" a", "(text any \"a\")"},
      {"NOT NOT a", "(not (not (text any \"a\")))"},
      {"((a))", "(text any \"a\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.want) << c.text;
}

TEST(QueryParse, ErrorSentences) {
  // Sentences about one term repeat it with the user's capitals but without quotes, as in
  // "within:7 d". A field with no value, which is dropped beside other terms, is an error when it
  // stands alone or is one side of OR. A lone ) is reported as something missing, and only after a
  // term as unmatched. Dates must exist in the calendar and use one kind of separator, so February
  // 30 and "2026-11/01" are both refused.
  const Case cases[] = {
      {"\"abc", "A quote isn't closed"},
      {"abc \"", "A quote isn't closed"},
      {"a \"b\" \"c", "A quote isn't closed"},
      {"OR a", "Something is missing on one side of OR, or inside ( )"},
      {"| a", "Something is missing on one side of OR, or inside ( )"},
      {"a OR OR b", "Something is missing on one side of OR, or inside ( )"},
      {"a OR", "Something is missing on one side of OR, or inside ( )"},
      {"()", "Something is missing on one side of OR, or inside ( )"},
      {")", "Something is missing on one side of OR, or inside ( )"},
      {"from:", "Something is missing on one side of OR, or inside ( )"},
      {"\"\"", "Something is missing on one side of OR, or inside ( )"},
      {"a OR from:", "Something is missing on one side of OR, or inside ( )"},
      {"(a", "A ( isn't closed"},
      {"(a OR b", "A ( isn't closed"},
      {"a)", "There's a ) without a matching ("},
      {"(a) b)", "There's a ) without a matching ("},
      {"NOT )", "There's a ) without a matching ("},
      {"NOT OR x", "OR needs something on both sides"},
      {"a NOT", "Unexpected end"},
      {"is:soon",
       "\"is:soon\": use is:unread, read, flagged, unflagged, complete, important or low"},
      {"IS:Soon",
       "\"IS:Soon\": use is:unread, read, flagged, unflagged, complete, important or low"},
      {"is:", "\"is:\": use is:unread, read, flagged, unflagged, complete, important or low"},
      {"has:", "\"has:\": use has:attachment"},
      {"has:pdf", "\"has:pdf\": use has:attachment"},
      {"importance:normal", "\"importance:normal\": use importance:high or importance:low"},
      {"newer_than:7", "\"newer_than:7\": use a number and unit, like 7d, 12h, 2w, 3m"},
      {"newer_than:7min", "\"newer_than:7min\": use a number and unit, like 7d, 12h, 2w, 3m"},
      {"newer_than:-7d", "\"newer_than:-7d\": use a number and unit, like 7d, 12h, 2w, 3m"},
      {"newer:d", "\"newer:d\": use a number and unit, like 7d, 12h, 2w, 3m"},
      {"within:\"7 d\"", "\"within:7 d\": use a number and unit, like 7d, 12h, 2w, 3m"},
      {"older_than:7days_ago", "\"older_than:7days_ago\": use a number and unit, like 30d, 6m, 1y"},
      {"older:x", "\"older:x\": use a number and unit, like 30d, 6m, 1y"},
      {"after:2026-13-01", "\"after:2026-13-01\": use a date like 2026-11-01"},
      {"after:01/11/2026", "\"after:01/11/2026\": use a date like 2026-11-01"},
      {"before:2026-02-30", "\"before:2026-02-30\": use a date like 2026-11-01"},
      {"since:2026-11-01x", "\"since:2026-11-01x\": use a date like 2026-11-01"},
      {"before:2026-11/01", "\"before:2026-11/01\": use a date like 2026-11-01"},
      // The first error met ends the parse.
      {"is:x has:y",
       "\"is:x\": use is:unread, read, flagged, unflagged, complete, important or low"},
      // Quotes are checked before anything else.
      {") \"", "A quote isn't closed"},
  };
  // The prefix keeps the two kinds of result apart: a description can't pass for an error
  // sentence.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), std::string("error: ") + c.want) << c.text;
}

TEST(QueryParse, AgeArithmeticIsChecked) {
  // The number itself just fits in 64 bits, but its product with 3,600 doesn't.
  EXPECT_EQ(parse_age("9223372036854775807h"), std::nullopt);
  // Twenty nines don't fit even before the unit is applied.
  EXPECT_EQ(parse_age("99999999999999999999d"), std::nullopt);
  // The digits fit, but times 31,536,000 seconds the result is far beyond the limit.
  EXPECT_EQ(parse_age("999999999999999y"), std::nullopt);
  // The largest number of hours that still fits: the 64-bit maximum divided by 3,600, rounded
  // down. The check must not refuse too early.
  EXPECT_EQ(parse_age("2562047788015215h"), int64_t{2562047788015215} * 3600);
  // Spaces around the age and the case of the unit are ignored, and m means months of 30 days, not
  // minutes.
  EXPECT_EQ(parse_age(" 3M "), 3 * 2592000);
  // Leading zeros are plain decimal and don't switch to octal.
  EXPECT_EQ(parse_age("007d"), 7 * 86400);
  // Overflow reaches the user as the ordinary hint about number and unit.
  EXPECT_EQ(parse("newer_than:999999999999999y").error().message(),
            "\"newer_than:999999999999999y\": use a number and unit, like 7d, 12h, 2w, 3m");
}

TEST(QueryParse, NestingLimit) {
  // Repeats the opening text n times, adds one word and then closes n times. An empty closing text
  // suits NOT, which has no end mark.
  auto deep = [](int n, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += "a";
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  EXPECT_EQ(parsed(deep(20, "(", ")")), "(text any \"a\")");
  // The parser has to stop at its limit, since a recursive descent this deep could exhaust the
  // stack. Brackets, NOT and a minus before a bracket each add depth, so all three are tried.
  EXPECT_EQ(parsed(deep(100000, "(", ")")), "error: The query is nested too deeply");
  EXPECT_EQ(parsed(deep(100000, "NOT ", "")), "error: The query is nested too deeply");
  EXPECT_EQ(parsed(deep(100000, "-(", ")")), "error: The query is nested too deeply");
  // Deeply nested but unbalanced still says it is too deep, not overflowing.
  EXPECT_EQ(parsed(std::string(100000, '(')), "error: The query is nested too deeply");
}

TEST(QueryParse, TextTerm) {
  // Blank text gives no term at all, not one that matches everything.
  EXPECT_EQ(text_term("  ", false, TextField::From), std::nullopt);
  auto t = text_term(" ÅSA Öberg ", true, TextField::From);
  ASSERT_TRUE(t);
  // The text is trimmed and lowered beyond ASCII, while the quoted flag is carried over unchanged.
  EXPECT_EQ(t->text, "åsa öberg");
  EXPECT_TRUE(t->quoted);
  // Final sigma and other full mappings come from full Unicode lower-casing.
  EXPECT_EQ(text_term("ΟΔΟΣ", false, TextField::Any)->text, "οδος");
}

// Dates read in the local zone. Havana moves its clocks at midnight: in spring
// local midnight is skipped, in autumn 00:00-01:00 happens twice; both days
// are refused rather than guessed.
class QueryDates : public ::testing::Test {
 protected:
  // As a member it is in place before the test body runs and stays until the fixture is destroyed,
  // so each date in the test is read in the same zone.
  TzGuard tz_{"America/Havana"};
};

TEST_F(QueryDates, LocalMidnightInHavana) {
  // 2026-11-10 00:00 in Havana (UTC-5 in winter) is 05:00 UTC.
  EXPECT_EQ(parse_date("2026-11-10"), int64_t{1794286800});
  // Both separators are accepted, and month and day may have a single digit.
  EXPECT_EQ(parse_date("2026/11/10"), parse_date("2026-11-10"));
  EXPECT_EQ(parse_date(" 2026/1/5 "), parse_date("2026-01-05"));
  // Summer time, UTC-4.
  EXPECT_EQ(parse_date("2026-07-01"), int64_t{1782878400});
  // 2026-03-08: clocks jump from 00:00 to 01:00; 2026-11-01: back from 01:00 to 00:00.
  EXPECT_EQ(parse_date("2026-03-08"), std::nullopt);
  EXPECT_EQ(parse_date("2026-11-01"), std::nullopt);
  // The day before the spring change still has a normal midnight, so just the day of the change is
  // refused.
  EXPECT_EQ(parse_date("2026-03-07"), int64_t{1772859600});
  EXPECT_EQ(parsed("after:2026-11-01"), "error: \"after:2026-11-01\": use a date like 2026-11-01");
  // Each date stands for the start of its day: the two bounds are 86,400 seconds apart, and the
  // first equals the value checked above.
  EXPECT_EQ(parsed("since:2026-11-10 before:2026/11/11"),
            "(and (after 1794286800) (before 1794373200))");
}

TEST_F(QueryDates, NamedZone) {
  // The named zone wins over the local one: this is 18,000 seconds before midnight in Havana on
  // the same date.
  EXPECT_EQ(parse_date_in_zone("2026-11-10", "UTC"), int64_t{1794268800});
  // An unknown zone gives no date and doesn't fall back to the local zone, which would shift the
  // result unnoticed.
  EXPECT_EQ(parse_date_in_zone("2026-11-10", "No/Such_Zone"), std::nullopt);
}

}  // namespace
}  // namespace query
