// One-line descriptions of server rules and of local actions.
#include <gtest/gtest.h>

#include "server_rules/describe.hpp"

namespace server_rules {
namespace {

// Parses rule JSON and turns it into one line of text, in the form "conditions, except exceptions
// → actions". Server rules go through line, or through the variant that takes a folder callback,
// while local rules are filled in field by field and described from their actions alone. The
// expected strings are compared whole, so wording, order and separators all count.
std::string line(std::string_view text) {
  return describe_graph_rule(parse_server_rule_text(text));
}

// The parts follow the order of the key names, not the order in the JSON: hasAttachments is given
// after senderContains but comes out first. A condition set to false is left out, while one with
// an unexpected value, such as "yes", is shown by its key. The last case has a query and a list of
// actions instead: "$Tag_Work" loses its prefix, the numeric type 7 is skipped and the unknown
// type "x" is shown as it is.
TEST(DescribeGraphRule, Lines) {
  const struct {
    const char* rule;
    const char* want;
  } cases[] = {
      {R"({"actions":{"delete":true}})", "all messages → delete"},
      {R"({"conditions":{"senderContains":["a","b"],"hasAttachments":true}})",
       "has attachments and sender contains \"a\" or \"b\" → no actions"},
      {R"({"conditions":{"subjectContains":["y"]},"exceptions":{"subjectContains":["x"]},"actions":{"markAsRead":true}})",
       "subject contains \"y\", except subject contains \"x\" → mark read"},
      {R"({"conditions":{"isAutomaticReply":false}})", "all messages → no actions"},
      {R"({"conditions":{"isAutomaticReply":"yes","importance":"high","sensitivity":"private","withinSizeRange":{}}})",
       "high importance and isAutomaticReply and private sensitivity and within a size range → no "
       "actions"},
      {R"({"conditions":{"fromAddresses":[{"emailAddress":{"address":"a@x"}},{"emailAddress":{"address":"b@y"}}]}})",
       "from \"a@x\" or \"b@y\" → no actions"},
      {R"({"conditions":{"bodyContains":"x"}})", "body contains  → no actions"},
      {R"({"actions":{"forwardTo":[{"emailAddress":{"address":"a@x"}},{"emailAddress":{"address":"b@y"}}],"moveToFolder":"f1","stopProcessingRules":true}})",
       "all messages → forward to a@x; b@y, move to f1, stop"},
      {R"({"actions":{"assignCategories":["A","B"],"markImportance":"low","permanentDelete":true,"copyToFolder":"c"}})",
       "all messages → categorize A, B, copy to c, mark low importance, permanently delete"},
      {R"({"actions":{"somethingNew":true}})", "all messages → no actions"},
      {R"({"query":"from:a","actions":[{"type":"tag","value":"v","keyword":"$Tag_Work"},{"type":"move","value":"Box"},{"type":7},{"type":"x"}]})",
       "from:a → tag Work, move to Box, x"},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.rule), c.want) << c.rule;
}

TEST(DescribeGraphRule, FolderLabels) {
  // The callback gets the folder id "f1" and its result takes the id's place; without a callback
  // the bare id is shown.
  auto rule = parse_server_rule_text(R"({"actions":{"moveToFolder":"f1"}})");
  EXPECT_EQ(
      describe_graph_rule_with_folders(rule, [](const std::string& id) { return "Label " + id; }),
      "all messages → move to Label f1");
}

TEST(DescribeLocalActions, Words) {
  settings::Rule r;
  auto id = [](const std::string& s) { return s; };
  EXPECT_EQ(describe_local_actions(r, id), "no actions");
  r.actions.dest.v = settings::Dest::Archive{};
  r.actions.mark_read = true;
  // The description drops the " category" ending, so this reads "categorize Red".
  r.actions.category = "Red category";
  r.actions.mute = true;
  EXPECT_EQ(describe_local_actions(r, id), "archive, mark read, categorize Red, no notification");
  // Clears the actions set above, so only the move is left to describe.
  r.actions = {};
  // The callback ignores the id "f", which proves that the name shown is the callback's answer.
  r.actions.dest.v = settings::Dest::Move{"f"};
  EXPECT_EQ(describe_local_actions(r, [](const std::string&) { return std::string("Receipts"); }),
            "move to Receipts");
}

}  // namespace
}  // namespace server_rules
