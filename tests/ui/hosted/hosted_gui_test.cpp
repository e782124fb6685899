// The smart-folder window and the Snippets tab in the real window on the
// demo account: a folder typed, previewed and saved shows in the folder
// pane and opens; a team folder typed in Settings ▸ Snippets is stored
// trimmed, and one chosen with the desktop portal's dialog is stored.
// Controls are found by what the window drew, not by where one machine's
// fonts put them.
#include <gtest/gtest.h>

#include "private_bus.hpp"
#include "store/smart_folders.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::wait_for;

const Find kNameField{"##smart-name", "New smart folder"};
const Find kSave{"Save", "New smart folder"};
const Find kTeamBox{"##team-dir", "Account Settings"};
const Find kChoose{"Choose\xe2\x80\xa6", "Account Settings"};

std::vector<store::SmartFolder> stored(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::load_smart_folders(*s);
}

std::optional<std::string> team_dir(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return std::nullopt;
  return store::get_setting(*s, "snippets_team_dir");
}

bool shows_folder(const std::string& title) { return title.rfind("Flagged work", 0) == 0; }

// Types text with its blanks and punctuation, which single key names miss,
// and waits until the window has drawn what it typed.
void type(const GuiApp& app, const std::string& text) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  app.settle();
  ui::testing::run({"xdotool", "type", "--delay", "80", "--window", app.window(), text});
  app.settle();
}

void shot(const GuiApp& app, const char* name) {
  if (const char* dir = std::getenv("HOSTEDUI_SHOTS")) {
    app.stable_picture();
    ui::testing::run({"import", "-window", app.window(), std::string(dir) + "/" + name + ".png"});
  }
}

// Settings ▸ Snippets over the demo's inbox.
void open_snippets(GuiApp& app, const char* shot_name) {
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  ASSERT_TRUE(ui::testing::run_command(app, "Snippets", "Snippets\xe2\x80\xa6"))
      << "no Snippets in the palette; drawn:\n"
      << app.describe_controls();
  ASSERT_TRUE(app.find(kTeamBox)) << "no team folder box; drawn:\n" << app.describe_controls();
  shot(app, shot_name);
}

TEST(HostedGui, ANewSmartFolderIsSavedAndOpens) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  const size_t before = stored(app).size();
  ASSERT_TRUE(ui::testing::run_command(app, "New smart folder", "New smart folder\xe2\x80\xa6"))
      << "no New smart folder in the palette; drawn:\n"
      << app.describe_controls();
  // The name field takes the keyboard as the window opens.
  ASSERT_TRUE(app.find(kNameField)) << "no editor; drawn:\n" << app.describe_controls();
  type(app, "Flagged work");
  ui::testing::press(app, "Tab");
  type(app, "is:flagged");
  // The editor previews what the conditions match.
  EXPECT_TRUE(app.find({"match right now", "New smart folder", true}))
      << "no preview; drawn:\n"
      << app.describe_controls();
  shot(app, "smart-folder");
  ASSERT_TRUE(app.click_on(kSave));
  ASSERT_TRUE(wait_for([&] { return stored(app).size() == before + 1; }, 20s)) << "nothing saved";
  const store::SmartFolder made = stored(app).back();
  EXPECT_EQ(made.name, "Flagged work");
  EXPECT_EQ(made.query, "is:flagged");
  EXPECT_TRUE(shows_folder(app.wait_title(shows_folder))) << "not opened: " << app.title();

  // Away, and back through its new row in the folder pane.
  ASSERT_TRUE(ui::testing::click_folder(app, "all-inboxes"));
  ASSERT_FALSE(shows_folder(app.wait_title([](const std::string& t) { return !shows_folder(t); })));
  shot(app, "folder-pane");
  ASSERT_TRUE(ui::testing::click_folder(app, "smart-" + made.id))
      << "no row for the new folder; drawn:\n"
      << app.describe_controls();
  EXPECT_TRUE(shows_folder(app.wait_title(shows_folder)))
      << "the folder pane's row didn't open it: " << app.title();
}

TEST(HostedGui, ATeamFolderTypedIsStoredTrimmed) {
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(open_snippets(app, "snippets"));
  ASSERT_TRUE(app.click_on(kTeamBox));
  type(app, "  /srv/team snippets  ");
  EXPECT_TRUE(wait_for([&] { return team_dir(app) == "/srv/team snippets"; }, 20s))
      << "stored: " << team_dir(app).value_or("(none)");
}

TEST(HostedGui, ATeamFolderChosenThroughThePortalIsStored) {
  // The window's session bus is the test's own, with a stand-in portal.
  desktop::testing::PrivateBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon didn't start";
  desktop::testing::FakePortal portal;
  ASSERT_TRUE(portal.start());
  portal.answer(0, "file:///srv/team%20picked");
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(open_snippets(app, "snippets-portal"));
  // Enabled once the desktop has said it has a folder dialog.
  ASSERT_TRUE(app.click_on(kChoose));
  EXPECT_TRUE(wait_for([&] { return team_dir(app) == "/srv/team picked"; }, 20s))
      << "stored: " << team_dir(app).value_or("(none)");
  const auto asked = portal.last_asked();
  ASSERT_TRUE(asked) << "the portal wasn't asked";
  EXPECT_EQ(asked->title, "Team snippets folder");
}

}  // namespace
