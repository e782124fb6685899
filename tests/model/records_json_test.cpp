// The JSON forms shared by every record: enumeration spelling, the reading
// rules (shown on Task, which has every kind of member) and the writing rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/message.hpp"
#include "model/task.hpp"
#include "records_helpers.hpp"

using model_test::read_error;
using model_test::read_ok;

namespace {

using model::EventResponse;
using model::FlagStatus;
using model::Importance;
using model::ReplyKind;

TEST(RecordsEnums, WrittenAsTheVariantName) {
  EXPECT_EQ(util::json::to_json(Importance::High), "\"High\"");
  EXPECT_EQ(util::json::to_json(FlagStatus::Flagged), "\"Flagged\"");
  EXPECT_EQ(util::json::to_json(ReplyKind::ReplyAll), "\"ReplyAll\"");
  EXPECT_EQ(util::json::to_json(EventResponse::NotResponded), "\"NotResponded\"");
}

TEST(RecordsEnums, EveryVariantReadsBackFromBothForms) {
  // An enumerator's number is its index in the name table, so reordering one without the other
  // breaks this loop.
  for (size_t i = 0; i < model::kEventResponseNames.size(); ++i) {
    const auto want = static_cast<EventResponse>(i);
    const std::string name(model::kEventResponseNames[i]);
    EXPECT_EQ(read_ok<EventResponse>(util::json::to_json(want)), want);
    // The second accepted form is an object with the name as its only key and null as its value.
    EXPECT_EQ(read_ok<EventResponse>("{\"" + name + "\":null}"), want);
  }
  for (auto v : {FlagStatus::None, FlagStatus::Flagged, FlagStatus::Complete})
    EXPECT_EQ(read_ok<FlagStatus>(util::json::to_json(v)), v);
  for (auto v : {ReplyKind::Reply, ReplyKind::ReplyAll, ReplyKind::Forward})
    EXPECT_EQ(read_ok<ReplyKind>(util::json::to_json(v)), v);
  // Blanks around the value are allowed here, but not inside the quotes.
  EXPECT_EQ(read_ok<Importance>(" \"Low\" "), Importance::Low);
}

TEST(RecordsEnums, WhitespaceBetweenTokens) {
  EXPECT_EQ(read_ok<EventResponse>(" \t\"Accepted\"\r\n"), EventResponse::Accepted);
  EXPECT_EQ(read_ok<EventResponse>("{ \"Accepted\" \n:\t null }"), EventResponse::Accepted);
}

TEST(RecordsEnums, RefusedForms) {
  // The object form fails with a value other than null, with two keys or with none. Numbers don't
  // stand for a variant, and a name must match in case, so "high" is refused.
  for (const char* text : {"{\"High\":0}", "{\"High\":null,\"Low\":null}", "{}", "2", "true",
                           "null", "[\"High\"]", "\"high\"", "{\"High\":{}}"})
    EXPECT_NE(read_error<Importance>(text), "") << text;
}

TEST(RecordsEnums, UnknownNameListsTheAcceptedNamesInOrder) {
  // The small "f" is enough to make the name unknown. The message has to repeat the text as given
  // and list the choices in declaration order.
  const std::string e = read_error<FlagStatus>("\"flagged\"");
  EXPECT_NE(e.find("unknown variant `flagged`"), std::string::npos) << e;
  EXPECT_NE(e.find("`None`, `Flagged` or `Complete`"), std::string::npos) << e;
}

TEST(RecordsEnums, StoreNumbers) {
  EXPECT_EQ(model::to_store_number(FlagStatus::Complete), 2);
  EXPECT_EQ(model::to_store_number(Importance::Normal), 1);
  EXPECT_EQ(model::to_store_number(EventResponse::NotResponded), 5);
  EXPECT_EQ(model::importance_from_store(0), Importance::Low);
  EXPECT_EQ(model::importance_from_store(2), Importance::High);
  // 1 is the number of Normal itself; the others are out of range and fall back to it.
  for (int64_t n : {1, 7, -1, 3}) EXPECT_EQ(model::importance_from_store(n), Importance::Normal);
  for (int64_t n = 0; n <= 5; ++n)
    EXPECT_EQ(model::event_response_from_store(n), static_cast<EventResponse>(n));
  // Out-of-range numbers give None instead of failing. INT64_MIN is among them to catch a
  // narrowing cast made before the range check.
  for (int64_t n : {int64_t{6}, int64_t{9}, int64_t{-1}, INT64_MIN})
    EXPECT_EQ(model::event_response_from_store(n), EventResponse::None);
  EXPECT_EQ(model::flag_status_from_store(1), FlagStatus::Flagged);
  EXPECT_EQ(model::flag_status_from_store(3), FlagStatus::None);
}

// --- reading rules --------------------------------------------------------------

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A Task object with one member replaced or added at the end.
std::string task_with(const std::string& extra_members) {
  // A complete Task, so that extra_members alone decides the outcome. The caller's text must begin
  // with its own comma, because it goes straight after the last member.
  return "{\"id\":\"t1\",\"mailbox_id\":3,\"list_id\":\"L\",\"title\":\"T\",\"due\":null,"
         "\"importance\":\"High\",\"completed\":false,\"body\":\"b\"" +
         extra_members + "}";
}

// One input and its expected outcome. The error is a fragment, so a case pins only the words that
// matter to it.
struct ReadCase {
  const char* label;
  std::string text;
  const char* error;  // a fragment of the error; nullptr: the text must read
};

// Two rules are easy to miss. In object form the optional due may be left out, while the array
// form goes by position and needs all 8 elements, null included. Unknown members are skipped, but
// their content is still parsed, so broken JSON, a bad escape or too much depth inside them fails
// the whole read.
TEST(RecordsReading, RulesOnATask) {
  // Some numbers behind the cases: the Task object is itself one level, so 127 arrays inside it
  // make 128, the deepest that reads, and 128 arrays make 129. In the array that is too long, the
  // ninth element is the 1 at column 39, counted from 1. Where title and body are both missing,
  // title is reported because it is declared first. "Title" counts as an unknown member, so title
  // is then missing. 3.0 and 1e3 are refused for an integer although their values are whole.
  const std::vector<ReadCase> cases = {
      {"members in another order",
       "{\"body\":\"b\",\"completed\":true,\"importance\":\"Low\",\"title\":\"T\","
       "\"list_id\":\"L\",\"mailbox_id\":3,\"id\":\"t1\"}",
       nullptr},
      {"whitespace between tokens",
       " { \"id\" : \"t\" ,\n\"mailbox_id\":1,\"list_id\":\"\","
       "\"title\":\"\",\"importance\":\"Normal\",\"completed\":false,\"body\":\"\" } \n",
       nullptr},
      {"unknown member holding an object", task_with(",\"x\":{\"a\":[1,{\"b\":null}]}"), nullptr},
      {"unknown member holding an array", task_with(",\"x\":[[],{}]"), nullptr},
      {"unknown member with broken JSON", task_with(",\"x\":{\"a\":}"), "syntax error"},
      {"unknown member with an unterminated string", task_with(",\"x\":\"abc"), "syntax error"},
      {"member given twice with equal values", task_with(",\"title\":\"T\""),
       "duplicate field `title`"},
      {"missing member",
       "{\"id\":\"t1\",\"mailbox_id\":3,\"list_id\":\"L\",\"title\":\"T\","
       "\"importance\":\"High\",\"body\":\"b\"}",
       "missing field `completed`"},
      {"first missing member in declaration order is named",
       "{\"id\":\"t1\",\"mailbox_id\":3,\"list_id\":\"L\",\"importance\":\"High\","
       "\"completed\":true}",
       "missing field `title`"},
      {"member name differing in case is unknown",
       "{\"id\":\"t1\",\"mailbox_id\":3,\"list_id\":\"L\",\"Title\":\"T\",\"importance\":\"High\","
       "\"completed\":true,\"body\":\"\"}",
       "missing field `title`"},
      {"array form", "[\"t1\",3,\"L\",\"T\",null,\"High\",false,\"b\"]", nullptr},
      {"array form too short", "[\"t1\",3,\"L\",\"T\",null,\"High\",false]",
       "invalid length 7, expected struct Task with 8 elements"},
      {"array form too long", "[\"t1\",3,\"L\",\"T\",null,\"High\",false,\"b\",1]",
       "trailing characters at line 1 column 39"},
      {"optional member left out of the array form", "[\"t1\",3,\"L\",\"T\",\"High\",false,\"b\"]",
       "invalid length 7"},
      {"integer written as a fraction",
       "{\"id\":\"t\",\"mailbox_id\":3.0,\"list_id\":\"\",\"title\":\"\",\"importance\":\"Low\","
       "\"completed\":true,\"body\":\"\"}",
       "invalid type: floating point"},
      {"integer written with an exponent",
       "{\"id\":\"t\",\"mailbox_id\":1e3,\"list_id\":\"\",\"title\":\"\",\"importance\":\"Low\","
       "\"completed\":true,\"body\":\"\"}",
       "invalid type: floating point"},
      {"integer written as a string",
       "{\"id\":\"t\",\"mailbox_id\":\"3\",\"list_id\":\"\",\"title\":\"\",\"importance\":\"Low\","
       "\"completed\":true,\"body\":\"\"}",
       "invalid type: string \"3\", expected i64"},
      {"integer above the signed range",
       "{\"id\":\"t\",\"mailbox_id\":9223372036854775808,\"list_id\":\"\",\"title\":\"\","
       "\"importance\":\"Low\",\"completed\":true,\"body\":\"\"}",
       "invalid value: integer `9223372036854775808`"},
      {"text given as null",
       "{\"id\":null,\"mailbox_id\":1,\"list_id\":\"\",\"title\":\"\",\"importance\":\"Low\","
       "\"completed\":true,\"body\":\"\"}",
       "invalid type: null, expected a string"},
      {"boolean given as a number",
       "{\"id\":\"\",\"mailbox_id\":1,\"list_id\":\"\",\"title\":\"\",\"importance\":\"Low\","
       "\"completed\":1,\"body\":\"\"}",
       "invalid type: integer 1, expected a boolean"},
      {"not an object or array", "\"task\"", "expected struct Task"},
      {"null at the top", "null", "expected struct Task"},
      {"text after the value", task_with("") + " x", "trailing characters"},
      {"two values", task_with("") + task_with(""), "trailing characters"},
      {"empty input", "", "syntax error"},
      {"nesting of 128 levels", task_with(",\"x\":" + nested_arrays(127)), nullptr},
      {"nesting of 129 levels", task_with(",\"x\":" + nested_arrays(128)), "recursion limit"},
      {"control character inside a string", task_with(",\"x\":\"a\x01\""), "syntax error"},
      {"bad escape", task_with(",\"x\":\"\\q\""), "syntax error"},
  };
  for (const auto& c : cases) {
    // An empty result means the text was read, since read_error returns the message only on
    // failure.
    const std::string e = read_error<model::Task>(c.text);
    if (!c.error) {
      EXPECT_EQ(e, "") << c.label;
    } else {
      EXPECT_NE(e.find(c.error), std::string::npos) << c.label << ": " << e;
      // Every failure has to say where it happened, including those found only at the end, such as
      // a missing field or empty input.
      EXPECT_NE(e.find(" line "), std::string::npos) << c.label << ": " << e;
      EXPECT_NE(e.find(" column "), std::string::npos) << c.label << ": " << e;
    }
  }
}

TEST(RecordsReading, ErrorsGiveLineAndColumn) {
  // The newlines put list_id on the third line. Two blanks, nine characters of quoted name and the
  // colon fill columns 1 to 12, so the 7 stands at column 13.
  const std::string text =
      "{\"id\":\"t\",\n\"mailbox_id\":1,\n  \"list_id\":7,\"title\":\"\",\"importance\":\"Low\","
      "\"completed\":true,\"body\":\"\"}";
  const std::string e = read_error<model::Task>(text);
  EXPECT_NE(e.find("invalid type: integer 7"), std::string::npos) << e;
  EXPECT_NE(e.find("line 3 column 13"), std::string::npos) << e;

  // The blank second line counts as well. The colon is missing after "x", and only the line is
  // checked, not the column.
  const std::string syntax = read_error<model::Task>("{\"id\":\"t\",\n\n  \"x\" 1}");
  EXPECT_NE(syntax.find("line 3"), std::string::npos) << syntax;
}

TEST(RecordsReading, AFailedReadGivesNoRecord) {
  // The repeated member comes last, when the rest of the Task has already been read; the result
  // must still be an error and not a partly filled record.
  auto r = util::json::from_json<model::Task>(task_with(",\"completed\":true"));
  EXPECT_FALSE(r.ok());
}

// --- writing rules ------------------------------------------------------------

TEST(RecordsWriting, TextEscapes) {
  model::Recipient r{"a\nb\tc\"d/e\xC3\xA9\\", "x\x01\x1f\x7f\b\f\r"};
  EXPECT_EQ(
      util::json::to_json(r),
      "{\"name\":\"a\\nb\\tc\\\"d/e\xC3\xA9\\\\\",\"address\":\"x\\u0001\\u001f\x7f\\b\\f\\r\"}");
  // The exact text above shows how it is written; this shows that reading undoes it.
  model_test::round_trip(r);
}

TEST(RecordsWriting, InvalidUtf8IsRepairedSoTheRecordReadsBack) {
  model::Outgoing o;
  o.from_mailbox = 1;
  o.to = {{"", "a@example.com"}};
  // \xFF can't occur in UTF-8. Writing turns it into U+FFFD, so the subject read back differs from
  // the one in o, and round_trip, which expects equal values, wouldn't fit here.
  o.subject = "bad \xFF byte";
  const std::string text = util::json::to_json(o);
  auto back = util::json::from_json<model::Outgoing>(text);
  // An ASSERT, because the next line reads through back.
  ASSERT_TRUE(back.ok()) << back.error().full();
  EXPECT_EQ(back->subject, "bad \xEF\xBF\xBD byte");
}

TEST(RecordsWriting, NegativeIntegers) {
  model::Task t;
  // Negative values are valid for both members; the due time lies one day before the epoch.
  t.mailbox_id = -3;
  t.due = -86400;
  const std::string text = model_test::round_trip(t);
  // The comma in the searched text makes sure that the number ends there, so -30 wouldn't match.
  EXPECT_NE(text.find("\"mailbox_id\":-3,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"due\":-86400,"), std::string::npos) << text;
}

}  // namespace
