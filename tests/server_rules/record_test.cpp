// Listed rule objects as ServerRule records, switch bodies and the choice of
// converter by mailbox kind.
#include <gtest/gtest.h>

#include "server_rules/server_rules.hpp"
#include "util/json_tree.hpp"

namespace server_rules {
namespace {

// Each test goes through this one parse, so the expectations cover both recognising the form and
// reading the members.
ServerRule parsed(std::string_view text) { return parse_server_rule_text(text); }

// An integer id becomes its decimal text, and a string id is kept as it is. A number with a
// fraction gives an empty id.
TEST(ParseServerRule, VintrelayIds) {
  EXPECT_EQ(parsed(R"({"query":"x","id":42})").id, "42");
  EXPECT_EQ(parsed(R"({"query":"x","id":-7})").id, "-7");
  EXPECT_EQ(parsed(R"({"query":"x","id":3.5})").id, "");
  EXPECT_EQ(parsed(R"({"query":"x","id":"abc"})").id, "abc");
  // This is 2^64 - 1, beyond the signed 64-bit range. The id comes out empty instead of wrapping
  // to "-1".
  EXPECT_EQ(parsed(R"({"query":"x","id":18446744073709551615})").id, "");
  EXPECT_EQ(parsed(R"({"id":12})").id, "");  // Graph form: only strings
}

// A query member picks the hosted form even when its value is null. That form takes name and pos,
// and leaves isReadOnly and hasError unread.
TEST(ParseServerRule, FormChosenByQueryMember) {
  ServerRule v = parsed(
      R"({"query":null,"name":"N","pos":3,"enabled":false,"isReadOnly":true,"hasError":true})");
  EXPECT_TRUE(v.hosted);
  EXPECT_EQ(v.name, "N");
  EXPECT_EQ(v.position, 3);
  EXPECT_FALSE(v.enabled);
  EXPECT_FALSE(v.read_only);
  EXPECT_FALSE(v.has_error);

  // Without a query member the Graph names apply: displayName and sequence instead of name and
  // pos. No isEnabled is given here, so enabled stays true.
  ServerRule g =
      parsed(R"({"id":"g1","displayName":"D","sequence":2.0,"isReadOnly":true,"hasError":true})");
  EXPECT_FALSE(g.hosted);
  EXPECT_EQ(g.id, "g1");
  EXPECT_EQ(g.name, "D");
  EXPECT_EQ(g.position, 0);  // a float is unreadable
  EXPECT_TRUE(g.enabled);
  EXPECT_TRUE(g.read_only);
  EXPECT_TRUE(g.has_error);
  // The raw object keeps what the fields couldn't take: sequence is still 2.0 here although
  // position fell back to 0.
  EXPECT_EQ(util::json::write_sorted(g.raw),
            R"({"displayName":"D","hasError":true,"id":"g1","isReadOnly":true,"sequence":2.0})");

  // An array, a bare string and broken text all give a default record, not an error, and that
  // default is enabled.
  for (std::string_view text : {"[1]", "\"x\"", "not json"}) {
    ServerRule odd = parsed(text);
    EXPECT_EQ(odd.id, "");
    EXPECT_EQ(odd.name, "");
    EXPECT_EQ(odd.position, 0);
    EXPECT_TRUE(odd.enabled);
    EXPECT_FALSE(odd.read_only || odd.has_error || odd.hosted);
  }
}

// The form read earlier decides the member name, so a record must come from the right form before
// its switch body is built.
TEST(EnabledBody, OneMemberByForm) {
  EXPECT_EQ(util::json::write_sorted(enabled_body(parsed(R"({"query":"a"})"), false)),
            R"({"enabled":false})");
  EXPECT_EQ(util::json::write_sorted(enabled_body(parsed(R"({"id":"x"})"), false)),
            R"({"isEnabled":false})");
}

TEST(ExportRule, ConverterAndArchiveFolderByKind) {
  settings::Rule rule;
  rule.name = "Old";
  rule.query = "from:a";
  rule.actions.dest.v = settings::Dest::Archive{};
  store::Mailbox primary;
  primary.id = 1;
  primary.kind = store::MailboxKind::Primary;
  auto folder = [](std::string id, int64_t mailbox, std::optional<std::string> wk) {
    store::Folder f;
    f.id = std::move(id);
    f.mailbox_id = mailbox;
    f.well_known = std::move(wk);
    return f;
  };
  // Another mailbox's archive and a capitalised well-known name don't count.
  std::vector<store::Folder> folders = {folder("other", 2, "archive"), folder("caps", 1, "Archive"),
                                        folder("arch1", 1, "archive"),
                                        folder("arch2", 1, "archive")};
  // Two folders qualify, arch1 and arch2, and the earlier one in the list is taken.
  auto graph = export_rule(rule, primary, 4, folders, {});
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  EXPECT_NE(util::json::write_sorted(*graph).find(R"("moveToFolder":"arch1")"), std::string::npos);
  // With neither folder counting, an archive destination has no id to name, so the export fails.
  EXPECT_FALSE(export_rule(rule, primary, 4, {folders[0], folders[1]}, {}).ok());

  store::Mailbox imap = primary;
  imap.kind = store::MailboxKind::Imap;
  auto hosted = export_rule(rule, imap, 4, {}, {});  // no folder looked for
  ASSERT_TRUE(hosted.ok()) << hosted.error().message();
  EXPECT_EQ(
      util::json::write_sorted(*hosted),
      R"({"actions":[{"type":"archive"}],"enabled":true,"name":"Old","pos":4,"query":"from:a"})");
}

TEST(ImportServerRule, ReadOnlyGraphRulesAreRefusedHostedNever) {
  ServerRule ro = parsed(R"({"id":"g","isReadOnly":true})");
  auto refused = import_server_rule(ro, 1, {}, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "This rule was made in a way Exchange won't let other apps edit.");
  // Reading the hosted form left read_only false despite isReadOnly being true, so the refusal
  // above can't trigger. The numeric id 5 arrives as the text "5".
  ServerRule hosted =
      parsed(R"({"id":5,"query":"from:a","isReadOnly":true,"actions":[{"type":"read"}]})");
  auto imported = import_server_rule(hosted, 1, {}, {});
  ASSERT_TRUE(imported.ok()) << imported.error().message();
  EXPECT_EQ(imported->server_id, "5");
}

}  // namespace
}  // namespace server_rules
