// Graph message rules to local rules, and every reason one can't be.
#include <gtest/gtest.h>

#include "server_rules/graph.hpp"
#include "util/json_tree.hpp"

namespace server_rules {
namespace {

// Imports Graph rules given as JSON and checks the local query, the actions and the other fields,
// or the reason for refusing. The helpers wrap a test's members into a full rule, import it for
// mailbox 1 with a small folder list and reduce the result to text. A rule can be refused while it
// is read, or because its local form couldn't be exported again, in which case the export's own
// message is part of the reason. One test sends an imported rule back through to_graph_rule and
// expects the same predicates.
std::vector<store::Folder> folders() {
  auto f = [](std::string id, int64_t mailbox, std::optional<std::string> wk) {
    store::Folder out;
    out.id = std::move(id);
    out.mailbox_id = mailbox;
    out.well_known = std::move(wk);
    return out;
  };
  // Two folders have a well-known name and "rec" has none. The names, not the ids, tell the import
  // which folder is the archive and which holds deleted items.
  return {f("arch", 1, "archive"), f("del", 1, "deleteditems"), f("rec", 1, std::nullopt)};
}

// The query of the imported rule, or the reason.
util::Result<settings::Rule> import_text(const std::string& members) {
  // The members are pasted in after a comma, so they must be complete JSON members without the
  // outer braces, and there must be at least one.
  ServerRule rule = parse_server_rule_text(
      R"({"id":"srv-1","displayName":"Imported","sequence":3,)" + members + "}");
  return import_graph_rule(rule, 1, folders(), {});
}

std::string query_or_reason(const std::string& members) {
  auto r = import_text(members);
  return r.ok() ? r->query : "reason: " + r.error().message();
}

// Several values of one condition become an OR group, while different conditions stand side by
// side and must all hold. Normal importance and a false isAutomaticReply add nothing to the query,
// so a rule with only the former has no conditions left. Values of the wrong type are refused
// instead of skipped. Both senderContains and fromAddresses become from: terms, and needing both
// at once gives the export's message about two sender values.
TEST(ImportGraphRule, Conditions) {
  // Every case gets this valid action, so a refusal can only come from its conditions or
  // exceptions.
  const std::string read = R"("actions":{"markAsRead":true})";
  const struct {
    std::string members;
    std::string want;
  } cases[] = {
      {R"("conditions":{"senderContains":["a","b"],"subjectContains":["invoice"]},)"
       R"("exceptions":{"subjectContains":["newsletter"]},)" +
           read,
       "(from:a OR from:b) subject:invoice -subject:newsletter"},
      {R"("conditions":{"subjectContains":["two words","a:b","x-y","say \"hi\""]},)" + read,
       R"((subject:"two words" OR subject:"a:b" OR subject:"x-y" OR subject:"say hi"))"},
      {R"("conditions":{"bodyOrSubjectContains":["from:boss","OR"]},)" + read,
       R"((" from:boss" OR "OR"))"},
      {R"("conditions":{"categories":["Red category"]},)" + read, "category:Red"},
      {R"("conditions":{"fromAddresses":[{"emailAddress":{"address":"x@y.test","name":"X"}}]},)" +
           read,
       "from:x@y.test"},
      {R"("conditions":{"importance":"normal"},)" + read, "reason: It has no conditions."},
      {R"("conditions":{"importance":"low","hasAttachments":true},"exceptions":{"importance":"high"},)" +
           read,
       "has:attachment importance:low -is:important"},
      {R"("conditions":{"isAutomaticReply":false,"senderContains":["a"]},)" + read, "from:a"},
      {R"("conditions":{"isAutomaticReply":true,"senderContains":["a"]},)" + read,
       "reason: It uses conditions Tamsivane doesn't have."},
      {R"("conditions":{"senderContains":"a"},)" + read,
       "reason: It uses conditions Tamsivane doesn't have."},
      {R"("conditions":{"senderContains":[1,2]},)" + read,
       "reason: It uses conditions Tamsivane doesn't have."},
      {R"("conditions":{"importance":3},)" + read,
       "reason: It uses conditions Tamsivane doesn't have."},
      {R"("conditions":{"senderContains":["a"]},"exceptions":{"sentToMe":true},)" + read,
       "reason: It uses exceptions Tamsivane doesn't have."},
      {R"("conditions":{},)" + read, "reason: It has no conditions."},
      {R"("conditions":{"senderContains":["a"],"fromAddresses":[{"emailAddress":{"address":"b@x"}}]},)" +
           read,
       "reason: It can't be represented exactly: Exchange rules can't require two different sender "
       "values at once (values in one condition mean \"any of\"). Use OR, or run this rule in "
       "Tamsivane."},
      {R"("exceptions":{"senderContains":["a"]},)" + read,
       "reason: It can't be represented exactly: Exchange rules need at least one positive "
       "condition (like from: or subject:)."},
  };
  for (const auto& c : cases) EXPECT_EQ(query_or_reason(c.members), c.want) << c.members;
}

