// Queued server operations: the tagged JSON form of all twelve variants, the
// reader's refusals, and the one-line descriptions of the outbox list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/op.hpp"
#include "records_helpers.hpp"

using model_test::read_error;
using model_test::read_ok;
using model_test::round_trip;

namespace {

using model::Op;

// The entries stand in the order of the variant's alternatives, because
// VariantsKeepTheirOrderAndNames compares each position with index() and with kOpNames. A new kind
// of operation needs an entry here at its own position. Delete gets no ids, so the tests that loop
// over this list also meet an empty id list.
std::vector<Op> one_of_each() {
  model::Outgoing send;
  send.from_mailbox = 2;
  send.to = {{"Ann", "ann@example.com"}};
  send.subject = "Hello";
  // With reply set, the nested pair goes through the round trip; an unset reply would be written
  // as null and leave the pair untried.
  send.reply = std::make_pair(model::ReplyKind::Reply, std::string("m1"));
  model::CalEvent event;
  event.id = "local-1700000000-1699990000";
  event.subject = "Lunch";
  event.response = model::EventResponse::Organizer;
  event.attendees = {{"", "bob@example.com"}};
  model::Task task{"local-t1", 1, "tasks", "Call", 5, model::Importance::High, false, ""};
  model::Contact contact{"local-c1", 1, "Ann", {"ann@example.com"}, "", "", {}, ""};
  return {
      Op{Op::MarkRead{{"a", "b"}, false}},
      Op{Op::Flag{{"a"}, model::FlagStatus::Complete}},
      Op{Op::Categorize{{"a"}, {"Red category", "x"}}},
      Op{Op::Move{{"a", "b", "c"}, "folder-1"}},
      Op{Op::Delete{{}}},
      Op{send},
      Op{event},
      Op{Op::RespondEvent{"ev1", model::EventResponse::Declined, "Sorry"}},
      Op{Op::DeleteEvent{"ev2"}},
      Op{task},
      Op{Op::DeleteTask{"t9", "list-1"}},
      Op{contact},
  };
}

TEST(RecordsOp, VariantsKeepTheirOrderAndNames) {
  const auto ops = one_of_each();
  // This check is fatal because the loop uses the position in ops to index kOpNames, and a longer
  // ops would read past the end of the names.
  ASSERT_EQ(ops.size(), model::kOpNames.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i].value.index(), i);
    EXPECT_EQ(ops[i].name(), model::kOpNames[i]);
  }
}

TEST(RecordsOp, EveryVariantReadsBackEqual) {
  // The vector returned by one_of_each() lives until the loop ends, so the references into it stay
  // valid.
  for (const Op& op : one_of_each()) {
    const std::string text = round_trip(op);
    // Searching backwards from position 0 can match only at the very start. The result is 0 when
    // the text opens with the tag, for example {"Flag":, and npos otherwise, so leading spaces or
    // another first member would fail.
    EXPECT_EQ(text.rfind("{\"" + std::string(op.name()) + "\":", 0), 0u) << text;
  }
}

TEST(RecordsOp, WrittenForms) {
  EXPECT_EQ(util::json::to_json(Op{Op::MarkRead{{"a", "b"}, false}}),
            "{\"MarkRead\":{\"ids\":[\"a\",\"b\"],\"read\":false}}");
  EXPECT_EQ(util::json::to_json(Op{Op::Delete{{}}}), "{\"Delete\":{\"ids\":[]}}");
  EXPECT_EQ(util::json::to_json(Op{Op::RespondEvent{"e", model::EventResponse::Accepted, ""}}),
            "{\"RespondEvent\":{\"id\":\"e\",\"response\":\"Accepted\",\"comment\":\"\"}}");
  const model::Task task{"t", 1, "l", "x", std::nullopt, model::Importance::Low, true, ""};
  // The payload is the task's own JSON with nothing added, and the tag is UpsertTask although the
  // type is called Task.
  EXPECT_EQ(util::json::to_json(Op{task}), "{\"UpsertTask\":" + util::json::to_json(task) + "}");
}

TEST(RecordsOp, ReadingForms) {
  // The fields of an operation may also come as an array in declared order, here ids and then
  // dest, and spaces around the tag and the payload are skipped.
  EXPECT_EQ(read_ok<Op>(" {\"Move\" : [[\"a\",\"b\"], \"f\"] } "), (Op{Op::Move{{"a", "b"}, "f"}}));
  // In the object form the members may come in another order, and the unknown x is skipped
  // together with its nested value.
  EXPECT_EQ(read_ok<Op>("{\"Move\":{\"dest\":\"f\",\"x\":{\"y\":[]},\"ids\":[\"a\"]}}"),
            (Op{Op::Move{{"a"}, "f"}}));
  // A plain enum value reads from a string or, as here, from an object with one member whose value
  // is null.
  EXPECT_EQ(read_ok<Op>("{\"Flag\":{\"ids\":[],\"status\":{\"Flagged\":null}}}"),
            (Op{Op::Flag{{}, model::FlagStatus::Flagged}}));
  EXPECT_EQ(read_ok<Op>("{\"DeleteTask\":[\"t\",\"l\"]}"), (Op{Op::DeleteTask{"t", "l"}}));
}

// One text the reader must refuse, with a fragment that its error message has to contain; the
// fragment need not be the whole message.
struct Refusal {
  const char* text;
  const char* error;
};

