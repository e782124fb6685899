// An IMAP folder's remembered sync state, message list sources and the ids
// of records made on this computer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/list_source.hpp"
#include "model/local_id.hpp"
#include "model/sync_state.hpp"
#include "records_helpers.hpp"

using model_test::read_error;
using model_test::read_ok;
using model_test::round_trip;

namespace {

using model::ListSource;
using model::State;

TEST(RecordsState, WrittenCompactInOrder) {
  EXPECT_EQ(util::json::to_json(State{1, 2, 3, 4}), "{\"v\":1,\"n\":2,\"m\":3,\"e\":4}");
  round_trip(State{});
  // The largest values show the width of each member: v, n and e hold 32 bits, m holds 64. Passing
  // m through a signed 64-bit integer or a double would change 18446744073709551615.
  const std::string max = round_trip(State{UINT32_MAX, UINT32_MAX, UINT64_MAX, UINT32_MAX});
  EXPECT_EQ(max, "{\"v\":4294967295,\"n\":4294967295,\"m\":18446744073709551615,\"e\":4294967295}");
}

TEST(RecordsState, Reading) {
  // Members are matched by name in any order, the unknown x is skipped with its nested value, and
  // whitespace after the object is accepted.
  EXPECT_EQ(read_ok<State>("{\"e\":4,\"x\":{\"deep\":[1]},\"m\":3,\"n\":2,\"v\":1} \n\t"),
            (State{1, 2, 3, 4}));
  EXPECT_EQ(read_ok<State>("[1,2,3,4]"), (State{1, 2, 3, 4}));
  // 4294967296 is one more than 32 bits can hold, so a reader that narrowed m would give 0 here;
  // the same number is refused for n below.
  EXPECT_EQ(read_ok<State>("{\"v\":0,\"n\":0,\"m\":4294967296,\"e\":0}").m, 4294967296u);
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"v\":1,\"n\":2,\"m\":3}", "missing field `e`"},
      {"{\"v\":1,\"v\":1,\"n\":2,\"m\":3,\"e\":4}", "duplicate field `v`"},
      {"{\"v\":1,\"n\":4294967296,\"m\":3,\"e\":4}", "invalid value: integer `4294967296`"},
      {"{\"v\":-1,\"n\":2,\"m\":3,\"e\":4}", "invalid value"},
      {"{\"v\":1.0,\"n\":2,\"m\":3,\"e\":4}", "invalid type"},
      {"{\"v\":\"1\",\"n\":2,\"m\":3,\"e\":4}", "invalid type"},
      {"{\"v\":null,\"n\":2,\"m\":3,\"e\":4}", "invalid type: null"},
      {"{\"v\":1,\"n\":2,\"m\":18446744073709551616,\"e\":4}", ""},
      {"{\"v\":1,\"n\":2,\"m\":3,\"e\":4}x", "trailing characters"},
      {"[1,2,3]", "invalid length 3, expected struct State with 4 elements"},
      {"[1,2,3,4,5]", "trailing characters"},
      {"{\"V\":1,\"n\":2,\"m\":3,\"e\":4}", "missing field `v`"},
  };
  for (const auto& c : cases) {
    const std::string e = read_error<State>(c.text);
    // The case with m one past the 64-bit maximum has an empty fragment, which find() matches in
    // any string, so this check is the one that proves the refusal.
    EXPECT_NE(e, "") << c.text;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.text << "\n  -> " << e;
  }
}

TEST(RecordsListSource, DiagnosticTextsDiffer) {
  // The neighbours are chosen to collide if a part were dropped: the same "a" under different
  // kinds, the same query with and without a mailbox or folder, and 3 as a mailbox number against
  // "3" as a folder string. The quote inside the third folder must be escaped so that it cannot
  // end the string early.
  const ListSource sources[] = {
      {ListSource::Folder{"a"}},
      {ListSource::Folder{"b"}},
      {ListSource::Folder{"a\")"}},
      {ListSource::Unified{"a"}},
      {ListSource::Flagged{}},
      {ListSource::Search{"x", std::nullopt, std::nullopt}},
      {ListSource::Search{"x", 3, std::nullopt}},
      {ListSource::Search{"x", std::nullopt, "3"}},
      {ListSource::Search{"x", 3, "f"}},
      {ListSource::Query{"a"}},
  };
  std::set<std::string> seen;
  for (const auto& s : sources)
    EXPECT_TRUE(seen.insert(s.diagnostic_text()).second) << s.diagnostic_text();
  EXPECT_EQ(sources[0].diagnostic_text(), "Folder(\"a\")");
  EXPECT_EQ(sources[2].diagnostic_text(), "Folder(\"a\\\")\")");
  EXPECT_EQ(sources[4].diagnostic_text(), "Flagged");
  EXPECT_EQ(sources[8].diagnostic_text(),
            "Search { query: \"x\", mailbox: Some(3), folder: Some(\"f\") }");
}

TEST(RecordsListSource, QueryScopeWords) {
  // The scope word may stand anywhere in the query and in any case, but it needs its colon;
  // another prefix such as from: does not count.
  EXPECT_TRUE(model::query_sets_own_scope("from:ann IN:trash"));
  EXPECT_TRUE(model::query_sets_own_scope("Folder:Archive"));
  EXPECT_FALSE(model::query_sets_own_scope("invoice from:ann"));
  EXPECT_FALSE(model::query_sets_own_scope("folder archive"));
}

TEST(RecordsLocalIds, PrefixesAndUniqueness) {
  // With nullptr there is no lookup for ids in use, so the plain form comes back without a suffix.
  EXPECT_EQ(model::new_local_task_id(1700000000, nullptr), "local-t1700000000");
  EXPECT_EQ(model::new_local_contact_id(5, nullptr), "local-c5");
  EXPECT_EQ(model::new_local_event_id(1700003600, 1700000000, nullptr),
            "local-1700003600-1700000000");
  // The minus sign of the first number stays, which gives two hyphens in a row; the parts cannot
  // be recovered by simply splitting at hyphens.
  EXPECT_EQ(model::new_local_event_id(-60, 10, nullptr), "local--60-10");

  // Records made in the same second each get their own id.
  std::set<std::string> ids;
  // The set is captured by reference, so each call sees the ids inserted before it. The view is
  // copied to a string because this set's count() takes a std::string.
  auto taken = [&ids](std::string_view id) { return ids.count(std::string(id)) > 0; };
  // The first pass finds local-t100 free; the second finds it taken and gets -2; the third finds
  // both taken and gets -3.
  for (int i = 0; i < 3; ++i) ids.insert(model::new_local_task_id(100, taken));
  EXPECT_EQ(ids, (std::set<std::string>{"local-t100", "local-t100-2", "local-t100-3"}));
  ids.insert("local-c7");
  EXPECT_EQ(model::new_local_contact_id(7, taken), "local-c7-2");

  for (const auto& id : ids) EXPECT_TRUE(model::is_local_id(id));
  // The prefix is matched with case, and "local" without the hyphen is not enough.
  EXPECT_FALSE(model::is_local_id("Local-t1"));
  EXPECT_FALSE(model::is_local_id("local"));
  EXPECT_FALSE(model::is_local_id("gal:abc"));
}

}  // namespace
