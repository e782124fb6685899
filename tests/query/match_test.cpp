/*
 * Checks the in-memory matcher, which decides whether one message fits a parsed query. The fixture
 * holds a sample message and a context made from it; each check parses a query text and runs the
 * tree against that context, so these tests lean on the parser too. The helpers for words,
 * recipients and text terms are also tested directly, as is the depth limit.
 */
#include "query/match.hpp"

#include <gtest/gtest.h>

#include <string>

#include "query/parse.hpp"

namespace query {
namespace {

// The default values are what the tables below are written against; changing one changes which
// queries should match.
struct Mail {
  std::string subject = "Quarterly report draft";
  std::string from_name = "Ann Lee";
  std::string from_addr = "ann.lee@example.com";
  std::vector<model::Recipient> to{{"Bo Ström", "bo@example.org"}};
  std::vector<model::Recipient> cc{{"", "cc@example.net"}};
  int64_t received = 1000000;
  std::string preview = "Numbers attached, see résumé";
  bool is_read = false;
  model::FlagStatus flag = model::FlagStatus::Flagged;
  model::Importance importance = model::Importance::High;
  bool has_attachments = true;
  std::vector<std::string> categories{"Red", "Ärende"};
};

class QueryMatch : public ::testing::Test {
 protected:
  // The mailbox and folder names aren't fields of the message, so they are added by hand. The
  // well-known folder name is left unset, and one test depends on that.
  QueryMatch() {
    ctx_ = context_of(mail_);
    ctx_.mailbox_address = "Work@Example.com";
    ctx_.mailbox_name = "Work";
    ctx_.folder_name = "Deleted Items";
  }
  // Parses and matches in one step. By default now equals the time the message was received, so
  // its age is zero. A text that fails to parse, or holds no query, is reported as a failure and
  // then returns false.
  bool hit(std::string_view text, int64_t now = 1000000) {
    auto q = parse(text);
    EXPECT_TRUE(q.ok() && q->has_value()) << text;
    if (!q.ok() || !q->has_value()) return false;
    auto r = matches(**q, ctx_, now);
    EXPECT_TRUE(r.ok());
    return r.ok() && *r;
  }
  Mail mail_;
  MatchContext ctx_;
};

TEST_F(QueryMatch, TextFields) {
  // Unquoted words match by prefix, in any order and across fields. A quoted category has to match
  // whole, so "re" finds Red only without quotes. A full address in from: or to: must be equal
  // apart from case, while a partial one goes by words.
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {"quart", true},
      {"report ann", true},         // words in different fields
      {"\"report ann\"", false},    // a phrase stays in one field
      {"\"quarterly rep\"", true},  // last word of a phrase is a prefix
      {"\"quarterly draft\"", false},
      {"\"qua report\"", false},  // only the last word may be a prefix
      {"from:ann.lee", true},
      {"from:example", true},
      {"from:\"lee ann\"", true},  // name then address: "ann lee ann lee example com"
      {"from:bo", false},
      {"subject:report", true},
      {"subject:numbers", false},
      {"body:numbers", true},  // no body text: the preview stands in
      {"résumé", true},
      {"resume", false},  // diacritics compare exactly in memory
      {",,,", true},      // no word: every message
      {"to:ström", true},
      {"to:STRÖM", true},
      {"to:bo@example", true},  // not a whole address: the word rule
      {"from:ann.lee@example.com", true},
      {"from:ANN.LEE@EXAMPLE.COM", true},
      {"from:lee@example.com", false},  // a whole address compares whole
      {"from:ann.lee@example.co", false},
      {"to:bo@example.org", true},
      {"to:o@example.org", false},
      {"cc:cc@example.net", true},
      {"to:address", false},  // JSON keys are not part of the text
      {"cc:cc@", true},
      {"cc:bo", false},
      {"category:red", true},
      {"category:re", true},
      {"category:\"re\"", false},
      {"category:\"red\"", true},
      {"tag:ärende", true},
      {"tag:\"ÄRENDE\"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(c.text), c.want) << c.text;
}

TEST_F(QueryMatch, BodyTextReplacesPreview) {
  const std::string body = "Full body about budgets";
  ctx_.body_text = body;
  EXPECT_TRUE(hit("body:budg"));
  // Once there is body text, body: no longer looks at the preview, where "numbers" stands.
  EXPECT_FALSE(hit("body:numbers"));
  EXPECT_TRUE(hit("numbers"));  // free text still searches the preview
}

TEST_F(QueryMatch, StatesAndTimes) {
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {"is:unread", true},
      {"is:read", false},
      {"is:flagged", true},
      {"is:unflagged", false},
      {"is:complete", false},
      {"is:important", true},
      {"is:low", false},
      {"has:attachment", true},
      {"has:noattachment", false},
      {"newer_than:1h", true},
      {"older_than:1h", false},
      {"NOT is:read", true},
      {"is:read OR is:flagged", true},
      {"is:read is:flagged", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(c.text), c.want) << c.text;
  // newer_than:1d at now = 1,086,400 keeps received >= 1,000,000 exactly.
  EXPECT_TRUE(hit("newer_than:1d", 1086400));
  // One second later the limit is 1,000,001, so the message stops being newer and becomes older.
  // The two never overlap at the boundary.
  EXPECT_FALSE(hit("newer_than:1d", 1086401));
  EXPECT_TRUE(hit("older_than:1d", 1086401));
}

TEST_F(QueryMatch, MailboxAndFolder) {
  EXPECT_TRUE(hit("mb:work@"));
  EXPECT_TRUE(hit("mailbox:wor"));
  EXPECT_FALSE(hit("mb:home"));
  // No well-known name: only the display name can match, and only whole.
  EXPECT_TRUE(hit("folder:\"deleted items\""));
  EXPECT_FALSE(hit("folder:trash"));
  EXPECT_FALSE(hit("in:deleted"));
  // With the well-known name set, "trash" and "deleted" both reach this folder, whatever its
  // display name is.
  ctx_.folder_well_known = "deleteditems";
  EXPECT_TRUE(hit("folder:trash"));
  EXPECT_TRUE(hit("in:deleted"));
  EXPECT_FALSE(hit("in:inbox"));
}

TEST(QueryMatchHelpers, WordsMatch) {
  // The last argument asks for a phrase. An empty needle matches any text.
  EXPECT_TRUE(words_match("anything", "", false));
  // Without a phrase the order is free and each word may be a prefix, but "lo" inside Hello isn't
  // enough.
  EXPECT_TRUE(words_match("Hello World", "wor hel", false));
  EXPECT_TRUE(words_match("Hello World", "he", false));
  EXPECT_FALSE(words_match("Hello World", "lo", false));
  EXPECT_TRUE(words_match("a b c d", "b c", true));
  // The words of a phrase must stand next to each other, and a phrase longer than the text can't
  // match.
  EXPECT_FALSE(words_match("a b c d", "b d", true));
  EXPECT_FALSE(words_match("a", "a b", true));
  // The last capital sigma has to meet the small form used at the end of a word.
  EXPECT_TRUE(words_match("ΟΔΟΣ", "οδος", true));
}

TEST(QueryMatchHelpers, RecipientsText) {
  EXPECT_EQ(recipients_text({}), "");
  // Name and address are joined by a space and so are recipients. An empty name keeps its space,
  // hence the two spaces before b@y.
  EXPECT_EQ(recipients_text({{"Ann", "a@x"}, {"", "b@y"}}), "Ann a@x  b@y");
}

TEST(QueryMatchHelpers, HasTextTerms) {
  // The tree lives in the temporary result, which lasts until the whole expression ends, so the
  // reference is good for this one call.
  auto has = [](const char* text) { return has_text_terms(**parse(text)); };
  EXPECT_TRUE(has("hello"));
  // A term counts however deep it lies below OR and NOT.
  EXPECT_TRUE(has("is:read OR NOT (a b)"));
  EXPECT_TRUE(has("body:x"));
  // Just free text and body: count; words tied to another field don't.
  EXPECT_FALSE(has("from:x subject:y to:z category:w"));
  EXPECT_FALSE(has("is:read newer:1d in:inbox mb:x"));
}

TEST(QueryMatchHelpers, TreeTooDeepIsRefused) {
  QueryExpr e = QueryExpr::make_text("x", false, TextField::Body);
  // Each turn wraps the tree once more, so the text ends up under kMaxDepth NOT nodes, the
  // smallest depth of this shape that is tested as refused.
  for (int i = 0; i < kMaxDepth; ++i) e = QueryExpr::make_not(std::move(e));
  MatchContext ctx;
  auto r = matches(e, ctx, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "The query is nested too deeply");
  EXPECT_TRUE(has_text_terms(e));  // an iterative walk: no limit needed
}

}  // namespace
}  // namespace query
