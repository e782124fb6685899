/*
 * Checks the sort orders of the model: folders, names, categories, messages, events, rules, paths
 * and several smaller lists. A typical test builds records in a mixed order, sorts them in place
 * and compares a list of tags, ids or names with the expected order. Most lists contain elements
 * that compare equal, because the sorts must be stable: equal elements keep their input order. The
 * less functions are also tried on equal arguments, where they must return false to be usable for
 * sorting.
 */
#include "model/order.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "model/event.hpp"

namespace {

using ::testing::ElementsAre;

// Only the members the orders read, as the store's and settings' records
// carry them.
struct TestFolder {
  std::string name;
  // Ranking uses this and not the display name: a folder named "Inbox" without it is sorted as an
  // ordinary folder.
  std::optional<std::string> well_known;
  int tag = 0;  // identifies the element after sorting
};

// Reads the tags in sorted order, so a test can tell apart folders whose names compare equal.
std::vector<int> tags_of(const std::vector<TestFolder>& v) {
  std::vector<int> out;
  for (const auto& f : v) out.push_back(f.tag);
  return out;
}

TEST(FolderOrder, RankTable) {
  // Ranks 0 to 6 go to exact, lower-case names. A capital, a trailing space, a longer word, an
  // unlisted name or none at all gives 10, which puts the folder after the ranked ones.
  struct Case {
    std::optional<std::string> name;
    int32_t rank;
  } cases[] = {
      {"inbox", 0},     {"drafts", 1}, {"sentitems", 2},   {"deleteditems", 3}, {"archive", 4},
      {"junkemail", 5}, {"outbox", 6}, {std::nullopt, 10}, {"Inbox", 10},       {"inbox ", 10},
      {"inboxes", 10},  {"", 10},      {"notes", 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model::well_known_rank(c.name), c.rank) << c.name.value_or("(none)");
}

TEST(FolderOrder, WellKnownFirstThenNames) {
  // Rank decides first: inbox (4), the two drafts with "b" before "entwürfe" (9, 5), then outbox
  // (2). The rest share rank 10, "notes" included, and go by lowered name: "", "custom", "inbox",
  // "zeta", and last "ärger", whose first byte is above ASCII.
  std::vector<TestFolder> folders = {
      {"Zeta", std::nullopt, 1},  {"Outbox", "outbox", 2},
      {"Inbox", std::nullopt, 3}, {"Posteingang", "inbox", 4},
      {"Entwürfe", "drafts", 5},  {"Custom", "notes", 6},
      {"", std::nullopt, 7},      {"\xC3\x84rger", std::nullopt, 8},
      {"B", "drafts", 9},  // same well-known name: by name among themselves
  };
  model::sort_folders(folders);
  EXPECT_THAT(tags_of(folders), ElementsAre(4, 9, 5, 2, 7, 6, 3, 1, 8));
}

TEST(FolderOrder, NamesEqualAfterLoweringKeepOrder) {
  // "project" is a prefix of the others and goes first. The other three are equal once lowered, so
  // they must stay as 1, 2, 4; a tie-break on the original spelling would reorder them.
  std::vector<TestFolder> folders = {
      {"projects", std::nullopt, 1},
      {"Projects", std::nullopt, 2},
      {"Project", std::nullopt, 3},
      {"PROJECTS", std::nullopt, 4},
  };
  model::sort_folders(folders);
  EXPECT_THAT(tags_of(folders), ElementsAre(3, 1, 2, 4));
}

TEST(FolderOrder, FinalSigmaSortsBeforeSmallSigma) {
  // "ΟΔΟΣ" lowers to "οδος" with U+03C2; "οδοσ" ends in U+03C3.
  TestFolder capital{"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", std::nullopt, 1};
  // Lowering must look at the position in the word: a capital sigma at the end becomes U+03C2, one
  // below the U+03C3 written here. Lowering letter by letter would make the two names equal.
  TestFolder small{"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", std::nullopt, 2};
  EXPECT_TRUE(model::folder_less(capital, small));
  EXPECT_FALSE(model::folder_less(small, capital));
}

TEST(FolderOrder, ReferencesAndEmptyLists) {
  // The tags play no part here; the checks compare addresses, which shows that the references were
  // reordered and still point at the original folders.
  TestFolder a{"b", std::nullopt, 1}, b{"a", "inbox", 2};
  std::vector<const TestFolder*> refs = {&a, &b};
  model::sort_folders(refs);
  EXPECT_EQ(refs[0], &b);
  // The same sort must accept elements that are reference wrappers as well as pointers and plain
  // records.
  std::vector<std::reference_wrapper<const TestFolder>> wrapped = {a, b};
  model::sort_folders(wrapped);
  EXPECT_EQ(&wrapped[0].get(), &b);
  std::vector<TestFolder> none;
  model::sort_folders(none);
  EXPECT_TRUE(none.empty());
}

TEST(NameOrder, Relation) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"Project", "Projects", true},
      {"zeta", "\xC3\x84rger", true},  // ASCII before non-ASCII
      {"", "a", true},
      {"9 lives", "apple", true},
      {"istanbul", "\xC4\xB0stanbul", true},  // İ lowers to i + U+0307
      {"\xC4\xB0stanbul", "istanbul", false},
      {"Work", "work", false},
      {"work", "Work", false},
      {"work", "Work category", true},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model::name_less_nocase(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(CategoryOrder, Keys) {
  // One " category" is cut from the end before the name is lowered, and only in this exact
  // spelling with its leading space. So "Work Category" and "WORK CATEGORY" keep the word,
  // "category" alone is kept whole, and a doubled suffix loses just one.
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"Work category", "work"},
      {"Work Category", "work category"},
      {" category", ""},
      {"category", "category"},
      {"Work category ", "work category "},
      {"Work categories", "work categories"},
      {"Projects category category", "projects category"},
      {"WORK CATEGORY", "work category"},
  };
  for (const auto& c : cases) EXPECT_EQ(model::category_key(c.name), c.key) << c.name;
}

