// The statements behind lists and counts use the indexes meant for them. A
// plan is SQLite's choice, so a changed statement or index can silently turn
// a page read into a sort of every match; these pin the plans, not times.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include "ops_fixture.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"

namespace store {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class PlansTest : public testing::MailCacheTest {
 protected:
  struct Ran {
    std::string sql, plan;
  };
  // Every statement the call runs with its plan, the plan's lines joined by
  // " / ". The full-text table's own statements are left out.
  template <class Call>
  std::vector<Ran> plans_of(Call call) {
    statements_.clear();
    sqlite3_trace_v2(
        db().db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* self, void* stmt, void*) {
          static_cast<PlansTest*>(self)->statements_.push_back(
              sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        this);
    call();
    sqlite3_trace_v2(db().db().handle(), 0, nullptr, nullptr);
    std::vector<Ran> out;
    // Without FTS5's own statements (its tables, and its reads of the text
    // view, which name 'main').
    for (const auto& sql : statements_)
      if ((sql.find("msg_fts_") == std::string::npos ||
           sql.find("FROM msg_fts_text ") != std::string::npos) &&
          sql.find("'main'") == std::string::npos)
        out.push_back({sql, plan(sql)});
    return out;
  }
  std::string plan(const std::string& sql) {
    auto stmt = db().db().prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    std::string out;
    while (stmt.ok()) {
      auto row = stmt->step();
      if (!row.ok() || !*row) break;
      if (!out.empty()) out += " / ";
      out += *stmt->text(3);
    }
    return out;
  }
  void fill(int n) {
    std::vector<Message> messages;
    const int64_t now = unix_now();
    for (int i = 0; i < n; ++i)
      messages.push_back(
          message("m" + std::to_string(i), work_, i % 2 ? "w-inbox" : "w-archive", now - i * 60));
    upsert(messages);
  }
  // The plan of the one statement whose text holds `part` and not `without`.
  static std::string plan_with(const std::vector<Ran>& ran, std::string_view part,
                               std::string_view without = "\x01") {
    std::string found;
    for (const auto& r : ran)
      if (r.sql.find(part) != std::string::npos && r.sql.find(without) == std::string::npos) {
        EXPECT_TRUE(found.empty()) << "two statements hold " << part;
        found = r.plan;
      }
    EXPECT_FALSE(found.empty()) << "no statement holds " << part;
    return found;
  }
  std::vector<Ran> search_plans(std::string text, std::optional<std::string> folder = {},
                                std::optional<int64_t> mailbox = {}) {
    return plans_of([&] {
      auto r =
          list_messages(db(), model::ListSource{model::ListSource::Search{text, mailbox, folder}},
                        false, 3, ListPlan{5});
      EXPECT_TRUE(r.ok()) << r.error().full();
    });
  }
  std::vector<std::string> statements_;
};

TEST_F(PlansTest, SearchPageWalksItsScopeNewestFirst) {
  // More hits than a search reads at once, of "subj", which starts a longer
  // word: the walk runs.
  fill(400);
  const struct {
    const char* text;
    std::optional<std::string> folder;
    bool in_mailbox;
    const char* walk;
    const char* index;
  } cases[] = {
      {"subj",
       {},
       false,
       "SEARCH m USING INDEX messages_received (received>?)",
       "messages_received"},
      {"subj is:unread has:attachment",
       {},
       false,
       "SEARCH m USING INDEX messages_received (received>?)",
       "messages_received"},
      {"subj", "w-inbox", false,
       "SEARCH m USING INDEX messages_folder (folder_id=? AND received>?)", "messages_folder"},
      {"subj",
       {},
       true,
       "SEARCH m USING INDEX messages_mb (mailbox_id=? AND received>?)",
       "messages_mb"},
  };
  for (const auto& c : cases) {
    auto ran = search_plans(c.text, c.folder, c.in_mailbox ? std::optional(work_) : std::nullopt);
    // The bound of the walk is read from the same index, without the table.
    EXPECT_THAT(plan_with(ran, "OFFSET"), HasSubstr("COVERING INDEX")) << c.text;
    // The page: the walk with full-text terms probed row by row, never a
    // sort of every match nor the match run inside it.
    EXPECT_THAT(plan_with(ran, "m.subject", "json_each"),
                AllOf(HasSubstr(c.walk), Not(HasSubstr("TEMP B-TREE FOR ORDER BY")),
                      Not(HasSubstr("msg_fts"))))
        << c.text;
    // The probes read the walk's rows ahead from the same index alone.
    EXPECT_THAT(
        plan_with(ran, "m.rid>?"),
        AllOf(HasSubstr(std::string("COVERING INDEX ") + c.index), Not(HasSubstr("msg_fts"))))
        << c.text;
  }
}

TEST_F(PlansTest, SearchWithoutWordsIsLeftToSqlite) {
  fill(40);
  auto ran = search_plans("has:attachment newer_than:30d");
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_THAT(ran[0].plan, HasSubstr("messages_received (received>?)"));
}

TEST_F(PlansTest, OlderRowsOfARareWordStartFromItsHits) {
  fill(400);
  // No hit ("subj" starts every subject): the walk finds nothing, the rest
  // is read from the hits the walk's probes read, without running the
  // match again.
  auto ran = search_plans("subject -subj");
  EXPECT_THAT(plan_with(ran, "tv_rowid_in"), HasSubstr("messages_received"));
  EXPECT_THAT(plan_with(ran, "m.rid IN (SELECT m.rid"),
              AllOf(HasSubstr("SEARCH m USING INTEGER PRIMARY KEY (rowid=?)"),
                    HasSubstr("SCAN json_each"), Not(HasSubstr("msg_fts"))));
}

// Whether a statement walks the scope newest first through one of the
// walk's indexes.
bool walks(const std::string& sql) {
  for (const char* index : {"messages_received", "messages_folder", "messages_mb"})
    if (sql.find(std::string("INDEXED BY ") + index) != std::string::npos) return true;
  return false;
}

TEST_F(PlansTest, FewHitsAreReadWithoutAWalk) {
  fill(40);
  // Words no longer word starts with, with 40 hits and none, and a word
  // starting a longer one 40 times: the hits are read whole, then only the
  // page's rows, with no walk.
  for (const char* text : {"subject", "zzz", "subj"}) {
    auto ran = search_plans(text);
    for (const auto& r : ran) EXPECT_FALSE(walks(r.sql)) << r.sql;
    // The hits are put in page order from the row order index, and only
    // the page's rows read from the table.
    EXPECT_THAT(plan_with(ran, "m.rid IN (SELECT m.rid"),
                AllOf(HasSubstr("SEARCH m USING COVERING INDEX messages_rid_order (rid=?)"),
                      HasSubstr("SEARCH m USING INTEGER PRIMARY KEY (rowid=?)"),
                      HasSubstr("SCAN json_each"), Not(HasSubstr("msg_fts"))))
        << text;
  }
}

TEST_F(PlansTest, PhraseEndingInACommonPrefixTestsOnlyItsPagesRows) {
  // "zeta" in one row of ten, then a word starting "plu" in every row: the
  // rows of "zeta" are tested newest first, about a page of them, each on
  // its own text (no match, which would step through the rows of "pl"
  // before it), and no statement reads every row of "plu".
  std::vector<Message> messages;
  const int64_t now = unix_now();
  for (int i = 0; i < 400; ++i) {
    Message m = message("m" + std::to_string(i), work_, "w-inbox", now - i * 60);
    m.preview = std::string(i % 10 == 0 ? "zeta " : "") + (i % 2 ? "pluto" : "plum");
    messages.push_back(std::move(m));
  }
  upsert(messages);
  auto ran = search_plans("\"zeta plu\"");
  size_t tests = 0;
  // The candidates are put in page order from the row order index alone.
  EXPECT_THAT(
      plan_with(ran, "json_each(?)) ORDER BY"),
      AllOf(HasSubstr("COVERING INDEX messages_rid_order (rid=?)"), Not(HasSubstr("msg_fts"))));
  for (const auto& r : ran) {
    EXPECT_FALSE(walks(r.sql)) << r.sql;
    if (r.sql.find("holds(") == std::string::npos) continue;
    ++tests;
    EXPECT_EQ(r.sql.find("MATCH"), std::string::npos) << r.sql;
  }
  // The first slice of candidates, a little more than the page of 3.
  EXPECT_GE(tests, 3u);
  EXPECT_LE(tests, 4u);
  auto page =
      list_messages(db(), model::ListSource{model::ListSource::Search{"\"zeta plu\""}}, false, 3);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"m0", "m10", "m20"}));
}