TEST(RecordsOp, Refusals) {
  // Columns count from 1 and point at the first surplus character. In {"Delete":[[],1]} the inner
  // list ends at column 13 and the comma is at 14, so the extra 1 is reported at 15. Operations
  // with named fields, such as Delete, are refused as a "struct variant", those that wrap a
  // record, such as Send, as a "newtype variant".
  const Refusal cases[] = {
      {"{\"RespondEvent\":{\"id\":\"e\",\"response\":\"Accepted\"}}", "missing field `comment`"},
      {"{\"RespondEvent\":{\"response\":\"Accepted\"}}", "missing field `id`"},
      {"{\"RespondEvent\":{\"id\":\"e\",\"response\":5,\"comment\":\"\"}}", "invalid type"},
      {"\"Delete\"", "expected struct variant"},
      {"\"Send\"", "expected newtype variant"},
      {"{\"Delete\":null}", "expected struct variant Op::Delete"},
      {"{\"Move\":[[\"a\"]]}",
       "invalid length 1, expected struct variant Op::Move with 2 elements"},
      {"{\"Delete\":[[],1]}", "trailing characters at line 1 column 15"},
      {"{\"Move\":[[\"a\"],\"f\",\"g\"]}", "trailing characters"},
      {"{\"Delete\":{\"ids\":[]},\"Move\":{\"ids\":[],\"dest\":\"\"}}", "one member"},
      {"{\"delete\":{\"ids\":[]}}",
       "unknown variant `delete`, expected one of `MarkRead`, `Flag`, `Categorize`, `Move`, "
       "`Delete`, `Send`, `CreateEvent`, `RespondEvent`, `DeleteEvent`, `UpsertTask`, "
       "`DeleteTask` or `UpsertContact`"},
      {"\"Unknown\"", "unknown variant `Unknown`"},
      {"{}", "expected enum Op"},
      {"[]", "expected enum Op"},
      {"3", "expected enum Op"},
      {"null", "expected enum Op"},
      {"true", "expected enum Op"},
      {"{\"Delete\":{\"ids\":[]}} x", "trailing characters at line 1 column 23"},
      {"{\"Delete\":{\"ids\":[],\"ids\":[]}}", "duplicate field `ids`"},
      {"{\"Send\":{\"from_mailbox\":1}}", "missing field `to`"},
      {"{\"UpsertTask\":[\"t\",1,\"l\",\"x\",null,\"Low\",true]}", "struct Task with 8 elements"},
      {"{\"CreateEvent\":\"x\"}", "expected struct CalEvent"},
      {"{\"UpsertContact\":{}}", "missing field `id`"},
  };
  for (const auto& c : cases) {
    // read_error gives an empty string when the text reads without error, so a case that is
    // wrongly accepted fails the search below.
    const std::string e = read_error<Op>(c.text);
    EXPECT_NE(e.find(c.error), std::string::npos) << c.text << "\n  -> " << e;
  }
}

TEST(RecordsOp, DepthLimitAppliesThroughThePayload) {
  // {"Delete":{"ids":[],"x": <arrays> }} opens two levels before the arrays.
  auto text = [](int arrays) {
    // Each array level adds one opening and one closing bracket, and x is an unknown member, so
    // the limit must hold for skipped values too. With 126 arrays the depth is 2 + 126 = 128,
    // which still reads; 127 arrays make 129, which is refused.
    return "{\"Delete\":{\"ids\":[],\"x\":" + std::string(arrays, '[') + std::string(arrays, ']') +
           "}}";
  };
  EXPECT_EQ(read_error<Op>(text(126)), "");
  EXPECT_NE(read_error<Op>(text(127)).find("recursion limit"), std::string::npos);
}

TEST(RecordsOp, Descriptions) {
  model::Outgoing quoted_subject;
  // The inner quotes must show up in the description as they are, since these lines are meant for
  // display and are not JSON.
  quoted_subject.subject = "say \"hi\"";
  model::CalEvent event;
  event.subject = "Lunch";
  model::Task task;
  task.title = "Call Bob";
  model::Contact contact;
  contact.display_name = "Ann \\ Lee";
  struct Case {
    Op op;
    const char* text;
  } cases[] = {
      {Op{Op::MarkRead{{"a", "b", "c"}, false}}, "Mark 3 item(s) unread"},
      {Op{Op::MarkRead{{"a"}, true}}, "Mark 1 item(s) read"},
      {Op{Op::MarkRead{{}, true}}, "Mark 0 item(s) read"},
      {Op{Op::Flag{{"a", "b"}, model::FlagStatus::Complete}}, "Flag 2 item(s)"},
      {Op{Op::Flag{{"a", "b"}, model::FlagStatus::None}}, "Flag 2 item(s)"},
      {Op{Op::Categorize{{"a"}, {}}}, "Categorize 1 item(s)"},
      {Op{Op::Move{{"a", "b"}, "f"}}, "Move 2 item(s)"},
      {Op{Op::Delete{std::vector<std::string>(1234, "x")}}, "Delete 1234 item(s)"},
      {Op{model::Outgoing{}}, "Send \"\""},
      {Op{quoted_subject}, "Send \"say \"hi\"\""},
      {Op{event}, "Create \"Lunch\""},
      {Op{Op::RespondEvent{"e", model::EventResponse::Declined, "no"}}, "Respond to meeting"},
      {Op{Op::DeleteEvent{"e"}}, "Delete appointment"},
      {Op{task}, "Save task \"Call Bob\""},
      {Op{Op::DeleteTask{"t", "l"}}, "Delete task"},
      {Op{contact}, "Save contact \"Ann \\ Lee\""},
  };
  // The descriptions give a plain count without digit grouping (1234), keep "item(s)" for a single
  // item, and leave out the flag status, so Complete and None read the same.
  for (const auto& c : cases) EXPECT_EQ(c.op.fmt(), c.text);
}

}  // namespace