// The sorts compare name alone; color and id are there to show that a record moves as a whole.
struct TestTag {
  std::string name;
  int32_t color = 0;
  std::string id;
};

std::vector<std::string> names_of(const std::vector<TestTag>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) out.push_back(t.name);
  return out;
}

TEST(CategoryOrder, SortsTagsAndDiffersFromNameOrder) {
  // These names share the same suffix, so cutting it changes nothing and both orders agree. The
  // list below is the one that separates them.
  std::vector<TestTag> defaults = {{"Red category"},   {"Orange category"}, {"Yellow category"},
                                   {"Green category"}, {"Blue category"},   {"Purple category"}};
  auto by_name = defaults;
  model::sort_categories(defaults);
  model::sort_by_member_nocase(by_name, &TestTag::name);
  const std::vector<std::string> expected = {"Blue category",   "Green category",
                                             "Orange category", "Purple category",
                                             "Red category",    "Yellow category"};
  EXPECT_EQ(names_of(defaults), expected);
  EXPECT_EQ(names_of(by_name), expected);

  // The keys are "work", "work", "x cat", "x", "work category" and "". Sorted by key, "X category"
  // comes before "X cat", and the two "work" entries keep their input order. Sorted by full name,
  // "work" comes before "Work category", and "x cat" before "x category".
  std::vector<TestTag> tags = {
      {"Work category", 1, "a"}, {"work", 2, "b"}, {"X cat"}, {"X category"},
      {"Work Category"},         {" category"}};
  // Copied before the first sort, so that the second one starts from the input order too.
  auto tags_by_name = tags;
  model::sort_categories(tags);
  EXPECT_THAT(names_of(tags), ElementsAre(" category", "Work category", "work", "Work Category",
                                          "X category", "X cat"));
  EXPECT_EQ(tags[1].id, "a");  // whole records move
  EXPECT_EQ(tags[1].color, 1);
  model::sort_by_member_nocase(tags_by_name, &TestTag::name);
  EXPECT_THAT(names_of(tags_by_name), ElementsAre(" category", "work", "Work category",
                                                  "Work Category", "X cat", "X category"));
}

TEST(NameOrder, PairsAndContactsKeepEqualOrder) {
  // The second half of a pair is the name that gets compared; the first only identifies the entry.
  std::vector<std::pair<std::string, std::string>> models = {
      {"m1", "WORK"}, {"m2", "alpha"}, {"m3", "Work"}, {"m4", "work"}};
  model::sort_by_name_nocase(models);
  std::vector<std::string> ids;
  for (const auto& m : models) ids.push_back(m.first);
  EXPECT_THAT(ids, ElementsAre("m2", "m1", "m3", "m4"));

  std::vector<model::Contact> gal(3);
  gal[0].display_name = "zed";
  gal[1].display_name = "Ann";
  gal[2].display_name = "ann";
  // Marks which of the two equal names came later, since "Ann" and "ann" must not swap.
  gal[2].id = "second";
  model::sort_by_member_nocase(gal, &model::Contact::display_name);
  EXPECT_EQ(gal[0].display_name, "Ann");
  EXPECT_EQ(gal[1].id, "second");
}

