// What the window brings back or opens when it starts, in the real window on
// the demo account: the conversation view chosen before a restart, the
// search asked for by TAMSIVANE_OPEN, the team window filled by
// TAMSIVANE_TEAM_DEMO; and the smart folders' hover texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "store/smart_folders.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::kDemoReady;
using ui::testing::message_rows;
using ui::testing::wait_for;

const Find kConversationBox{"Show as Conversations", "main"};

// The chevrons conversation rows draw before their senders.
size_t conversation_rows(const GuiApp& app) {
  size_t n = 0;
  for (const auto& c : app.controls())
    if (c.window == "main" && c.label.rfind("##thread:", 0) == 0) ++n;
  return n;
}

// A switch set for the windows started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Starts the window on `dir` until the demo's first pass has cached mail and
// the list shows it; false when it never did.
bool seed_demo(const std::filesystem::path& dir) {
  bool shown = false;
  {
    GuiApp app(dir);
    shown =
        app.find_window() && wait_for([&] { return message_rows(app).size() >= 3; }, kDemoReady);
  }
  // The next window may get the same X id: what this one drew must not
  // pass for its frames.
  std::filesystem::remove_all(dir / "drawn");
  return shown;
}

TEST(Startup, TheConversationViewComesBackAfterARestart) {
  util::TempDir dir("tv-restart");
  {
    GuiApp app(dir.path());
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(wait_for([&] { return message_rows(app).size() >= 3; }, kDemoReady))
        << "the demo's mail never showed; drawn:\n"
        << app.describe_controls();
    ASSERT_TRUE(app.click_on({"View", "main"}));
    const auto box = app.find(kConversationBox);
    ASSERT_TRUE(box) << app.describe_controls();
    ASSERT_FALSE(box->checked);
    ASSERT_TRUE(app.click_on(kConversationBox));
    ASSERT_TRUE(wait_for(
        [&] { return cache_text(app, "SELECT v FROM settings WHERE k = 'conversations'") == "1"; },
        20s))
        << "the choice wasn't stored";
    ASSERT_TRUE(wait_for([&] { return conversation_rows(app) > 0; }, 20s))
        << "no conversation rows once chosen; drawn:\n"
        << app.describe_controls();
  }
  // The next window may get the same X id: what the first drew must not
  // pass for its frames.
  std::filesystem::remove_all(dir.path() / "drawn");
  GuiApp app(dir.path());
  ASSERT_TRUE(app.find_window());
  EXPECT_TRUE(wait_for([&] { return conversation_rows(app) > 0; }, 60s))
      << "the list came back flat; drawn:\n"
      << app.describe_controls();
  ASSERT_TRUE(app.click_on({"View", "main"}));
  std::optional<Control> box;
  EXPECT_TRUE(wait_for([&] { return (box = app.find(kConversationBox, 0ms)) && box->checked; }))
      << "the ribbon's box is unticked; drawn:\n"
      << app.describe_controls();
}

// Searches every mailbox for the text and opens the first message found.
TEST(Startup, OpenSearchesAndOpensTheFirstMessageFound) {
  util::TempDir dir("tv-open");
  ASSERT_TRUE(seed_demo(dir.path()));
  // An unread message whose subject is plain words, which the search takes
  // as words: opened, it is marked read after its delay.
  std::string subject;
  {
    auto cache = store::open((dir.path() / "cache-demo.db").string());
    ASSERT_TRUE(cache.ok());
    auto stmt = cache->db().prepare(
        "SELECT subject FROM messages WHERE is_read = 0 ORDER BY received DESC");
    ASSERT_TRUE(stmt.ok());
    while (subject.empty()) {
      auto row = stmt->step();
      if (!row.ok() || !*row) break;
      const std::string s = stmt->text(0).ok() ? *stmt->text(0) : std::string();
      bool plain = !s.empty();
      for (char c : s) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == ' ');
      if (plain) subject = s;
    }
  }
  ASSERT_FALSE(subject.empty());
  const ScopedEnv open("TAMSIVANE_OPEN", subject);
  GuiApp app(dir.path());
  ASSERT_TRUE(app.find_window());
  const std::string title =
      app.wait_title([](const std::string& t) { return t.rfind("Search results", 0) == 0; }, 30s);
  EXPECT_EQ(title.rfind("Search results", 0), 0u) << title;
  EXPECT_TRUE(app.find({"Search \xc2\xb7 " + subject, "main"}, 30s))
      << "no tab of the search; drawn:\n"
      << app.describe_controls();
  std::vector<Control> rows;
  ASSERT_TRUE(wait_for([&] { return !(rows = message_rows(app)).empty(); }, 30s))
      << app.describe_controls();
  // The first result is the one open: it is marked read once shown.
  const std::string first = ui::testing::row_message(rows.front());
  EXPECT_TRUE(wait_for(
      [&] {
        return cache_text(app, "SELECT CAST(is_read AS TEXT) FROM messages WHERE id = ?1", first) ==
               "1";
      },
      30s))
      << first << " wasn't opened";
}

// The team window opens on the file's conversation, with nothing asked of
// the team service.
TEST(Startup, TeamDemoOpensTheTeamWindowOnTheFilesConversation) {
  util::TempDir files("tv-team-demo");
  const auto file = files.path() / "share.json";
  std::ofstream(file) << R"({"id":"s1","subject":"Renewal terms","owner":"sam@team.example",)"
                         R"("owner_name":"Sam","at":1700000000,"note":"Can you check these?",)"
                         R"("body":[{"from":"Sam","date":"Mon 3/4/2024","text":"Draft terms"}],)"
                         R"("comments":[]})";
  const ScopedEnv demo("TAMSIVANE_TEAM_DEMO", file.string());
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  EXPECT_TRUE(app.find({"##team-comment"}, 60s)) << "no team conversation shown; drawn:\n"
                                                 << app.describe_controls();
  EXPECT_TRUE(app.find({"Can you check these?", "", true}, 10s)) << app.describe_controls();
}

// Each smart folder's row tells its query on hover.
TEST(Startup, SmartFoldersTellTheirQueryOnHover) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // The window stores the default list at its start; read once it has.
  ASSERT_TRUE(wait_for(
      [&] { return !cache_text(app, "SELECT v FROM settings WHERE k = 'smart_folders'").empty(); },
      30s));
  auto cache = store::open((app.data_dir() / "cache-demo.db").string());
  ASSERT_TRUE(cache.ok());
  const auto folders = store::load_smart_folders(*cache);
  ASSERT_FALSE(folders.empty());
  for (const auto& f : folders) {
    const auto row = app.find({f.name + "##folder:smart-" + f.id, "main"}, 30s);
    ASSERT_TRUE(row) << f.name << "; drawn:\n" << app.describe_controls();
    EXPECT_EQ(row->hover, "Smart folder: " + f.query) << f.name;
  }
}

}  // namespace
