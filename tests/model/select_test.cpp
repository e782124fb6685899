/*
 * Checks the model's list helpers: rows turned into scheduled sends, organisation domains, label
 * pairs, prefetch windows, unread counts, all-day events, program lookup, message moves and tag
 * removal. The helpers accept caller-defined types, so small local structs supply the fields each
 * one reads. Most tests build their input in memory and compare order as well as content; the
 * program lookup works on a temporary folder of real files.
 */
#include "model/select.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

#include "util/json.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using namespace date::literals;

// The helper builds this type itself from a row, so the field names are part of what the test
// relies on.
struct ScheduledSend {
  int64_t id = 0;
  int64_t mailbox_id = 0;
  int64_t due = 0;
  model::Outgoing outgoing;
};

TEST(ScheduledSendRow, DamagedRowsAreLeftOut) {
  model::Outgoing out;
  out.from_mailbox = 4;
  out.subject = "Later";
  std::string good = util::json::to_json(out);
  // Rows 1 and 4 are whole. Row 2 is JSON cut off halfway, which can't parse, and row 3 parses but
  // has none of the message's fields. Both give an empty result, so a damaged row costs only
  // itself and not the rows after it.
  struct Row {
    int64_t id, due;
    std::string json;
  } rows[] = {
      {1, 100, good}, {2, 200, good.substr(0, good.size() / 2)}, {3, 300, "{}"}, {4, 400, good}};
  std::vector<ScheduledSend> listed;
  for (const auto& r : rows)
    if (auto s = model::scheduled_send_from_row<ScheduledSend>(r.id, 4, r.due, r.json))
      listed.push_back(*s);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, 1);
  EXPECT_EQ(listed[0].due, 100);
  EXPECT_EQ(listed[0].mailbox_id, 4);
  EXPECT_EQ(listed[0].outgoing, out);
  EXPECT_EQ(listed[1].id, 4);
}

struct Mailbox {
  std::string address;
};

TEST(OrgDomains, KeepsOrganisationDomainsPerMailbox) {
  std::vector<Mailbox> boxes = {
      {"me@Corp.example"}, {"me@gmail.com"}, {"other@corp.example"}, {"no-at"}};
  // The public mail domain and the address without an @ are dropped, and the capital in Corp is
  // lowered. Duplicates stay, one entry for each mailbox that has such a domain.
  EXPECT_THAT(model::org_domains(boxes), ElementsAre("corp.example", "corp.example"));
}

struct Msg {
  std::string id;
  std::string folder_id;
  std::string from_name;
  std::string from_addr;
  std::string subject;
};

TEST(LabelPairs, FallsBackToTheAddress) {
  std::vector<Msg> msgs = {{"1", "f", "Ann", "ann@x", "Hi"}, {"2", "f", "", "bob@x", "Re: Hi"}};
  EXPECT_THAT(model::collect_label_pairs(msgs),
              ElementsAre(Pair("Ann", "Hi"), Pair("bob@x", "Re: Hi")));
}

TEST(Prefetch, StretchAndIds) {
  // The result is a half-open range from three before the index to eight past it, cut to the list.
  // Index 10 of 20 gives 7 to 18; index 19 would give 16 to 27 and is cut to 20.
  EXPECT_EQ(model::prefetch_stretch(1, 20), (std::pair<size_t, size_t>{0, 9}));
  EXPECT_EQ(model::prefetch_stretch(19, 20), (std::pair<size_t, size_t>{16, 20}));
  EXPECT_EQ(model::prefetch_stretch(10, 20), (std::pair<size_t, size_t>{7, 18}));
  EXPECT_EQ(model::prefetch_stretch(0, 1), (std::pair<size_t, size_t>{0, 1}));

  std::vector<Msg> list;
  for (int i = 0; i < 20; ++i) list.push_back({"m" + std::to_string(i)});
  auto [begin, end] = model::prefetch_stretch(1, list.size());
  std::vector<Msg> stretch(list.begin() + begin, list.begin() + end);
  // The stretch for index 1 holds m0 to m8. Taking out the open message m1 and the known m0 and m5
  // leaves six ids in list order.
  std::unordered_set<std::string> known = {"m0", "m5"};
  EXPECT_THAT(model::prefetch_ids(stretch, "m1", known),
              ElementsAre("m2", "m3", "m4", "m6", "m7", "m8"));
}

struct Smart {
  std::string id;
  std::string query;
};

TEST(SmartFolders, UncountableQueryCountsZero) {
  std::vector<Smart> folders = {{"a", "from:ann"}, {"b", "(("}, {"c", "is:flagged"}};
  auto counts =
      model::smart_folder_unread_counts(folders, [](const std::string& q) -> util::Result<int64_t> {
        // A failing count must not drop the folder or end the loop: "b" still gets an entry, with
        // 0, and "c" is still counted.
        if (q == "((") return util::Error("The search can't be read.");
        // The query's length serves as its count, so each folder gets a number that can be told
        // apart: "from:ann" is 8 and "is:flagged" is 10.
        return static_cast<int64_t>(q.size());
      });
  EXPECT_THAT(counts, ElementsAre(Pair("a", 8), Pair("b", 0), Pair("c", 10)));
}