struct TestMessage {
  std::string id;
  int64_t received = 0;
};
struct Snooze {
  int64_t due = 0;
  // Without a value the message is sorted with those that have no snooze at all, whatever due
  // says.
  std::optional<int64_t> woke;
};

std::vector<std::string> ids_of(const std::vector<TestMessage>& v) {
  std::vector<std::string> out;
  for (const auto& m : v) out.push_back(m.id);
  return out;
}

TEST(MessageOrder, WakeTime) {
  std::vector<TestMessage> list = {{"a", 5}, {"b", 4}, {"c", 3}, {"d", 2}, {"e", 1}};
  // Latest wake time first: d (200), then b and e, which tie at 100 and keep list order. a and c
  // have no wake time and follow in list order. The entry "A" must not match message "a", since
  // ids are compared with case; otherwise its 999 would put a first.
  std::unordered_map<std::string, Snooze> snoozed = {{"b", {10, 100}},
                                                     {"c", {10, std::nullopt}},
                                                     {"d", {10, 200}},
                                                     {"e", {10, 100}},
                                                     {"A", {1, 999}}};
  model::sort_by_wake_time(list, snoozed);
  EXPECT_THAT(ids_of(list), ElementsAre("d", "b", "e", "a", "c"));

  // With no snoozes the list stays as it is, even though y was received after x.
  std::vector<TestMessage> untouched = {{"x", 1}, {"y", 2}};
  model::sort_by_wake_time(untouched, std::unordered_map<std::string, Snooze>{});
  EXPECT_THAT(ids_of(untouched), ElementsAre("x", "y"));
}

TEST(MessageOrder, ReceivedBothWays) {
  // a and c tie at 2 and must stay in that order in both directions. Newest first is therefore not
  // the oldest-first list reversed, which would put c ahead of a.
  std::vector<TestMessage> list = {{"a", 2}, {"b", 3}, {"c", 2}, {"d", 1}};
  auto newest = list;
  model::sort_items_latest_first(newest);
  EXPECT_THAT(ids_of(newest), ElementsAre("b", "a", "c", "d"));
  model::sort_by_time(list);
  EXPECT_THAT(ids_of(list), ElementsAre("d", "a", "c", "b"));
}

TEST(EventOrder, ExchangeViewAndLayout) {
  std::vector<model::CalEvent> events(3);
  events[0].id = "late";
  events[0].start = 20;
  events[1].id = "early";
  events[1].start = 10;
  events[2].id = "early2";
  events[2].start = 10;
  model::sort_items_by_time(events);
  EXPECT_EQ(events[0].id, "early");
  EXPECT_EQ(events[1].id, "early2");

  // 09:00-10:30, 09:00-11:00, an empty event at 09:00 and a backwards one.
  std::vector<model::CalEvent> day(4);
  // The four share a start, so the later end goes first: 11:00, 10:30, 09:00, 08:00. The backwards
  // event is compared by its plain end time and lands last.
  day[0].start = 9 * 3600, day[0].end = 10 * 3600 + 1800;
  day[1].start = 9 * 3600, day[1].end = 11 * 3600;
  day[2].start = 9 * 3600, day[2].end = 8 * 3600;
  day[3].start = 9 * 3600, day[3].end = 9 * 3600;
  std::vector<const model::CalEvent*> refs;
  // The pointers refer into day, so day must not grow or move while refs is in use.
  for (const auto& e : day) refs.push_back(&e);
  std::vector<size_t> positions = {0, 1, 2, 3};
  // Only positions is reordered. Its values are indices into refs, which stays as built.
  model::sort_event_indices(positions, refs);
  EXPECT_THAT(positions, ElementsAre(1, 0, 3, 2));
}

TEST(EventOrder, FoundItemsRowsAndIntervals) {
  EXPECT_TRUE(model::upcoming_less(1, 0, 2, 9));
  // At equal first keys the larger second key goes first, so 9 comes before 3; equal pairs are not
  // less than one another.
  EXPECT_TRUE(model::upcoming_less(5, 9, 5, 3));
  EXPECT_FALSE(model::upcoming_less(5, 3, 5, 3));

  EXPECT_TRUE(model::day_row_less(0, 500, 1, 100));  // all-day before an earlier timed row
  EXPECT_TRUE(model::day_row_less(1, 100, 1, 200));
  EXPECT_FALSE(model::day_row_less(1, 100, 1, 100));

  // Intervals go by start and then by end, so the shorter of the two that begin at 10 comes first.
  std::vector<std::pair<int64_t, int64_t>> busy = {{10, 30}, {10, 20}, {5, 40}};
  model::sort_intervals(busy);
  EXPECT_THAT(busy,
              ElementsAre(std::pair<int64_t, int64_t>{5, 40}, std::pair<int64_t, int64_t>{10, 20},
                          std::pair<int64_t, int64_t>{10, 30}));
}

