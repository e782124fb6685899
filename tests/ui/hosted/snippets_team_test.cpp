// The Snippets page and its team folder row against a scratch cache and a
// scratch folder: the summary line and when the folder is read, the page's
// save, the row's writes, and the folder dialog through a stand-in command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "snippets/snippets.hpp"
#include "ui/compose_ui/snippets_page.hpp"
#include "ui/compose_ui/team_folder.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/temp_dir.hpp"

namespace ui::assist {
namespace {

// Each test gets its own scratch folder, but the page knows nothing of it until the test stores a
// path with set_team_setting.
class SnippetsTeam : public mod::testing::Actions {
 protected:
  // The base set-up runs first. The folder is held in an optional because it is only made here,
  // and folder() must not be called before that.
  void SetUp() override {
    Actions::SetUp();
    auto dir = util::TempDir::create("team-snippets");
    ASSERT_TRUE(dir.ok());
    team_.emplace(std::move(dir).value());
  }
  std::filesystem::path folder() const { return team_->path(); }
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is closed, and its text written out, before the next
    // page() can read it.
    std::ofstream(folder() / name) << text;
  }
  std::optional<std::string> team_setting() {
    return store::get_setting(db(), snippets::kTeamDirKey);
  }
  void set_team_setting(const std::string& value) {
    ASSERT_TRUE(store::set_setting(db(), snippets::kTeamDirKey, value).ok());
  }
  std::vector<widgets::DrawnItem> page() {
    return window_.frame([&] { snippets_page(app_); });
  }
  bool shows(const std::string& text) { return window_.find(text) != nullptr; }
  // Waits for the dialog's answer, a frame at a time.
  void settle_pick() {
    // Gives up after 500 rounds of 10 ms, about five seconds plus drawing, so a dialog that never
    // ends fails the test below instead of hanging it.
    for (int i = 0; i < 500 && folder_pick_running(app_); ++i) {
      page();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(folder_pick_running(app_));
  }
  std::optional<util::TempDir> team_;
  testing::TestWindow window_;
};

TEST(TeamSummary, Lines) {
  settings::Snippet ann, bea;
  ann.name = "Ann";
  bea.name = "Bea";
  // Only Bea has a shortcut, so the last case covers a name with one and a name without one in the
  // same line.
  bea.shortcut = "thx";
  struct Case {
    std::vector<settings::Snippet> team;
    const char* line;
  };
  const Case cases[] = {
      {{}, "No snippet files found there yet."},
      {{ann}, "1 team snippet: Ann"},
      {{ann, bea}, "2 team snippets: Ann,  Bea (;thx)"},
  };
  for (const auto& c : cases) EXPECT_EQ(team_summary_line(c.team), c.line);
}

TEST_F(SnippetsTeam, SummaryFollowsTheFolderWithinASecond) {
  write("Welcome.md", "Hello");
  // A FIFO would block a reader forever: it is no snippet.
  ASSERT_EQ(::mkfifo((folder() / "pipe.txt").c_str(), 0600), 0);
  // The blanks around the path must not stop the folder from being found, yet the box keeps them
  // as stored.
  set_team_setting("  " + folder().string() + "  ");
  page();
  EXPECT_TRUE(shows("1 team snippet: Welcome"));
  EXPECT_EQ(app_.snippets_page.team_dir_text, "  " + folder().string() + "  ");

  write("Thanks.txt", "shortcut: thanks\n\nThank you!");
  page();
  EXPECT_TRUE(shows("1 team snippet: Welcome")) << "read at most once a second";
  // Exactly one second is enough for a new read. Thanks is then listed before Welcome although it
  // was written later.
  host_.clock += std::chrono::seconds(1);
  page();
  EXPECT_TRUE(shows("2 team snippets: Thanks (;thanks),  Welcome"));

  std::filesystem::remove(folder() / "Thanks.txt");
  std::filesystem::remove(folder() / "Welcome.md");
  host_.clock += std::chrono::seconds(1);
  page();
  EXPECT_TRUE(shows("No snippet files found there yet."));

  // An emptied setting hides the line.
  set_team_setting(" ");
  // The clock has not moved since the last frame, so the line must go at once, without waiting for
  // the next read.
  for (const auto& d : page()) {
    EXPECT_EQ(d.text.find("team snippet"), std::string::npos) << d.text;
    EXPECT_NE(d.text, "No snippet files found there yet.");
  }
}

TEST_F(SnippetsTeam, PageLoadsOnceAndASaveDropsTheComposersSet) {
  settings::Snippet s;
  s.id = "s1";
  s.name = "Thanks";
  snippets::save_snippets(db(), {s});
  // An empty list that is set, not null: the null expected after the save then means dropped, not
  // never loaded.
  app_.compose_snippets.list = std::make_shared<const std::vector<settings::Snippet>>();
  app_.compose_snippets.read_at = host_.clock;
  page();
  ASSERT_TRUE(app_.snippets_page.list);
  ASSERT_EQ(app_.snippets_page.list->size(), 1u);
  EXPECT_TRUE(app_.compose_snippets.list) << "drawing alone saves nothing";
  auto list = *app_.snippets_page.list;
  // A blank snippet is saved like any other: one stored plus one added gives the two read back.
  list.push_back(settings::Snippet{});
  save_snippets_page(app_, list);
  EXPECT_EQ(snippets::load_snippets(db()).size(), 2u);
  EXPECT_FALSE(app_.compose_snippets.list);
  EXPECT_FALSE(app_.compose_snippets.read_at);
}

TEST_F(SnippetsTeam, TheRowStoresTheTextTrimmed) {
  struct Case {
    std::string typed, stored;
  };
  const Case cases[] = {
      {"   ", ""},
      {"  /srv/team snippets \t", "/srv/team snippets"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Starting from "old" shows that blank input really writes an empty string; an untouched
    // setting would still read "old".
    set_team_setting("old");
    app_.snippets_page.team_list = std::vector<settings::Snippet>{};
    set_team_folder(app_, c.typed);
    // In the second case the outer blanks and the tab go, while the blank inside "team snippets"
    // stays.
    EXPECT_EQ(team_setting(), c.stored) << "'" << c.typed << "'";
    EXPECT_EQ(app_.snippets_page.team_dir_text, c.typed);
    EXPECT_FALSE(app_.snippets_page.team_list);
  }

  // Typed into the box.
  set_team_setting("");
  // Clears what the cases above left, so the box starts from the empty setting.
  app_.snippets_page = {};
  page();
  const auto* box = window_.find("team-dir");
  ASSERT_NE(box, nullptr);
  window_.click_at(*box, [&] { snippets_page(app_); });
  // ImGui queues the characters, and they reach the box only in a frame drawn afterwards.
  ImGui::GetIO().AddInputCharactersUTF8("  ");
  page();
  page();
  EXPECT_EQ(app_.snippets_page.team_dir_text, "  ");
  EXPECT_EQ(team_setting(), "");
}

TEST_F(SnippetsTeam, TheFolderDialog) {
  const std::string typed = folder().string();
  set_team_setting(typed);
  app_.snippets_page.team_dir_text = typed;
  page();
  ASSERT_TRUE(app_.snippets_page.team_list);

  // No portal here: the fallback command.
  app_.snippets_page.portal_answers = false;
  // A cancel changes nothing and writes nothing.
  app_.snippets_page.picker_command = std::vector<std::string>{"/bin/sh", "-c", "exit 1"};
  // Box and setting now differ, so a cancel that wrote the box's text back would show.
  set_team_setting("as stored");
  window_.click("Choose\xe2\x80\xa6", [&] { snippets_page(app_); });
  settle_pick();
  EXPECT_EQ(app_.snippets_page.team_dir_text, typed);
  EXPECT_EQ(team_setting(), "as stored");
  set_team_setting(typed);

  // Picking the folder already typed is a change: written, read again.
  app_.snippets_page.picker_command =
      std::vector<std::string>{"/bin/sh", "-c", "printf '%s\\n' \"$0\"", typed};
  page();
  ASSERT_TRUE(start_folder_pick(app_));
  EXPECT_FALSE(start_folder_pick(app_)) << "one dialog at a time";
  // One nameless snippet that the empty folder can't yield, so the last check of this step fails
  // if the list survives.
  app_.snippets_page.team_list = std::vector<settings::Snippet>{settings::Snippet{}};
  // The setting already held the picked path; without this change, the check below would pass even
  // if nothing were written.
  set_team_setting("x");
  settle_pick();
  // The shell takes the word after its script as $0, so the command prints the path and a newline;
  // the newline must not end up in the box.
  EXPECT_EQ(app_.snippets_page.team_dir_text, typed);
  EXPECT_EQ(team_setting(), typed);
  // The test has not moved the clock, so this fresh read comes from the dropped list, not from a
  // second having passed.
  page();
  EXPECT_TRUE(shows("No snippet files found there yet.")) << "the stale list was dropped";

  // Without a dialog the button is greyed and says the path can be typed.
  app_.snippets_page.picker_command = std::optional<std::vector<std::string>>{};
  // The portal is still marked as not answering from above, so with no command either, no way to
  // open a dialog is left.
  page();
  const auto* choose = window_.find("Choose\xe2\x80\xa6");
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(choose->disabled);
  EXPECT_EQ(choose->hover, "No folder dialog on this desktop: type the folder's path in the box.");
}

}  // namespace
}  // namespace ui::assist
