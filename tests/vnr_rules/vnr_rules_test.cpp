// Local rules to and from Vintrelay rule objects.
#include <gtest/gtest.h>

#include "imap/ids.hpp"
#include "util/json_tree.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace vnr_rules {
namespace {

// The category cases depend on these two entries: in CanonicalForms proj becomes Projects and work
// becomes Work, while other matches neither and is passed on as typed.
const std::vector<std::string> kTags = {"Projects", "Work"};

// Folds success and refusal into one string, so a single table can hold both kinds of row. The
// "refused: " prefix keeps an error text from being mistaken for a query.
std::string canonical(std::string_view query) {
  auto out = server_query(query, kTags);
  return out.ok() ? *out : "refused: " + out.error().message();
}

TEST(ServerQuery, CanonicalForms) {
  // A plain folder:inbox beside other conditions is dropped, but alone it leaves nothing to check
  // and inside an OR group it is refused. Synonyms are rewritten: is:high becomes is:important and
  // has:noattachment becomes -has:attachment. Negating the latter needs a group, so
  // -has:noattachment turns into NOT (-has:attachment). A mixed group gets its own brackets, as in
  // ((a b) OR c).
  const struct {
    const char* query;
    const char* want;
  } cases[] = {
      {"folder:inbox From:Boss (subject:a OR subject:b)", "from:boss (subject:a OR subject:b)"},
      {"folder:inbox",
       "refused: Vintrelay rules need at least one condition besides folder:inbox."},
      {"", "refused: Add at least one condition."},
      {"subject:\"open", "refused: A quote isn't closed"},
      {"folder:archive",
       "refused: Vintrelay rules only see the Inbox, so folder: can only be folder:inbox."},
      {"from:a (folder:inbox OR from:b)",
       "refused: Vintrelay rules only see the Inbox, so folder: can only be folder:inbox."},
      {"mailbox:x",
       "refused: Vintrelay rules can't check mailbox: (a server rule only sees its own mailbox)."},
      {"-from:a -(from:b OR from:c)", "-from:a NOT (from:b OR from:c)"},
      {"subject:\"two words\" subject:\"one\"", "subject:\"two words\" subject:\"one\""},
      {"subject:\"say \"hi", "subject:\"say hi\""},
      {"category:proj cat:work tag:other", "category:Projects category:Work category:other"},
      {"older_than:2d newer_than:36h newer_than:1h", "older_than:2d newer_than:36h newer_than:1h"},
      {"is:unread -is:flagged has:noattachment -has:noattachment is:high",
       "is:unread -is:flagged -has:attachment NOT (-has:attachment) is:important"},
      {"after:2026-03-04 -before:2026-01-02", "after:2026-03-04 -before:2026-01-02"},
      {"foo:bar", "\" foo:bar\""},
      {"(a b) OR c", "((a b) OR c)"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed query tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(canonical(c.query), c.want) << c.query;
}

TEST(ServerQuery, QuotedValueLosesInnerQuotes) {
  // The term is built directly, so its value really contains quote marks. The output puts its own
  // quotes around the value, and an inner one would end it early, so query_text drops them.
  query::QueryExpr term =
      query::QueryExpr::make_text("say \"hi\"", true, query::TextField::Subject);
  auto text = query_text(term, {});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "subject:\"say hi\"");
  // Whole hours are the smallest unit expected here: 600 seconds is ten minutes, yet the text is
  // older_than:1h and not 0h. The false picks older_than over newer_than.
  query::QueryExpr age = query::QueryExpr::make_age(600, false);
  EXPECT_EQ(*query_text(age, {}), "older_than:1h");
}

// Leaves the actions at their defaults, which export refuses as a rule that does nothing. Each
// test therefore sets the actions it is about.
settings::Rule rule_for(std::string query) {
  settings::Rule r;
  r.name = "V";
  r.query = std::move(query);
  return r;
}

// Exports for mailbox 7, whose name "Work Mail" reappears in the refusal about moves. The seq
// argument ends up as "pos" in the JSON. Keys are written in sorted order, so the expected text
// doesn't depend on the order in which they were set.
std::string exported(const settings::Rule& r, int64_t seq = 2) {
  auto out = export_rule(r, 7, "Work Mail", seq, kTags);
  return out.ok() ? util::json::write_sorted(*out) : "refused: " + out.error().message();
}

TEST(ExportRule, ActionsInOrderAndRefusals) {
  settings::Rule r = rule_for("from:a");
  r.actions.mark_read = true;
  r.actions.category = "Work";
  r.stop = true;
  // The position -3 comes out as 0. Order matters within the actions array: stop is written last,
  // after the read and tag steps. A tag carries both the readable value and the keyword made from
  // it.
  EXPECT_EQ(
      exported(r, -3),
      R"({"actions":[{"type":"read"},{"keyword":"$Tag_Work","type":"tag","value":"Work"},{"type":"stop"}],)"
      R"("enabled":true,"name":"V","pos":0,"query":"from:a"})");

  settings::Rule fw = rule_for("from:a");
  // With mark_read also set, the rule would still have something to do without the forward. It is
  // refused as a whole instead of being exported with one action missing.
  fw.actions.mark_read = true;
  fw.actions.forward_to = "x@y";
  EXPECT_EQ(
      exported(fw),
      "refused: Vintrelay rules can't forward mail yet. Untick \"Forward to\" or run this rule "
      "in Tamsivane.");
  // A forward address of blanks counts as none, so the remaining mark_read is exported. Searching
  // for "{" with rfind from position 0 checks that the text starts with a JSON object and not with
  // "refused: ".
  fw.actions.forward_to = "   ";
  EXPECT_EQ(exported(fw).rfind("{", 0), 0u);

  // Mute alone gets its own explanation, not the general message for a rule without actions.
  settings::Rule mute = rule_for("from:a");
  mute.actions.mute = true;
  EXPECT_EQ(exported(mute),
            "refused: \"Don't notify\" on its own only works in Tamsivane. On the server, mark it "
            "read or move it instead (Tamsivane won't notify for either).");
  // Stop alone doesn't count as something to do.
  settings::Rule stop = rule_for("from:a");
  stop.stop = true;
  EXPECT_EQ(exported(stop), "refused: Choose at least one thing for the rule to do.");

  settings::Rule move = rule_for("from:a");
  move.actions.flag = true;
  // This folder id belongs to mailbox 8 while the export is for mailbox 7. The flag action doesn't
  // rescue the rule.
  move.actions.dest.v = settings::Dest::Move{imap::folder_id(8, "Other")};
  EXPECT_EQ(exported(move), "refused: Vintrelay rules can only move mail within Work Mail.");
  // An id that isn't in the form made by imap::folder_id can't be tied to mailbox 7 and gets the
  // same refusal.
  move.actions.dest.v = settings::Dest::Move{"graph-folder-id"};
  EXPECT_EQ(exported(move), "refused: Vintrelay rules can only move mail within Work Mail.");
  // The id holds the encoded mailbox name, while the rule object must hold the readable one. The
  // expected "Reçus" shows that export decodes it again.
  move.actions.dest.v =
      settings::Dest::Move{imap::folder_id(7, imap::encode_mailbox_name("Reçus"))};
  EXPECT_EQ(
      exported(move),
      R"({"actions":[{"type":"flag"},{"type":"move","value":"Reçus"}],"enabled":true,"name":"V","pos":2,"query":"from:a"})");
  move.actions.dest.v = settings::Dest::Delete{};
  EXPECT_NE(exported(move).find(R"({"type":"delete"})"), std::string::npos);
}

std::vector<store::Folder> folders() {
  auto f = [](int64_t mailbox, std::string name, std::optional<std::string> wk) {
    store::Folder out;
    out.id = imap::folder_id(mailbox, imap::encode_mailbox_name(name));
    out.mailbox_id = mailbox;
    out.well_known = std::move(wk);
    return out;
  };
  // The order is deliberate for the lookup: mailbox 8 has a Receipts folder listed before that of
  // mailbox 7. A search by name alone would stop at the wrong one, and the move case below expects
  // imap:7:Receipts.
  return {f(8, "Receipts", std::nullopt), f(7, "Archive", "archive"),
          f(7, "Receipts", std::nullopt)};
}

// Imports for mailbox 7 and joins query, actions and an optional " stop" into one line, or gives
// the reason for a refusal.
std::string imported(const std::string& raw) {
  auto value = util::json::parse(raw);
  EXPECT_TRUE(value.ok());
  auto r = import_rule("41", *value, 7, folders(), kTags);
  if (!r.ok()) return "reason: " + r.error().message();
  return r->query + " | " + settings::debug_text(r->actions) + (r->stop ? " stop" : "");
}

TEST(ImportRule, ActionsAndReasons) {
  // Folder names match without regard to case, and a match on the well-known archive folder
  // becomes Archive, not a Move. A tag's keyword wins over its value: $Tag_Two=20words is read as
  // "Two words" although the value is x. When delete is followed by archive, Archive remains. The
  // reasons starting "It can't be represented exactly" repeat the wording export uses, so a change
  // to those messages has to be made here too.
  const struct {
    const char* raw;
    const char* want;
  } cases[] = {
      {R"({"query":"from:a","actions":[{"type":"tag","value":"Work"}]})",
       R"(from:a | Actions { dest: Stay, mark_read: false, flag: false, category: "Work", forward_to: "", mute: false })"},
      {R"({"query":"from:a","actions":[{"type":"tag","value":"x","keyword":"$Tag_Two=20words"}]})",
       R"(from:a | Actions { dest: Stay, mark_read: false, flag: false, category: "Two words", forward_to: "", mute: false })"},
      {R"({"query":"from:a","actions":[{"type":"tag","value":"Two words"}]})",
       R"(reason: It tags mail "Two words", which Vintrelay Mail and Tamsivane store differently.)"},
      {R"({"query":"from:a","actions":[{"type":"move","value":"ARCHIVE"}]})",
       R"(from:a | Actions { dest: Archive, mark_read: false, flag: false, category: "", forward_to: "", mute: false })"},
      {R"({"query":"from:a","actions":[{"type":"read"},{"type":"move","value":"receipts"},{"type":"stop"}]})",
       R"(from:a | Actions { dest: Move("imap:7:Receipts"), mark_read: true, flag: false, category: "", forward_to: "", mute: false } stop)"},
      {R"({"query":"from:a","actions":[{"type":"move","value":"Nowhere"}]})",
       R"(reason: It moves mail to "Nowhere", a folder Tamsivane hasn't synced.)"},
      {R"({"query":"from:a","actions":[{"type":"delete"},{"type":"archive"},{"type":"flag"}]})",
       R"(from:a | Actions { dest: Archive, mark_read: false, flag: true, category: "", forward_to: "", mute: false })"},
      {R"({"query":"from:a","actions":[{"type":"forward","value":"x@y"}]})",
       "reason: It uses an action Tamsivane doesn't have (forward)."},
      {R"({"query":"from:a","actions":[{"value":"x"}]})",
       "reason: It uses an action Tamsivane doesn't have ()."},
      {R"({"query":"   ","actions":[{"type":"read"}]})", "reason: It has no conditions."},
      {R"({"query":7,"actions":[{"type":"read"}]})", "reason: It has no conditions."},
      {R"({"query":"from:(a","actions":[{"type":"read"}]})",
       "reason: Tamsivane doesn't understand its conditions (A ( isn't closed)."},
      {R"({"query":"from:a","actions":[{"type":"stop"}]})",
       "reason: It can't be represented exactly: Choose at least one thing for the rule to do."},
      {R"({"query":"mailbox:x","actions":[{"type":"read"}]})",
       "reason: It can't be represented exactly: Vintrelay rules can't check mailbox: (a server "
       "rule "
       "only sees its own mailbox)."},
  };
  for (const auto& c : cases) EXPECT_EQ(imported(c.raw), c.want) << c.raw;
}

TEST(ImportRule, MadeRule) {
  auto value = util::json::parse(
      R"({"id":41,"name":"N","enabled":false,"query":"From:A","hits":12,"actions":[{"type":"read"}]})");
  ASSERT_TRUE(value.ok());
  // Empty folder and tag lists are enough, since marking as read looks up neither.
  auto r = import_rule("41", *value, 7, {}, {});
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The service's id goes to server_id, and the local id stays empty.
  EXPECT_EQ(r->id, "");
  EXPECT_EQ(r->server_id, "41");
  EXPECT_EQ(r->name, "N");
  EXPECT_FALSE(r->enabled);
  EXPECT_EQ(r->query, "From:A");  // kept as the service wrote it
  // The mailbox comes from the argument 7, as the JSON names none.
  EXPECT_EQ(r->mailboxes, std::vector<int64_t>{7});
  EXPECT_EQ(r->hits, 12u);
  EXPECT_TRUE(r->server);
  // The hit count is unsigned in the rule, so -1 must become 0 and not wrap to a huge number.
  auto negative = util::json::parse(R"({"query":"a","hits":-1,"actions":[{"type":"read"}]})");
  EXPECT_EQ(import_rule("1", *negative, 7, {}, {})->hits, 0u);
}

TEST(DescribeRule, Words) {
  // The description is made from the raw object, so it also covers rules that import would refuse.
  // An unknown type is shown by its own name, a null type is left out, and the tag is named by its
  // value although its keyword is malformed.
  auto value = util::json::parse(
      R"({"query":"from:a","actions":[{"type":"read"},{"type":"flag"},{"type":"tag","value":"v","keyword":"bad"},)"
      R"({"type":"move","value":"Box"},{"type":"archive"},{"type":"delete"},{"type":"stop"},{"type":null},{"type":"odd"}]})");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(describe_rule(*value),
            "from:a → mark read, flag, tag v, move to Box, archive, delete, stop, odd");
  // A query that isn't a string counts as empty text, which is why the expected line starts with a
  // blank before the arrow.
  auto bare = util::json::parse(R"({"query":5})");
  EXPECT_EQ(describe_rule(*bare), " → no actions");
}

}  // namespace
}  // namespace vnr_rules