TEST(TextOrder, ByteOrder) {
  // No lowering here: capitals come before small letters and a prefix before the longer text.
  // Bytes count as unsigned, so \xC3 comes after "z"; compared as signed char it would be negative
  // and go first.
  std::vector<std::string> texts = {"\xC3\xA9", "zz", "abcd", "alpha", "abc", "Zeta"};
  model::sort_strings(texts);
  EXPECT_THAT(texts, ElementsAre("Zeta", "abc", "abcd", "alpha", "zz", "\xC3\xA9"));
}

TEST(RuleOrder, SequenceKeys) {
  // Only a JSON integer that fits in 64 signed bits counts; anything else gives 0. 2.0 and 7e0 are
  // whole in value but written as floating point, and 9223372036854775808 is one above the largest
  // key. A value that isn't an object gives 0 as well.
  struct Case {
    const char* json;
    int64_t key;
  } cases[] = {
      {R"({"sequence":3})", 3},
      {R"({"sequence":-1})", -1},
      {R"({})", 0},
      {R"({"sequence":null})", 0},
      {R"({"sequence":true})", 0},
      {R"({"sequence":"2"})", 0},
      {R"({"sequence":2.0})", 0},
      {R"({"sequence":2.5})", 0},
      {R"({"sequence":7e0})", 0},
      {R"({"sequence":[1]})", 0},
      {R"({"sequence":9223372036854775808})", 0},
      {R"({"sequence":9223372036854775807})", INT64_MAX},
      {R"({"sequence":-9223372036854775808})", INT64_MIN},
      {R"([1,2])", 0},
      {R"(5)", 0},
  };
  for (const auto& c : cases) {
    auto v = util::json::parse(c.json);
    // An ASSERT, because *v below needs a parsed value.
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(model::sequence_key(*v), c.key) << c.json;
    // Both JSON types must give the same key for the same text, so that rules sort alike in either
    // form.
    EXPECT_EQ(model::sequence_key(nlohmann::json::parse(c.json)), c.key) << c.json;
  }
}

TEST(RuleOrder, SavedRuleGoesLastAmongEquals) {
  // The keys are 3, 0, -1, 1, 0 and 3, as a missing sequence and the text "2" both count as 0.
  // That gives c, then b and e, d, a, saved. The saved rule ends up behind a only because it was
  // appended last and the sort is stable.
  std::vector<nlohmann::json> rules = {
      {{"id", "a"}, {"sequence", 3}},   {{"id", "b"}},
      {{"id", "c"}, {"sequence", -1}},  {{"id", "d"}, {"sequence", 1}},
      {{"id", "e"}, {"sequence", "2"}}, {{"id", "saved"}, {"sequence", 3}},
  };
  model::sort_rules_by_sequence(rules);
  std::vector<std::string> ids;
  for (const auto& r : rules) ids.push_back(r["id"].get<std::string>());
  EXPECT_THAT(ids, ElementsAre("c", "b", "e", "d", "a", "saved"));

  // Covers the smallest key as well: comparing by subtraction would overflow with INT64_MIN and
  // could put it in the wrong place.
  std::vector<util::json::Value> values;
  for (const char* t : {R"({"sequence":2})", R"({"sequence":-9223372036854775808})", R"({})"})
    values.push_back(*util::json::parse(t));
  model::sort_rules_by_sequence(values);
  EXPECT_EQ(model::sequence_key(values[0]), INT64_MIN);
  EXPECT_EQ(model::sequence_key(values[2]), 2);
}

