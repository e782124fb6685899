/*
 * Feeds raw IMAP server lines to parse_response and checks the result, either directly or through
 * helpers that turn parsed responses into typed records. Helpers that need several responses read
 * them from a CommandResult, whose untagged list the tests fill by hand, so no connection is
 * involved. ASSERT checks come before dereferences because they leave the test on failure, while
 * EXPECT lets it continue. The last test covers the opposite direction, quoting strings for
 * output.
 */
#include "imap/wire.hpp"

#include <gtest/gtest.h>

namespace imap {
namespace {

TEST(ImapWire, StatusResponsesWithCodes) {
  auto r = parse_response("* OK [UIDNEXT 42] Predicted next UID");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->tag, "*");
  EXPECT_EQ(r->keyword, "OK");
  EXPECT_EQ(r->code, "UIDNEXT");
  EXPECT_EQ(r->code_args, "42");
  EXPECT_EQ(r->text, "Predicted next UID");
  auto tagged = parse_response("a3 NO [TRYCREATE] Mailbox doesn't exist");
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(tagged->tag, "a3");
  EXPECT_EQ(tagged->keyword, "NO");
  EXPECT_EQ(tagged->code, "TRYCREATE");
}

TEST(ImapWire, ListLinesWithNilDelimiterQuotedAndLiteralNames) {
  // An unquoted NIL delimiter must come back as nullopt, not as text. Backslash escapes are undone
  // in quoted names, but a literal is taken verbatim: {9} covers the nine bytes of Quo"te\me after
  // the CRLF.
  struct Case {
    const char* raw;
    std::vector<std::string> attributes;
    std::optional<std::string> delimiter;
    std::string name;
  } cases[] = {
      {"* LIST (\\HasNoChildren) \"/\" INBOX", {"\\HasNoChildren"}, "/", "INBOX"},
      {"* LIST (\\Noselect \\HasChildren) \"/\" \"[Gmail]\"",
       {"\\Noselect", "\\HasChildren"},
       "/",
       "[Gmail]"},
      {"* LIST () NIL Flat", {}, std::nullopt, "Flat"},
      {"* LIST () \".\" {9}\r\nQuo\"te\\me", {}, ".", "Quo\"te\\me"},
      {"* LIST () \"/\" \"a \\\"b\\\" \\\\c\"", {}, "/", "a \"b\" \\c"},
  };
  for (const auto& c : cases) {
    auto r = parse_response(c.raw);
    ASSERT_TRUE(r.ok()) << c.raw;
    auto e = list_entry(*r);
    ASSERT_TRUE(e) << c.raw;
    EXPECT_EQ(e->attributes, c.attributes) << c.raw;
    EXPECT_EQ(e->delimiter, c.delimiter) << c.raw;
    EXPECT_EQ(e->name, c.name) << c.raw;
  }
}

TEST(ImapWire, FetchWithSectionAndLiteral) {
  // The literal's 21 bytes are 17 for the header line plus two CRLFs, so the final parenthesis
  // closes the FETCH list and is not data.
  auto r = parse_response(
      "* 3 FETCH (UID 17 FLAGS (\\Seen $Tag_Red) BODY[HEADER.FIELDS (MESSAGE-ID)] "
      "{21}\r\nMessage-ID: <a@b>\r\n\r\n)");
  ASSERT_TRUE(r.ok());
  CommandResult result;
  result.untagged.push_back(*r);
  auto records = fetch_records(result);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].seq, 3u);
  EXPECT_EQ(records[0].uid(), 17u);
  EXPECT_EQ(records[0].flags(), (std::vector<std::string>{"\\Seen", "$Tag_Red"}));
  // The opening part of the item name is enough to find the section.
  EXPECT_EQ(records[0].section("BODY["), "Message-ID: <a@b>\r\n\r\n");
}

TEST(ImapWire, StatusSelectAndSearchAnswers) {
  CommandResult result;
  for (const char* line :
       {"* FLAGS (\\Answered \\Seen)", "* 5 EXISTS", "* 1 RECENT",
        "* OK [UIDVALIDITY 3857529045] UIDs valid", "* OK [UIDNEXT 4392] Predicted",
        "* OK [HIGHESTMODSEQ 715194045007] Highest", "* OK [PERMANENTFLAGS (\\Seen \\*)] Ok",
        "* SEARCH 2 84 882", "* STATUS \"Sent Items\" (MESSAGES 231 UNSEEN 3)"}) {
    auto r = parse_response(line);
    ASSERT_TRUE(r.ok()) << line;
    result.untagged.push_back(*r);
  }
  auto info = select_info(result);
  EXPECT_EQ(info.exists, 5u);
  EXPECT_EQ(info.recent, 1u);
  // This value exceeds the signed 32-bit maximum of 2147483647, and the HIGHESTMODSEQ below needs
  // 64 bits.
  EXPECT_EQ(info.uidvalidity, 3857529045u);
  EXPECT_EQ(info.uidnext, 4392u);
  EXPECT_EQ(info.highestmodseq, 715194045007u);
  EXPECT_EQ(info.permanent_flags, (std::vector<std::string>{"\\Seen", "\\*"}));
  EXPECT_EQ(search_uids(result), (std::vector<uint32_t>{2, 84, 882}));
  // Relies on the STATUS line being last in the list above.
  auto status = status_info(result.untagged.back());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->name, "Sent Items");
  EXPECT_EQ(status->items["MESSAGES"], 231u);
  EXPECT_EQ(status->items["UNSEEN"], 3u);
}

TEST(ImapWire, BadSyntaxIsAnError) {
  // The third input announces 10 literal bytes but only 6 follow.
  for (const char* line :
       {"", "* LIST (unclosed", "* 3 FETCH (BODY[] {10}\r\nshort)", "* STATUS \"open"})
    EXPECT_FALSE(parse_response(line).ok()) << line;
}

TEST(ImapWire, QuotingEscapesAndRefusesLineBreaks) {
  EXPECT_EQ(*quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(*quote(""), "\"\"");
  EXPECT_FALSE(quote("a\r\nb").ok());
  // The explicit length keeps the NUL in the string; without it the constructor would stop at "a".
  EXPECT_FALSE(quote(std::string("a\0b", 3)).ok());
}

}  // namespace
}  // namespace imap