// The category passes through both forms: "Red category" is imported as category:Red and exported
// under its full name again.
TEST(ImportGraphRule, RoundTripGivesTheSamePredicates) {
  auto r = import_text(
      R"("conditions":{"senderContains":["a","b"],"subjectContains":["invoice"],"categories":["Red category"]},)"
      R"("exceptions":{"subjectContains":["newsletter"]},"actions":{"markAsRead":true})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto back = to_graph_rule(*r, 3, {});
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(
      util::json::write_sorted(*back->find("conditions")),
      R"({"categories":["Red category"],"senderContains":["a","b"],"subjectContains":["invoice"]})");
  EXPECT_EQ(util::json::write_sorted(*back->find("exceptions")),
            R"({"subjectContains":["newsletter"]})");
}

TEST(ImportGraphRule, Actions) {
  const std::string from = R"("conditions":{"senderContains":["a"]},)";
  // Shows all the actions at once, so one that was set by mistake is noticed too. Stopping is a
  // field of the rule, outside its actions, so it is added at the end.
  auto dest = [&](const std::string& actions) {
    auto r = import_text(from + R"("actions":)" + actions);
    if (!r.ok()) return "reason: " + r.error().message();
    return settings::debug_text(r->actions) + (r->stop ? " stop" : "");
  };
  // The folder list marks "arch" as the archive, so the move becomes Archive and not a move to
  // that id; "del" becomes Delete in the same way.
  EXPECT_EQ(
      dest(R"({"moveToFolder":"arch"})"),
      R"(Actions { dest: Archive, mark_read: false, flag: false, category: "", forward_to: "", mute: false })");
  EXPECT_EQ(
      dest(R"({"moveToFolder":"del"})"),
      R"(Actions { dest: Delete, mark_read: false, flag: false, category: "", forward_to: "", mute: false })");
  // With both actions present the result is the move, and an id that isn't in the folder list is
  // kept as it is.
  EXPECT_EQ(
      dest(R"({"moveToFolder":"elsewhere","delete":true})"),
      R"(Actions { dest: Move("elsewhere"), mark_read: false, flag: false, category: "", forward_to: "", mute: false })");
  // A false permanentDelete is ignored, though a true one is refused below. The addresses are
  // joined with "; ", which the export can split again.
  EXPECT_EQ(
      dest(
          R"({"assignCategories":["Work"],"permanentDelete":false,"stopProcessingRules":true,)"
          R"("forwardTo":[{"emailAddress":{"address":"a@x"}},{"emailAddress":{"address":"b@y"}}]})"),
      R"(Actions { dest: Stay, mark_read: false, flag: false, category: "Work", forward_to: "a@x; b@y", mute: false } stop)");
  // A local rule holds one category, so a list of two is refused and the message names the key.
  EXPECT_EQ(dest(R"({"assignCategories":["A","B"]})"),
            "reason: It uses an action Tamsivane doesn't have (assignCategories).");
  EXPECT_EQ(dest(R"({"permanentDelete":true})"),
            "reason: It uses an action Tamsivane doesn't have (permanentDelete).");
  EXPECT_EQ(dest(R"({"moveToFolder":7})"),
            "reason: It uses an action Tamsivane doesn't have (moveToFolder).");
  // Stopping is known to the import, but the finished rule has nothing to do, so the export's
  // refusal becomes the reason.
  EXPECT_EQ(
      dest(R"({"stopProcessingRules":true})"),
      "reason: It can't be represented exactly: Choose at least one thing for the rule to do.");
}

TEST(ImportGraphRule, MadeRule) {
  auto r = import_text(
      R"("isEnabled":false,"conditions":{"senderContains":["a"]},"actions":{"delete":true})");
  ASSERT_TRUE(r.ok());
  // The server's id is kept in server_id, and the local id stays empty.
  EXPECT_EQ(r->id, "");
  EXPECT_EQ(r->server_id, "srv-1");
  EXPECT_EQ(r->name, "Imported");
  EXPECT_FALSE(r->enabled);
  EXPECT_TRUE(r->server);
  EXPECT_TRUE(r->mailboxes.empty());
  EXPECT_EQ(r->hits, 0u);
}

TEST(QuoteQueryValue, QuotesOnlyWhatNeedsIt) {
  // Plain words stay bare. Blanks, brackets and bars would be read as query syntax, and so would
  // the words AND, OR and NOT, so such values are put in quotes.
  EXPECT_EQ(quote_query_value("plain"), "plain");
  EXPECT_EQ(quote_query_value(""), "");
  // Quotes inside a value are removed, not escaped, so nothing is left of this one.
  EXPECT_EQ(quote_query_value("\"\""), "");
  EXPECT_EQ(quote_query_value("a b"), "\"a b\"");
  EXPECT_EQ(quote_query_value("x)"), "\"x)\"");
  EXPECT_EQ(quote_query_value("a|b"), "\"a|b\"");
  EXPECT_EQ(quote_query_value("NOT"), "\"NOT\"");
  EXPECT_EQ(quote_query_value("AND"), "\"AND\"");
  // With the flag set, a value that looks like a field term gets a blank in front inside the
  // quotes. The import does this for bodyOrSubjectContains, whose terms have no field name before
  // them: "from:boss" becomes " from:boss".
  EXPECT_EQ(quote_query_value("to:x", true), "\" to:x\"");
  EXPECT_EQ(not_exact_reason("X."), "It can't be represented exactly: X.");
}

}  // namespace
}  // namespace server_rules