TEST(PathOrder, ComponentsInByteOrder) {
  using P = std::filesystem::path;
  // The names first differ after ".claude", where "-" is below "2"; between the two with "-", the
  // capital "A" is below "w".
  std::vector<P> home = {"/home/u/.claude2", "/home/u/.claude-work", "/home/u/.claude-Alt"};
  model::sort_paths(home);
  EXPECT_THAT(home, ElementsAre(P("/home/u/.claude-Alt"), P("/home/u/.claude-work"),
                                P("/home/u/.claude2")));

  // Version folders are compared as text and not as numbers: "18" comes before "20", and "9" goes
  // last.
  std::vector<P> node = {"v/20.11.1/bin", "v/9.11.2/bin", "v/18.19.0/bin"};
  model::sort_paths(node);
  EXPECT_THAT(node, ElementsAre(P("v/18.19.0/bin"), P("v/20.11.1/bin"), P("v/9.11.2/bin")));

  EXPECT_TRUE(model::path_less("Work", "alt"));
  EXPECT_TRUE(model::path_less("/x", "x"));        // the root before a name
  EXPECT_TRUE(model::path_less("./x", "../x"));    // "." before ".."
  // Plain byte order would give the opposite, since "-" is below "."; ".." has a rank of its own.
  EXPECT_TRUE(model::path_less("../x", "-x"));     // ".." before any name, "-" included
  EXPECT_TRUE(model::path_less("a", "a/b"));       // a prefix of components first
  EXPECT_FALSE(model::path_less("a//b/", "a/b"));  // the same components
  // Together with the line above this makes the paths equal: doubled and trailing slashes add no
  // component. The standard path comparison would see an empty last component in "a//b/".
  EXPECT_FALSE(model::path_less("a/b", "a//b/"));
}

struct TestCopy {
  uint64_t start, end;
  uint8_t kind;
  std::string text;
};

TEST(QuickCopyOrder, StartThenLongerThenKind) {
  // The order of these names fixes the numbers passed to kind_priority, so it must not change
  // independently of the priorities expected below.
  enum : uint8_t { Code, Reference, Phone, Email, IP, Tracking, Link };
  std::vector<uint32_t> priorities;
  for (uint8_t k = Code; k <= Link; ++k) priorities.push_back(model::kind_priority(k));
  EXPECT_THAT(priorities, ElementsAre(6, 5, 4, 1, 3, 2, 0));

  // Start goes first, then the longer range: "track" (5 to 23) comes before "code" (5 to 11). For
  // 50 to 60 the ranges are equal, so priority 0 puts the link before the email with 1. t1 and t2
  // agree in all three keys and keep their order.
  std::vector<TestCopy> items = {
      {25, 37, Phone, "phone"}, {10, 40, Link, "link"},   {50, 60, Email, "email"},
      {50, 60, Link, "link2"},  {5, 11, Code, "code"},    {5, 23, Tracking, "track"},
      {70, 80, Tracking, "t1"}, {70, 80, Tracking, "t2"},
  };
  // The sort doesn't know the record type; this function gives it the three keys to compare.
  model::sort_detections(items, [](const TestCopy& c) {
    return model::QuickCopyKeys{c.start, c.end, c.kind};
  });
  std::vector<std::string> texts;
  for (const auto& i : items) texts.push_back(i.text);
  EXPECT_THAT(texts, ElementsAre("track", "code", "link", "phone", "link2", "email", "t1", "t2"));
}

TEST(OtherOrders, BatchPaletteModels) {
  // Ids parsed from "2", "0", "1", and one response without a readable id.
  std::vector<std::tuple<uint64_t, uint16_t, std::string>> responses = {
      {2, 200, "two"}, {0, 500, "no id"}, {1, 200, "one"}, {0, 200, "zero"}};
  model::sort_batch_responses(responses);
  std::vector<std::string> bodies;
  for (const auto& r : responses) bodies.push_back(std::get<2>(r));
  EXPECT_THAT(bodies, ElementsAre("no id", "zero", "one", "two"));

  std::vector<std::pair<int32_t, std::string>> results = {
      {5, "command"}, {7, "tag"}, {5, "folder"}};
  model::sort_results(results);
  EXPECT_EQ(results[0].second, "tag");
  EXPECT_EQ(results[1].second, "command");
  EXPECT_EQ(results[2].second, "folder");

  // Many common sort implementations handle short ranges by insertion, which keeps equal elements
  // in order by chance. A hundred equal scores are enough to expose a sort that isn't stable.
  std::vector<std::pair<int32_t, int>> many;
  for (int i = 0; i < 100; ++i) many.push_back({3, i});
  model::sort_results(many);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(many[i].second, i);

  // A and D share a time and keep their order; a time of 0 sorts as the oldest.
  std::vector<std::pair<int64_t, std::string>> models = {
      {1700000000, "A"}, {0, "B"}, {1710000000, "C"}, {1700000000, "D"}};
  model::sort_models_newest_first(models);
  std::vector<std::string> ids;
  for (const auto& m : models) ids.push_back(m.second);
  EXPECT_THAT(ids, ElementsAre("C", "A", "D", "B"));
}

}  // namespace
