// Rule identifiers, "has an action" and the action summaries.
#include <gtest/gtest.h>

#include "rules/rules.hpp"
#include "rules/runner.hpp"

namespace rules {
namespace {

TEST(NewRuleId, SmallestFreeNumber) {
  // Makes rules that have nothing but an id, which is all that numbering looks at here.
  auto list = [](std::initializer_list<const char*> ids) {
    std::vector<Rule> out;
    for (const char* id : ids) {
      Rule r;
      r.id = id;
      out.push_back(r);
    }
    return out;
  };
  EXPECT_EQ(new_rule_id({}), "r1");
  // The gap is filled first: r1 and r3 are taken, so the answer is r2 and not r4.
  EXPECT_EQ(new_rule_id(list({"r1", "r3"})), "r2");
  // None of these takes number 1: the prefix must be a small r, and "r01" with its leading zero is
  // not the same as "r1".
  EXPECT_EQ(new_rule_id(list({"x1", "R1", "r01", "r"})), "r1");
  EXPECT_EQ(new_rule_id(list({"r2", "r1"})), "r3");
}

TEST(HasAction, StopAloneAndBlankForwardAreNone) {
  Rule r;
  EXPECT_FALSE(has_action(r));
  r.stop = true;
  EXPECT_FALSE(has_action(r));
  // The last character is a no-break space, so a blank check that knows only ASCII spaces would
  // wrongly see an address here.
  r.actions.forward_to = " \t\u00a0";
  EXPECT_FALSE(has_action(r));
  r.actions.forward_to = "a@x";
  EXPECT_TRUE(has_action(r));
  Rule moves;
  moves.actions.dest.v = Dest::Delete{};
  EXPECT_TRUE(has_action(moves));
  Rule mutes;
  mutes.actions.mute = true;
  EXPECT_TRUE(has_action(mutes));
}

TEST(DescribeActions, PartsInOrder) {
  Rule none;
  EXPECT_EQ(describe_actions(none), "no actions");
  Rule stop;
  stop.stop = true;
  EXPECT_EQ(describe_actions(stop), "stop");
  Rule r;
  r.actions.dest.v = Dest::Archive{};
  r.actions.mark_read = true;
  r.stop = true;
  EXPECT_EQ(describe_actions(r), "archive, mark read, stop");
  Rule all;
  all.actions.dest.v = Dest::Move{"f1"};
  all.actions.mark_read = all.actions.flag = all.actions.mute = true;
  // The summary drops the trailing word "category", even when it is there twice, and shows just
  // "Red".
  all.actions.category = "Red category category";
  // Spaces at the ends are trimmed, but the text between the addresses is kept as typed.
  all.actions.forward_to = "  a@x; b@y  ";
  all.stop = true;
  EXPECT_EQ(describe_actions(all),
            "move to f1, mark read, flag, categorize Red, forward to a@x; b@y, no notification, "
            "stop");
  Rule blank;
  // A blank forward adds no part at all, just as has_action doesn't count it.
  blank.actions.forward_to = "   ";
  blank.actions.dest.v = Dest::Delete{};
  EXPECT_EQ(describe_actions(blank), "delete");
}

TEST(DescribeActions, FolderNamesFromTheMap) {
  Rule r;
  r.actions.dest.v = Dest::Move{"f1"};
  EXPECT_EQ(describe_actions_with_folders(r, {{"f1", "Receipts"}}), "move to Receipts");
  // A folder that the map doesn't know is shown by its id.
  EXPECT_EQ(describe_actions_with_folders(r, {{"f2", "Other"}}), "move to f1");
}

TEST(ParseRecipients, NamesAddressesAndFailures) {
  // Semicolons and commas both separate, the empty piece between the two commas is skipped, and
  // the quotes around a name are removed.
  auto got = parse_recipients(R"(a@x; "Bo B" <b@y> ,, c@z)");
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0], (model::Recipient{"", "a@x"}));
  EXPECT_EQ((*got)[1], (model::Recipient{"Bo B", "b@y"}));
  EXPECT_EQ((*got)[2], (model::Recipient{"", "c@z"}));
  // One bad piece fails the whole list although both its neighbours are valid, and the message
  // quotes that piece.
  auto bad = parse_recipients("a@x; nobody; b@y");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "\"nobody\" isn't a valid email address");
  EXPECT_FALSE(parse_recipients("Name <a b@x>").ok());
}

}  // namespace
}  // namespace rules
