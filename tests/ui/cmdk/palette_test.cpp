// The palette's match, rows, order and keys over an App filled in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/cmdk/commands.hpp"
#include "ui/cmdk/palette_logic.hpp"

namespace ui::cmdk {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

store::Mailbox mailbox(int64_t id, std::string name) {
  store::Mailbox m;
  m.id = id;
  m.display_name = std::move(name);
  return m;
}

store::Folder folder(std::string id, int64_t mailbox, std::string name, int64_t unread = 0) {
  store::Folder f;
  f.id = std::move(id);
  f.mailbox_id = mailbox;
  f.name = std::move(name);
  f.unread = unread;
  return f;
}

// Two mailboxes with an Inbox each, a few tags and a smart folder.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.mailboxes = {mailbox(1, "Ada Lovelace"), mailbox(2, "Help Desk"), mailbox(3, "Empty")};
    app_.folders[1] = {folder("in-a", 1, "Inbox", 3), folder("arch-a", 1, "Archive")};
    app_.folders[2] = {folder("in-h", 2, "Inbox")};
    app_.actions.tags = {{"Red category", 0, ""}, {"Say \"hi\"", 1, ""}};
    app_.actions.tag_unread["Red category"] = 2;
    app_.list.smart_folders = {{"sf1", "Big files", "size:>5MB"}};
  }

  std::vector<PaletteEntry> rows(std::string_view query, size_t selected = 0) {
    return palette_rows(app_, query, selected, nullptr);
  }
  static std::vector<std::string> titles(const std::vector<PaletteEntry>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.title);
    return out;
  }

  mod::App app_;
};

TEST(Match, ScoresByWordStartsRunsAndLength) {
  const struct {
    const char* text;
    const char* query;
    std::optional<int32_t> score;
  } cases[] = {
      {"New folder\xe2\x80\xa6", "nf", 138},  // 7 + 7 points, 11 characters
      {"New email", "ne", 118},               // 7 + (1 + 4)
      {"New email", "NE", 118},               // case is folded
      {"New email", "n e", 118},              // white space is skipped
      {"New email", "en", std::nullopt},      // in order only
      {"New email", "x", std::nullopt},
      {"New email", "", 0},
      {"New email", "   ", -2},  // nothing to match: the length alone
      {"Mailboxes & cache settings\xe2\x80\xa6", "&", 70 - 6},  // "&" as written
      {"mail-plus", "p", 70 - 2},                               // after a hyphen: a word start
      {"\xc3\x89"
       "cole",
       "\xc3\xa9", 70 - 1},      // full Unicode lower-casing
      {"new_email", "ne", 118},  // an id's underscore: a word start
  };
  for (const auto& c : cases)
    EXPECT_EQ(match_score(c.text, c.query), c.score) << c.text << " / " << c.query;
}

TEST_F(Palette, AnEmptyQueryListsTheCommandsInTableOrder) {
  const auto r = rows("");
  ASSERT_EQ(r.size(), 73u);
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].title, COMMANDS[i].label);
  EXPECT_EQ(r[0].title, "New email");
  EXPECT_EQ(r[0].shortcut, "Ctrl+N");
  EXPECT_TRUE(r[0].is_command());
}

TEST_F(Palette, InboxFindsEveryMailboxsInboxWithItsMailboxAsSubtitle) {
  std::vector<std::string> subtitles;
  for (const auto& r : rows("inbox"))
    if (std::holds_alternative<CommandTarget::Folder>(r.target.value) && r.title == "Inbox")
      subtitles.push_back(r.subtitle);
  // The shorter text first: "Inbox Help Desk" loses 3, "Inbox Ada Lovelace" 4.
  EXPECT_THAT(subtitles, ElementsAre("Help Desk", "Ada Lovelace \xc2\xb7 3 unread"));
  const auto r = rows("inbox help");
  ASSERT_FALSE(r.empty());
  const auto* target = std::get_if<CommandTarget::Folder>(&r[0].target.value);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->folder_id, "in-h");
  EXPECT_EQ(target->mailbox_id, 2);
}

TEST_F(Palette, SpacesAloneRankEverythingByLengthAndBringTheOtherKinds) {
  app_.mailboxes.push_back(mailbox(4, "A"));
  app_.folders[4] = {folder("x", 4, "X")};
  const auto r = rows("  ");
  ASSERT_EQ(r.size(), 60u);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_GE(r[i - 1].score, r[i].score);
  EXPECT_EQ(r[0].title, "Reply");  // 5 characters: -1
  EXPECT_EQ(r[0].score, -1);
  const auto all = titles(r);
  // "Red tag" and "X A" lose their 2 and 3 on top of their length.
  for (const char* t : {"Red", "X"}) {
    const auto it = std::find(all.begin(), all.end(), t);
    ASSERT_NE(it, all.end()) << t;
    EXPECT_EQ(r[static_cast<size_t>(it - all.begin())].score, -3) << t;
  }
}

