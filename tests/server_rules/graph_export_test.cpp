// Local rules to Graph message rules: what each query becomes, and every
// refusal.
#include <gtest/gtest.h>

#include "server_rules/graph.hpp"
#include "util/json_tree.hpp"

namespace server_rules {
namespace {

// Exports local rules with to_graph_rule and compares the outcome as text. A query is wrapped into
// a rule by reading, and predicates turns the result into its conditions and exceptions or into
// the refusal, so one table can hold both outcomes. Later tests look at the whole object, at the
// actions alone and at the category names the export fills in. The JSON is written with sorted
// keys, so the order in which the export adds members doesn't matter.
const char* kCantCheck = ". Run this rule in Tamsivane instead, or simplify the conditions.";

// The whole message for two required values of one kind. It carries its own advice, so kCantCheck
// isn't added to it.
std::string two_values(const std::string& word) {
  return "Exchange rules can't require two different " + word +
         " values at once (values in one condition mean \"any of\"). Use OR, or run this rule in "
         "Tamsivane.";
}

// Marking as read gives the rule one valid action. Without it the export would refuse the rule for
// having nothing to do, and the query's own result would stay hidden.
settings::Rule reading(std::string query) {
  settings::Rule r;
  r.name = "R";
  r.query = std::move(query);
  r.actions.mark_read = true;
  return r;
}

// conditions and exceptions of the exported object, or the refusal.
std::string predicates(const util::Result<util::json::Value>& out) {
  if (!out.ok()) return "refused: " + out.error().message();
  std::string text;
  for (const char* name : {"conditions", "exceptions"}) {
    const util::json::Value* m = out->find(name);
    // An absent member is written as "missing", which keeps it apart from an empty object, written
    // as {}.
    text += std::string(name) + "=" + (m ? util::json::write_sorted(*m) : "missing") + " ";
  }
  // Drops the blank that the loop leaves after the last member.
  return text.substr(0, text.size() - 1);
}

TEST(ToGraphRule, Queries) {
  // Values in one Graph list mean "any of", so "from:a from:b" is refused while "(from:a OR
  // from:b)" becomes one list. Negated terms can share a list, because "not b and not c" is the
  // same as "not (b or c)". The fields to: and cc: both map to recipientContains, so together they
  // clash like two senders. A folder:inbox term is accepted but adds no condition, so it can't
  // stand alone. Having no attachment is written as an exception on hasAttachments.
  const struct {
    const char* query;
    std::string want;
  } cases[] = {
      {"", "refused: Add at least one condition."},
      {"subject:\"open", "refused: A quote isn't closed"},
      {"folder:inbox",
       "refused: Exchange rules need at least one positive condition (like from: or subject:)."},
      {"-from:a",
       "refused: Exchange rules need at least one positive condition (like from: or subject:)."},
      {"from:a from:b", "refused: " + two_values("sender")},
      {"(from:a OR from:b)", R"(conditions={"senderContains":["a","b"]} exceptions={})"},
      {"to:a cc:b", "refused: " + two_values("recipient")},
      {"(to:a OR cc:b)", R"(conditions={"recipientContains":["a","b"]} exceptions={})"},
      {"from:a -from:b -from:c",
       R"(conditions={"senderContains":["a"]} exceptions={"senderContains":["b","c"]})"},
      {"From:Sales folder:INBOX", R"(conditions={"senderContains":["sales"]} exceptions={})"},
      {"invoice body:paid subject:due",
       R"(conditions={"bodyContains":["paid"],"bodyOrSubjectContains":["invoice"],"subjectContains":["due"]} exceptions={})"},
      {"from:a (subject:x OR body:y)",
       "refused: Exchange rules can't check OR across different fields (like from:a OR "
       "subject:b); OR only works within one field, e.g. (from:a OR from:b)" +
           std::string(kCantCheck)},
      {"from:a is:unread",
       std::string("refused: Exchange rules can't check read/unread state") + kCantCheck},
      {"from:a -is:flagged", std::string("refused: Exchange rules can't check flags") + kCantCheck},
      {"from:a older_than:3d",
       std::string("refused: Exchange rules can't check dates") + kCantCheck},
      {"from:a before:2026-01-01",
       std::string("refused: Exchange rules can't check dates") + kCantCheck},
      {"from:a -(subject:x subject:y)",
       std::string("refused: Exchange rules can't check this combination of AND/NOT") + kCantCheck},
      {"from:a -(-subject:x)",
       std::string("refused: Exchange rules can't check this combination of AND/NOT") + kCantCheck},
      {"from:a -has:noattachment",
       std::string("refused: Exchange rules can't check this condition") + kCantCheck},
      {"from:a mailbox:work",
       std::string("refused: Exchange rules can't check mailbox: (a server rule only sees its own "
                   "mailbox)") +
           kCantCheck},
      {"from:a folder:archive",
       std::string(
           "refused: Exchange rules can't check folder: (server rules only see the Inbox)") +
           kCantCheck},
      {"from:a -folder:inbox",
       std::string(
           "refused: Exchange rules can't check folder: (server rules only see the Inbox)") +
           kCantCheck},
      {"cat:re", R"(conditions={"categories":["Red category"]} exceptions={})"},
      {"category:red", R"(conditions={"categories":["Red category"]} exceptions={})"},
      {"tag:work -cat:b",
       R"(conditions={"categories":["work"]} exceptions={"categories":["Blue category"]})"},
      {"from:a is:important is:low",
       R"(conditions={"importance":"low","senderContains":["a"]} exceptions={})"},
      {"from:a -is:important",
       R"(conditions={"senderContains":["a"]} exceptions={"importance":"high"})"},
      {"from:a has:noattachment",
       R"(conditions={"senderContains":["a"]} exceptions={"hasAttachments":true})"},
      {"from:a -has:attachment",
       R"(conditions={"senderContains":["a"]} exceptions={"hasAttachments":true})"},
      {"has:files", R"(conditions={"hasAttachments":true} exceptions={})"},
  };
  // The sequence and the missing archive folder don't show in these two members, so fixed values
  // do for every case.
  for (const auto& c : cases)
    EXPECT_EQ(predicates(to_graph_rule(reading(c.query), 1, {})), c.want) << c.query;
}

TEST(ToGraphRule, WholeObjectAndActions) {
  settings::Rule r = reading("from:boss");
  r.name = "Boss";
  r.enabled = false;
  r.actions.dest.v = settings::Dest::Move{"f-9"};
  r.actions.category = "Red category";
  r.actions.forward_to = "Ann <ann@x.test>; ; plain@y.test";
  // Graph gets no member for this. It is accepted here because the rule also marks as read and
  // moves.
  r.actions.mute = true;
  r.stop = true;
  auto out = to_graph_rule(r, 7, {});
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(
      util::json::write_sorted(*out),
      R"({"actions":{"assignCategories":["Red category"],"forwardTo":[{"emailAddress":{"address":"ann@x.test"}},)"
      R"({"emailAddress":{"address":"plain@y.test"}}],"markAsRead":true,"moveToFolder":"f-9","stopProcessingRules":true},)"
      R"("conditions":{"senderContains":["boss"]},"displayName":"Boss","exceptions":{},"isEnabled":false,"sequence":7})");

  // Sequences below 1 are raised to 1: both 0 and -5 are written as 1.
  for (int64_t seq : {0, -5}) {
    auto low = to_graph_rule(reading("from:a"), seq, {});
    ASSERT_TRUE(low.ok());
    EXPECT_EQ(util::json::write_sorted(*low->find("sequence")), "1");
  }
}

TEST(ToGraphRule, ActionRefusals) {
  // Gives the message when the export refuses, and the actions as JSON when it succeeds. The
  // archive folder id is absent unless a check passes one.
  auto refusal = [](const settings::Rule& r, std::optional<std::string> archive = {}) {
    auto out = to_graph_rule(r, 1, archive);
    return out.ok() ? util::json::write_sorted(*out->find("actions")) : out.error().message();
  };
  settings::Rule r = reading("from:a");
  r.actions.mark_read = false;
  // Stopping further rules doesn't count as something to do, so on its own it is refused; next to
  // a real action it is exported.
  r.stop = true;
  EXPECT_EQ(refusal(r), "Choose at least one thing for the rule to do.");
  r.actions.mark_read = true;
  EXPECT_EQ(refusal(r), R"({"markAsRead":true,"stopProcessingRules":true})");

  settings::Rule mute = reading("from:a");
  mute.actions.mark_read = false;
  mute.actions.mute = true;
  const std::string mute_alone =
      "\"Don't notify\" on its own only works in Tamsivane. On the server, mark it read or move it "
      "instead (Tamsivane won't notify for either).";
  EXPECT_EQ(refusal(mute), mute_alone);
  // A category doesn't help, since the message asks for marking as read or moving; with mark_read
  // set below, the rule passes and mute leaves no trace.
  mute.actions.category = "Work";
  EXPECT_EQ(refusal(mute), mute_alone);
  mute.actions.category.clear();
  mute.actions.mark_read = true;
  EXPECT_EQ(refusal(mute), R"({"markAsRead":true})");

  settings::Rule archive = reading("from:a");
  archive.actions.mark_read = false;
  // Archiving is exported as a move, so it needs the id of the mailbox's archive folder; deleting
  // needs no id.
  archive.actions.dest.v = settings::Dest::Archive{};
  EXPECT_EQ(refusal(archive), "This mailbox has no Archive folder.");
  EXPECT_EQ(refusal(archive, "arch"), R"({"moveToFolder":"arch"})");
  archive.actions.dest.v = settings::Dest::Delete{};
  EXPECT_EQ(refusal(archive), R"({"delete":true})");
  // Only separators and blanks, so there are no addresses and no forwardTo member is written.
  archive.actions.forward_to = " ; , ";
  EXPECT_EQ(refusal(archive), R"({"delete":true})");

  settings::Rule flag = reading("from:a");
  // The rule still marks as read, so the refusal comes from the flag itself and not from a lack of
  // actions.
  flag.actions.flag = true;
  EXPECT_EQ(
      refusal(flag),
      "Exchange rules can't flag messages. Untick \"Flag it\" or run this rule in Tamsivane.");
  flag.query = "from:a is:read";  // the condition is refused first
  EXPECT_EQ(refusal(flag),
            std::string("Exchange rules can't check read/unread state") + kCantCheck);
}

TEST(ExpandCategoryName, PresetPrefixes) {
  // A value that begins a preset's name, in either case, becomes the full name, so "gre" gives
  // "Green category". "greenish" goes beyond "Green" without matching the rest of the name, so it
  // stays as typed.
  EXPECT_EQ(expand_category_name("gre"), "Green category");
  EXPECT_EQ(expand_category_name("greenish"), "greenish");
  EXPECT_EQ(expand_category_name(""), "Red category");
  EXPECT_EQ(expand_category_name("Purple Category"), "Purple category");
  EXPECT_EQ(expand_category_name("b"), "Blue category");
}

}  // namespace
}  // namespace server_rules