TEST(AllDayEvents, ByLocalDay) {
  auto zone = util::find_zone("Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  int64_t mar30 = util::start_of_local_day(*zone, 2024_y / 3 / 30);
  int64_t mar31 = util::start_of_local_day(*zone, 2024_y / 3 / 31);
  int64_t apr1 = util::start_of_local_day(*zone, 2024_y / 4 / 1);  // 23 hours later
  ASSERT_EQ(apr1 - mar31, 23 * 3600);
  std::vector<model::CalEvent> events(4);
  // The end is exclusive: an event that ends at the midnight starting March 31 belongs to March 30
  // only.
  events[0].id = "ends-at-midnight", events[0].all_day = true, events[0].start = mar30,
  events[0].end = mar31;
  events[1].id = "two-days", events[1].all_day = true, events[1].start = mar30,
  events[1].end = apr1;
  // It covers all of March 31 with an hour to spare on both sides, yet isn't marked all_day, so it
  // may appear in neither list. The flag decides, not the length.
  events[2].id = "timed-whole-day", events[2].start = mar31 - 3600, events[2].end = apr1 + 3600;
  // This event fills a day of 23 hours, so code that counted days in steps of 86,400 seconds would
  // go wrong here.
  events[3].id = "sunday", events[3].all_day = true, events[3].start = mar31, events[3].end = apr1;
  auto days = model::all_day_events_by_day({2024_y / 3 / 30, 2024_y / 3 / 31}, events, *zone);
  ASSERT_EQ(days.size(), 2u);
  std::vector<std::string> first, second;
  for (const auto& e : days[0]) first.push_back(e.id);
  for (const auto& e : days[1]) second.push_back(e.id);
  EXPECT_THAT(first, ElementsAre("ends-at-midnight", "two-days"));
  EXPECT_THAT(second, ElementsAre("two-days", "sunday"));
}

TEST(ProgramFile, ExecutableFilesOnly) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tv-prog-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so it needs the string's own
  // writable buffer.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  std::filesystem::path dir = tmpl;
  // The temporary stream closes at the end of the statement, so the file is there and written
  // before its mode is changed.
  std::ofstream(dir / "claude") << "#!/bin/sh\n";
  ::chmod((dir / "claude").c_str(), 0755);
  std::ofstream(dir / "plain") << "x";
  ::chmod((dir / "plain").c_str(), 0644);
  // A directory normally carries execute bits too, so a check of permission bits alone would take
  // it for a program.
  std::filesystem::create_directory(dir / "codex");
  EXPECT_THAT(model::find_program_file(dir, "claude"), ElementsAre(dir / "claude"));
  EXPECT_TRUE(model::find_program_file(dir, "plain").empty());
  EXPECT_TRUE(model::find_program_file(dir, "codex").empty());
  EXPECT_TRUE(model::find_program_file(dir, "missing").empty());
  std::filesystem::remove_all(dir);
}

TEST(MoveCandidates, StoreAndLoadedList) {
  std::vector<Msg> loaded = {{"a", "dest"}, {"b", "inbox"}};
  std::map<std::string, Msg> store = {
      {"a", {"a", "dest"}}, {"b", {"b", "inbox"}}, {"s", {"s", "inbox"}}};
  // The lookup has three outcomes the helpers must tell apart: a message, no such message, and a
  // failed read.
  auto lookup = [&](const std::string& id) -> util::Result<std::optional<Msg>> {
    if (id == "broken") return util::Error("The cache can't be read.");
    auto it = store.find(id);
    if (it == store.end()) return std::optional<Msg>();
    return std::optional<Msg>(it->second);
  };
  std::vector<std::string> ids = {"a", "b", "unknown", "s", "broken"};
  // Only messages the lookup can produce and that are outside the target are moved: "a" is there
  // already, "unknown" isn't found and "broken" fails.
  EXPECT_THAT(model::ids_to_move(ids, "dest", lookup), ElementsAre("b", "s"));
  // This one knows just the loaded list, so an id missing from it is kept: nothing shows that it
  // is already in the target.
  EXPECT_THAT(model::ids_not_in_folder(ids, loaded, "dest"),
              ElementsAre("b", "unknown", "s", "broken"));

  auto from_list = model::message_by_id("b", loaded, lookup);
  ASSERT_TRUE(from_list);
  EXPECT_EQ(from_list->folder_id, "inbox");
  // "s" isn't in the loaded list, so it can only come through the lookup. Not found and failed
  // both end as no message.
  auto from_store = model::message_by_id("s", loaded, lookup);
  ASSERT_TRUE(from_store);
  EXPECT_EQ(from_store->id, "s");
  EXPECT_FALSE(model::message_by_id("unknown", loaded, lookup));
  EXPECT_FALSE(model::message_by_id("broken", loaded, lookup));
}

struct Tag {
  std::string name;
  int32_t color = 0;
  std::string id;
};

TEST(TagsWithout, ExactNameOnly) {
  std::vector<Tag> tags = {{"Work", 1, "1"}, {"work", 2, "2"}, {"Home", 3, "3"}};
  auto left = model::tags_without(tags, "Work");
  // "work" survives the removal of "Work", since names compare with case.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, "2");
  EXPECT_EQ(left[1].id, "3");
  EXPECT_EQ(model::tags_without(tags, "Other").size(), 3u);
}

}  // namespace
