#include "query/sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/parse.hpp"
#include "tz_guard.hpp"

namespace query {
namespace {

// The condition followed by its parameters, texts in brackets, as
// "cond | [text] 42".
std::string compiled(std::string_view text, int64_t now = 1000000,
                     FullTextForm form = FullTextForm::Subquery) {
  auto q = parse(text);
  if (!q.ok()) return "error: " + q.error().message();
  if (!q->has_value()) return "none";
  std::vector<SqlParam> params;
  auto sql = to_sql(**q, params, now, form);
  if (!sql.ok()) return "error: " + sql.error().message();
  std::string out = *sql;
  if (!params.empty()) out += " |";
  for (const auto& p : params) {
    if (const auto* s = std::get_if<std::string>(&p))
      out += " [" + *s + "]";
    else if (const auto* hits = std::get_if<FullTextHits>(&p))
      out += " hits[" + hits->match + "]";
    else
      out += " " + std::to_string(std::get<int64_t>(p));
  }
  return out;
}

struct Case {
  const char* text;
  const char* want;
};

TEST(QuerySql, EveryNodeKind) {
  const std::string us = "\x1f";
  const std::string fts = "(m.rid IN (SELECT rowid FROM msg_fts WHERE msg_fts MATCH ?))";
  const struct {
    const char* text;
    std::string want;
  } cases[] = {
      {"hello", fts + " | [\"hello\"*]"},
      // The words of one field under one AND are one match.
      {"Hello World", "(" + fts + ") | [\"hello\"* AND \"world\"*]"},
      {"from:ann budget is:unread from:lee -plan \"big day\"",
       "(" + fts + " AND " + fts + " AND (m.is_read=0) AND (NOT " + fts + ")) | " +
           "[sender : \"ann\"* AND sender : \"lee\"*] [\"budget\"* AND \"big day\"*] " +
           "[\"plan\"*]"},
      {"from:ann@x.com from:lee",
       "((lower(m.from_addr)=?) AND " + fts + ") | [ann@x.com] [sender : \"lee\"*]"},
      {"ann.lee", fts + " | [\"ann\"* AND \"lee\"*]"},
      {"from:Bob@X.com", "(lower(m.from_addr)=?) | [bob@x.com]"},
      {"to:\"bob@x.com\"",
       "(EXISTS (SELECT 1 FROM json_each(m.to_json) WHERE "
       "lower(json_extract(value,'$.address'))=?)) | [bob@x.com]"},
      {"\"quarterly rep\"", fts + " | [\"quarterly rep\"*]"},
      {"from:ann.lee", fts + " | [sender : \"ann\"* AND sender : \"lee\"*]"},
      {"from:\"Ann Lee\"", fts + " | [sender : \"ann lee\"*]"},
      {"subject:re:hi", fts + " | [subject : \"re\"* AND subject : \"hi\"*]"},
      {"body:x", fts + " | [body : \"x\"*]"},
      {"\",.;\"", "1"},
      {"-", "1"},
      {"NOT ,", "(NOT 1)"},
      {"to:ann", "(lower(m.to_json) LIKE ? ESCAPE '\\') | [%ann%]"},
      {"cc:a%b_c\\d", "(lower(m.cc_json) LIKE ? ESCAPE '\\') | [%a\\%b\\_c\\\\d%]"},
      {"category:red", "(m.categories LIKE ? ESCAPE '\\') | [%red%]"},
      {"category:\"Red\"",
       "((char(31) || m.categories || char(31)) LIKE ? ESCAPE '\\') | [%" + us + "red" + us + "%]"},
      {"tag:\"50%\"", "((char(31) || m.categories || char(31)) LIKE ? ESCAPE '\\') | [%" + us +
                          "50\\%" + us + "%]"},
      {"is:unread", "(m.is_read=0)"},
      {"is:read", "(m.is_read=1)"},
      {"is:flagged", "(m.flag=1)"},
      {"is:unflagged", "(m.flag=0)"},
      {"is:complete", "(m.flag=2)"},
      {"is:important", "(m.importance=2)"},
      {"importance:low", "(m.importance=0)"},
      {"has:attachment", "(m.has_attachments=1)"},
      {"has:noattachment", "(m.has_attachments=0)"},
      {"newer_than:1d", "(m.received>=?) | 913600"},
      {"older_than:1d", "(m.received<?) | 913600"},
      {"after:2026-11-10", "(m.received>=?) | 1794268800"},
      {"before:2026-11-10", "(m.received<?) | 1794268800"},
      {"mb:Work_1",
       "(m.mailbox_id IN (SELECT id FROM mailboxes WHERE address LIKE ? ESCAPE '\\' OR "
       "display_name LIKE ? ESCAPE '\\')) | [%work\\_1%] [%work\\_1%]"},
      {"folder:trash",
       "(m.folder_id IN (SELECT id FROM folders WHERE well_known=? OR lower(name)=?)) | "
       "[deleteditems] [trash]"},
      {"in:\"Deleted Items\"",
       "(m.folder_id IN (SELECT id FROM folders WHERE well_known=? OR lower(name)=?)) | "
       "[deleteditems] [deleted items]"},
      {"in:projects",
       "(m.folder_id IN (SELECT id FROM folders WHERE well_known=? OR lower(name)=?)) | "
       "[projects] [projects]"},
      {"-hello", "(NOT " + fts + ") | [\"hello\"*]"},
      {"is:read OR is:flagged newer:2h",
       "((m.is_read=1) OR ((m.flag=1) AND (m.received>=?))) | 992800"},
  };
  TzGuard tz("UTC");
  for (const auto& c : cases) EXPECT_EQ(compiled(c.text), c.want) << c.text;
}

TEST(QuerySql, AgeNeverOverflows) {
  // The largest span parse_age accepts still gives a bound, not a wrap-around.
  EXPECT_EQ(compiled("newer_than:2562047788015215h", -1000000),
            "(m.received>=?) | " + std::to_string(std::numeric_limits<int64_t>::min()));
}

// Only full-text terms change with the form; their parameter stays the match
// expression, for the caller to read hits from.
TEST(QuerySql, FullTextForms) {
  EXPECT_EQ(compiled("-from:ann is:unread", 0, FullTextForm::Probe),
            "((NOT (tv_rowid_in(?, m.rid))) AND (m.is_read=0)) | hits[sender : \"ann\"*]");
  EXPECT_EQ(compiled("\"big plan\" OR older_than:1d", 100000, FullTextForm::Listed),
            "((m.rid IN (SELECT value FROM json_each(?))) OR (m.received<?)) | "
            "hits[\"big plan\"*] 13600");
  EXPECT_EQ(compiled("-", 0, FullTextForm::Probe), "1");
}

// The match without its prefixes, and the words whose prefix it drops, for
// the store to use where no longer term starts with them; none outside ASCII.
TEST(QuerySql, WholeWordForms) {
  const struct {
    const char* text;
    const char* exact;
    std::vector<std::string> prefixes;
  } cases[] = {
      {"Payroll42", "\"payroll42\"", {"payroll42"}},
      {"ann.lee", "\"ann\" AND \"lee\"", {"ann", "lee"}},
      {"from:person12", "sender : \"person12\"", {"person12"}},
      {"\"quarterly rep\"", "\"quarterly rep\"", {"rep"}},
      {"café", "", {}},
      {"budget payroll42", "\"budget\" AND \"payroll42\"", {"budget", "payroll42"}},
      {"budget café", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = parse(c.text);
    ASSERT_TRUE(q.ok() && q->has_value());
    std::vector<SqlParam> params;
    ASSERT_TRUE(to_sql(**q, params, 0, FullTextForm::Probe).ok());
    ASSERT_EQ(params.size(), 1u);
    const auto& hits = std::get<FullTextHits>(params[0]);
    EXPECT_EQ(hits.exact, c.exact);
    EXPECT_EQ(hits.prefixes, c.prefixes);
  }
}

// A word too short for the two-letter superset beside longer ones of the
// same field: one term, with no superset for any of them (the store then
// reads the match itself), never a superset or a test missing a word.
TEST(QuerySql, AOneLetterWordBesideLongerOnes) {
  for (const char* text : {"plan q", "q plan", "\"a b\" budget", "budget \"a b\"",
                           "from:q from:ann"}) {
    SCOPED_TRACE(text);
    auto q = parse(text);
    ASSERT_TRUE(q.ok() && q->has_value());
    std::vector<SqlParam> params;
    ASSERT_TRUE(to_sql(**q, params, 0, FullTextForm::Probe).ok());
    ASSERT_EQ(params.size(), 1u);
    const auto& hits = std::get<FullTextHits>(params[0]);
    EXPECT_EQ(hits.filter, "");
    EXPECT_EQ(hits.holds, "");
  }
}

// What the store may start a phrase from: the words it reads whole, in the
// term's field, and whether every row of the query holds the term.
TEST(QuerySql, WholePartOfAPhraseAndWhetherItIsRequired) {
  const struct {
    const char* text;
    std::vector<std::string> whole_parts;  // each full-text term's
    std::vector<bool> required;
  } cases[] = {
      {"\"quarterly rep\"", {"\"quarterly\""}, {true}},
      {"\"one two three\" is:unread", {"\"one two\""}, {true}},
      {"subject:\"big plan\"", {"subject : \"big\""}, {true}},
      {"plan budget", {""}, {true}},
      {"\"plan\"", {""}, {true}},
      // Joined with a term of the same field: either part holds both's rows.
      {"\"a b c\" budget", {"\"a b\""}, {true}},
      {"\"a b\" \"c d\"", {"\"a\" AND \"c\""}, {true}},
      {"\"a b\" OR is:flagged", {"\"a\""}, {false}},
      {"-\"a b\" from:ann", {"\"a\"", ""}, {false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = parse(c.text);
    ASSERT_TRUE(q.ok() && q->has_value());
    std::vector<SqlParam> params;
    ASSERT_TRUE(to_sql(**q, params, 0, FullTextForm::Probe).ok());
    std::vector<std::string> parts;
    std::vector<bool> required;
    for (const auto& p : params)
      if (const auto* hits = std::get_if<FullTextHits>(&p)) {
        parts.push_back(hits->whole_part);
        required.push_back(hits->required);
      }
    EXPECT_EQ(parts, c.whole_parts);
    EXPECT_EQ(required, c.required);
  }
}

TEST(QuerySql, WellKnownFolderNames) {
  const Case cases[] = {{"inbox", "inbox"},          {"draft", "drafts"},
                        {"drafts", "drafts"},        {"sent", "sentitems"},
                        {"sent items", "sentitems"}, {"deleted", "deleteditems"},
                        {"trash", "deleteditems"},   {"deleted items", "deleteditems"},
                        {"archive", "archive"},      {"spam", "junkemail"},
                        {"junk", "junkemail"},       {"junk email", "junkemail"},
                        {"outbox", "outbox"},        {"receipts", "receipts"}};
  for (const auto& c : cases) EXPECT_EQ(well_known_folder_name(c.text), c.want) << c.text;
}

TEST(QuerySql, TreeTooDeepIsRefused) {
  QueryExpr e = QueryExpr::make_is(IsKind::Unread);
  for (int i = 0; i < kMaxDepth; ++i) e = QueryExpr::make_not(std::move(e));
  std::vector<SqlParam> params{int64_t{7}};
  auto sql = to_sql(e, params, 0);
  ASSERT_FALSE(sql.ok());
  EXPECT_EQ(sql.error().message(), "The query is nested too deeply");
  EXPECT_EQ(params.size(), 1u);  // nothing appended by a failed compile
}

}  // namespace
}  // namespace query
