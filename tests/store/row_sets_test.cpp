// The hits of a full-text match answered row by row, whatever order a walk
// asks in, whether the cache was stored oldest or newest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "query/parse.hpp"
#include "query/sql.hpp"
#include "store/row_sets.hpp"
#include "store_fixture.hpp"

namespace store {
namespace {

constexpr int64_t kRows = 20000;
constexpr int kFolders = 20;  // runs of rows stored one after another

class RowSetsTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // "common" in nine rows of ten, "rare" in one of 2,000, "none" nowhere.
    exec("BEGIN");
    for (int64_t r = 1; r <= kRows; ++r) {
      std::string body = r % 10 == 3 ? "other" : "common";
      if (r % 2000 == 17) body += " rare";
      index_row(r, "", "", "", body);
    }
    exec("COMMIT");
  }
  static bool has(const std::string& word, int64_t r) {
    if (word == "common") return r % 10 != 3;
    if (word == "rare") return r % 2000 == 17;
    return false;
  }
  // Every hit of the word as the set lists them, newest row first.
  static std::string all_hits(const std::string& word) {
    std::string want = "[";
    for (int64_t r = kRows; r >= 1; --r)
      if (has(word, r)) want += (want.size() > 1 ? "," : "") + std::to_string(r);
    return want + "]";
  }
};

// The orders a walk in received order meets rows in.
std::vector<int64_t> order(const std::string& kind) {
  std::vector<int64_t> rows;
  if (kind == "falling (stored oldest first)") {
    for (int64_t r = kRows; r >= 1; --r) rows.push_back(r);
  } else if (kind == "rising") {
    for (int64_t r = 1; r <= kRows; ++r) rows.push_back(r);
  } else if (kind == "rising per folder (each stored newest first)") {
    const int64_t per = kRows / kFolders;
    for (int64_t i = 0; i < per; ++i)
      for (int f = 0; f < kFolders; ++f) rows.push_back(f * per + i + 1);
  } else {
    for (int64_t r = 1; r <= kRows; ++r) rows.push_back(r);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
  }
  return rows;
}

const char* kOrders[] = {"falling (stored oldest first)", "rising",
                         "rising per folder (each stored newest first)", "random"};

TEST_F(RowSetsTest, EveryAnswerIsRightInEveryOrder) {
  for (const char* kind : kOrders)
    for (const std::string word : {"common", "rare", "none"}) {
      SCOPED_TRACE(std::string(kind) + ", " + word);
      auto set = FullTextMatches::open(db().db(), word);
      ASSERT_TRUE(set.ok());
      const auto rows = order(kind);
      // Every row once, some again, and rows outside the table.
      for (size_t i = 0; i < rows.size(); i += i < 3000 ? 1 : 7) {
        auto in = set->contains(rows[i]);
        ASSERT_TRUE(in.ok());
        ASSERT_EQ(*in, has(word, rows[i])) << "row " << rows[i];
        if (i % 5 == 0) {
          ASSERT_EQ(*set->contains(rows[i / 2]), has(word, rows[i / 2]));
        }
      }
      EXPECT_FALSE(*set->contains(0));
      EXPECT_FALSE(*set->contains(kRows + 1));
      EXPECT_FALSE(*set->contains(INT64_MAX));
      EXPECT_FALSE(*set->contains(INT64_MIN));
      // Every hit, newest row first, however much the probes had read.
      auto all = set->all_as_json();
      ASSERT_TRUE(all.ok());
      EXPECT_EQ(*all, all_hits(word));
    }
}

// The same through WalkedMatches, whose reads ahead follow the walk's order:
// runs of rows stored together, and a random order that turns it into
// reading every hit. A short first chunk (a short page's) guesses from fewer
// rows whether to read every hit, and reads ahead more often.
TEST_F(RowSetsTest, WalkedAnswersAreRightInEveryOrder) {
  for (const char* kind : kOrders)
    for (const std::string word : {"common", "rare", "none"})
      for (const int64_t first_chunk : {int64_t{1}, int64_t{256}, int64_t{100000}}) {
        SCOPED_TRACE(std::string(kind) + ", " + word + ", first chunk " +
                     std::to_string(first_chunk));
        const auto rows = order(kind);
        std::map<int64_t, size_t> at;
        for (size_t i = 0; i < rows.size(); ++i) at[rows[i]] = i;
        int reads = 0;
        int64_t first_count = 0;
        auto ahead = [&](int64_t rowid, int64_t count) -> util::Result<std::vector<int64_t>> {
          if (++reads == 1) first_count = count;
          std::vector<int64_t> out;
          auto it = at.find(rowid);
          if (it == at.end()) return out;
          for (size_t i = it->second; i < rows.size() && static_cast<int64_t>(out.size()) < count;
               ++i)
            out.push_back(rows[i]);
          return out;
        };
        auto set =
            WalkedMatches::open(db().db(), "\"" + word + "\"*", "\"" + word.substr(0, 2) + "\"*",
                                "-\x1f" + word, ahead, first_chunk);
        ASSERT_TRUE(set.ok()) << set.error().full();
        for (size_t i = 0; i < rows.size(); i += i < 3000 ? 1 : 7) {
          auto in = set->contains(rows[i]);
          ASSERT_TRUE(in.ok()) << in.error().full();
          ASSERT_EQ(*in, has(word, rows[i])) << "row " << rows[i];
        }
        EXPECT_FALSE(*set->contains(0));
        EXPECT_FALSE(*set->contains(kRows + 1));
        // Chunks that double from the first: a few reads ahead for the whole
        // walk, the first no longer than asked (nor tiny, nor long).
        if (std::string(kind) != "random") {
          EXPECT_LT(reads, first_chunk < 256 ? 15 : 12);
          EXPECT_EQ(first_count, std::clamp<int64_t>(first_chunk, 32, 256));
        }
        auto all = set->all_as_json();
        ASSERT_TRUE(all.ok());
        EXPECT_EQ(*all, all_hits(word));
      }
}