TEST_F(PlansTest, UnreadCountsReadOnlyTheUnreadIndex) {
  // The smart folders' own queries, and a folder's recount.
  for (const char* q :
       {"is:unread", "has:attachment", "(is:flagged OR is:important) -is:complete", "in:inbox"}) {
    auto ran = plans_of([&] { ASSERT_TRUE(count_messages(db(), q, true).ok()); });
    EXPECT_THAT(plan_with(ran, "COUNT(*)"), HasSubstr("COVERING INDEX messages_unread")) << q;
  }
  auto ran = plans_of([&] { ASSERT_TRUE(recount_folder(db(), "w-inbox").ok()); });
  EXPECT_THAT(plan_with(ran, "COUNT(*)"),
              HasSubstr("COVERING INDEX messages_unread (folder_id=?)"));
}

TEST_F(PlansTest, UnreadFolderListNeedsNoSort) {
  auto ran = plans_of([&] {
    ASSERT_TRUE(
        list_messages(db(), model::ListSource{model::ListSource::Folder{"w-inbox"}}, true, 50)
            .ok());
  });
  EXPECT_THAT(plan_with(ran, "folder_id=?"),
              AllOf(HasSubstr("INDEX messages_"), Not(HasSubstr("TEMP B-TREE"))));
}

}  // namespace
}  // namespace store