TEST_F(Palette, ATagIsFoundByItsColourAndTheWordTagAndQueriesItsFullName) {
  const auto r = rows("red tag");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].title, "Red");
  EXPECT_EQ(r[0].subtitle, "Tag \xc2\xb7 2 unread");
  const auto* q = std::get_if<CommandTarget::Query>(&r[0].target.value);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->query, "tag:\"Red category\"");
  EXPECT_EQ(q->title, "Red");
  // Quotes are left out of the query, never escaped.
  const auto hi = rows("say hi");
  ASSERT_FALSE(hi.empty());
  EXPECT_EQ(std::get<CommandTarget::Query>(hi[0].target.value).query, "tag:\"Say hi\"");
  EXPECT_EQ(hi[0].subtitle, "Tag");
  const auto sf = rows("big files");
  ASSERT_FALSE(sf.empty());
  EXPECT_EQ(sf[0].subtitle, "Smart folder");
  EXPECT_EQ(std::get<CommandTarget::Query>(sf[0].target.value).query, "size:>5MB");
}

TEST_F(Palette, EqualScoresKeepCommandsBeforeFolders) {
  // "Upcoming: dock bottom" and "Reading pane: bottom" score 315, as does
  // the folder "Bottom" of the mailbox "Xy" after its 3 off.
  app_.mailboxes.push_back(mailbox(4, "Xy"));
  app_.folders[4] = {folder("b", 4, "Bottom")};
  const auto r = rows("bottom");
  ASSERT_GE(r.size(), 3u);
  const auto all = titles(r);
  EXPECT_THAT(std::vector<std::string>(all.begin(), all.begin() + 3),
              ElementsAre("Upcoming: dock bottom", "Reading pane: bottom", "Bottom"));
  EXPECT_EQ(r[0].score, 315);
  EXPECT_EQ(r[2].score, 315);
}

TEST_F(Palette, ResultsStopAtSixtyAndTheSelectionStaysInside) {
  for (int i = 0; i < 100; ++i)
    app_.folders[1].push_back(folder("p" + std::to_string(i), 1, "Project " + std::to_string(i)));
  size_t selected = 500;
  EXPECT_EQ(palette_rows(app_, "project", selected).size(), 60u);
  EXPECT_EQ(selected, 59u);
  selected = 4;
  EXPECT_TRUE(palette_rows(app_, "zzzz", selected).empty());
  EXPECT_EQ(selected, 0u);
}

// The cut keeps what sorting every candidate and taking the first 60 keeps,
// ties at the cut in build order included.
TEST_F(Palette, TheFirstSixtyAreThoseOfAStableSortOfAll) {
  for (int i = 0; i < 100; ++i)
    app_.folders[1].push_back(folder("p" + std::to_string(i), 1, "P" + std::to_string(i % 7)));
  for (const char* q : {"  ", "p", "pro", "e"}) {
    auto all = build_candidates(app_, q);
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    all.resize(std::min<size_t>(all.size(), 60));
    auto cut = build_candidates(app_, q);
    size_t selected = 0;
    settle(cut, q, selected);
    ASSERT_EQ(cut.size(), all.size()) << q;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(cut[i].kind, all[i].kind) << q << " " << i;
      EXPECT_EQ(cut[i].index, all[i].index) << q << " " << i;
      EXPECT_EQ(cut[i].sub, all[i].sub) << q << " " << i;
    }
  }
}

TEST_F(Palette, TheCacheGivesTheSameRowsAndFollowsAReload) {
  PaletteCache cache;
  for (const char* q : {"", "in", "inbox", "red tag", "  ", "zz"}) {
    size_t a = 0, b = 0;
    EXPECT_EQ(titles(palette_rows(app_, q, a, &cache)), titles(palette_rows(app_, q, b))) << q;
  }
  // A rename comes with a reload of the lists.
  app_.folders[1][1].name = "Old mail";
  mod::lists_reloaded(app_);
  size_t s = 0;
  const auto r = palette_rows(app_, "old mail", s, &cache);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].title, "Old mail");
}

TEST(PaletteKeys, MoveWithinTheRowsAndChooseOnlyWhenThereAreAny) {
  size_t selected = 2;
  palette_keys({.down = true}, 3, selected);
  EXPECT_EQ(selected, 2u);  // past the end: stays on the last
  palette_keys({.up = true}, 3, selected);
  palette_keys({.up = true}, 3, selected);
  palette_keys({.up = true}, 3, selected);
  EXPECT_EQ(selected, 0u);
  auto out = palette_keys({.enter = true, .ctrl = true}, 3, selected);
  EXPECT_EQ(out.chosen, 0u);
  EXPECT_TRUE(out.new_pane);
  out = palette_keys({.enter = true}, 3, selected);
  EXPECT_EQ(out.chosen, 0u);
  EXPECT_FALSE(out.new_pane);
  out = palette_keys({.enter = true}, 0, selected);
  EXPECT_FALSE(out.chosen);
  out = palette_keys({.escape = true}, 0, selected);
  EXPECT_TRUE(out.close);
}

}  // namespace
}  // namespace ui::cmdk