TEST_F(RowSetsTest, AllHitsWithoutProbes) {
  auto set = FullTextMatches::open(db().db(), "rare");
  ASSERT_TRUE(set.ok());
  auto all = set->all_as_json();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, "[18017,16017,14017,12017,10017,8017,6017,4017,2017,17]");
}

// The two-letter superset with tv_fts_holds keeps exactly the rows the
// match itself finds, for every form of term the query compiler makes; so
// does tv_text_holds over a column of the messages table.
class HoldsTest : public testing::StoreTest {};

TEST_F(HoldsTest, AgreesWithTheMatch) {
  const char* rows[][4] = {
      {"Café au lait", "Ann Lee", "the plan", "naïve résumé"},
      {"CAFE", "Lee Ann", "", "mint the plan"},
      {"planning mint", "the Bo", "stone", ""},
      {"mint", "", "the end", "quarterly report quarterly"},
      {"", "Ann", "lee", "report quarterly"},
      {"Über", "uber", "Ünïcödé", "caffeine ABC123 abc-123"},
      {"x the", "the", "the the", "the"},
  };
  for (size_t r = 0; r < std::size(rows); ++r)
    index_row(static_cast<int64_t>(r) + 1, rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
  const char* queries[] = {
      "cafe",
      "CAFÉ",
      "caf",
      "naive",
      "résumé",
      "resu",
      "the",
      "THE plan",
      // A phrase only across two columns, or only in another column.
      "\"mint the\"",
      "\"lait ann\"",
      "\"the plan\"",
      "\"plan mint\"",
      "from:ann",
      "from:\"ann lee\"",
      "from:\"lee ann\"",
      "from:the",
      "from:an",
      "subject:mint",
      "subject:plan",
      "subject:\"planning mi\"",
      "body:\"report quarterly\"",
      "body:\"quarterly rep\"",
      "\"quarterly quarterly\"",
      "uber",
      "unicode",
      "abc123",
      "abc 123",
      "\"abc 123\"",
      "\"the the\"",
      "ab",
      "lee ann",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto parsed = query::parse(text);
    ASSERT_TRUE(parsed.ok() && parsed->has_value());
    std::vector<query::SqlParam> params;
    ASSERT_TRUE(query::to_sql(**parsed, params, 0, query::FullTextForm::Probe).ok());
    std::vector<const query::FullTextHits*> terms;
    for (const auto& p : params)
      if (const auto* hits = std::get_if<query::FullTextHits>(&p)) terms.push_back(hits);
    ASSERT_FALSE(terms.empty());
    for (const auto* hits : terms) {
      if (hits->filter.empty()) continue;  // no two-letter superset: the match alone
      auto rows_of = [&](const std::string& sql, const std::vector<std::string>& binds) {
        std::vector<int64_t> out;
        auto stmt = db().db().prepare(sql);
        EXPECT_TRUE(stmt.ok()) << stmt.error().full();
        if (!stmt.ok()) return out;
        for (size_t i = 0; i < binds.size(); ++i)
          EXPECT_TRUE(stmt->bind(static_cast<int>(i) + 1, binds[i]).ok());
        for (;;) {
          auto row = stmt->step();
          EXPECT_TRUE(row.ok()) << row.error().full();
          if (!row.ok() || !*row) break;
          out.push_back(*stmt->int64(0));
        }
        return out;
      };
      const auto want =
          rows_of("SELECT rowid FROM msg_fts WHERE msg_fts MATCH ? ORDER BY rowid", {hits->match});
      const auto got = rows_of(
          "SELECT rowid FROM msg_fts WHERE msg_fts MATCH ? AND tv_fts_holds(msg_fts, ?) "
          "ORDER BY rowid",
          {hits->filter, hits->holds});
      EXPECT_EQ(got, want) << hits->match;
      // A column the messages table holds, tested there.
      const char* columns[] = {"subject", "from_name || ' ' || from_addr", "preview"};
      const int column = hits->holds[0] - '0';
      if (column < 0 || column > 2) continue;
      const auto direct = rows_of(std::string("SELECT rid FROM messages WHERE tv_text_holds(") +
                                      columns[column] + ", ?) ORDER BY rid",
                                  {hits->holds});
      EXPECT_EQ(direct, want) << hits->match;
    }
  }
}

}  // namespace
}  // namespace store
