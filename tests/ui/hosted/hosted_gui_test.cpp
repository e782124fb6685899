// The smart-folder window and the Snippets tab in the real window on the
// demo account: a folder typed, previewed and saved shows in the folder
// pane and opens; a team folder typed in Settings ▸ Snippets is stored
// trimmed, and one chosen with the desktop portal's dialog is stored.
#include <gtest/gtest.h>

#include "private_bus.hpp"
#include "store/smart_folders.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::wait_for;

// The window is 1440 x 900; the editor (560 wide) opens centred. With five
// example rows its Save button sits here; the demo's three smart folders
// put a fourth row of the folder pane below them, which starts under the
// ribbon's band.
constexpr int kSaveX = 484, kSaveY = 429;
constexpr int kAllInboxesX = 143, kAllInboxesY = 94 + ui::testing::kRibbonBand;
constexpr int kNewRowX = 166, kNewRowY = 364 + ui::testing::kRibbonBand;
// Settings ▸ Snippets with no snippets of the user's: the team folder box.
constexpr int kTeamBoxX = 415, kTeamBoxY = 468;
constexpr int kChooseX = 785, kChooseY = 468;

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

void palette(const GuiApp& app, const std::string& command) {
  ui::testing::press(app, "ctrl+k");
  GuiApp::pause(800);
  ui::testing::type_text(app, command);
  GuiApp::pause(500);
  ui::testing::press(app, "Return");
  GuiApp::pause(1500);
  app.stable_picture();
}

// Types text with its blanks and punctuation, which single key names miss.
void type(const GuiApp& app, const std::string& text) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  ui::testing::run({"xdotool", "type", "--delay", "80", "--window", app.window(), text});
}

void shot(const GuiApp& app, const char* name) {
  if (const char* dir = std::getenv("HOSTEDUI_SHOTS"))
    ui::testing::run({"import", "-window", app.window(), std::string(dir) + "/" + name + ".png"});
}

// Settings ▸ Snippets over the demo's inbox.
void open_snippets(GuiApp& app, const char* shot_name) {
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  palette(app, "Snippets");
  GuiApp::pause(1000);
  app.stable_picture();
  shot(app, shot_name);
}

TEST(HostedGui, ANewSmartFolderIsSavedAndOpens) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(app).empty());
  const size_t before = stored(app).size();
  palette(app, "New smart folder");
  type(app, "Flagged work");
  ui::testing::press(app, "Tab");
  GuiApp::pause(300);
  type(app, "is:flagged");
  GuiApp::pause(1500);
  app.stable_picture();
  shot(app, "smart-folder");
  app.click(kSaveX, kSaveY);
  ASSERT_TRUE(wait_for([&] { return stored(app).size() == before + 1; }, 20s)) << "nothing saved";
  EXPECT_EQ(stored(app).back().name, "Flagged work");
  EXPECT_EQ(stored(app).back().query, "is:flagged");
  EXPECT_TRUE(shows_folder(app.wait_title(shows_folder))) << "not opened: " << app.title();

  // Away, and back through its new row in the folder pane.
  app.click(kAllInboxesX, kAllInboxesY);
  ASSERT_FALSE(shows_folder(app.wait_title([](const std::string& t) { return !shows_folder(t); })));
  app.stable_picture();
  shot(app, "folder-pane");
  app.click(kNewRowX, kNewRowY);
  EXPECT_TRUE(shows_folder(app.wait_title(shows_folder)))
      << "the folder pane's row didn't open it: " << app.title();
}

TEST(HostedGui, ATeamFolderTypedIsStoredTrimmed) {
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(open_snippets(app, "snippets"));
  app.click(kTeamBoxX, kTeamBoxY);
  GuiApp::pause(400);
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
  app.click(kChooseX, kChooseY);
  EXPECT_TRUE(wait_for([&] { return team_dir(app) == "/srv/team picked"; }, 20s))
      << "stored: " << team_dir(app).value_or("(none)");
  const auto asked = portal.last_asked();
  ASSERT_TRUE(asked) << "the portal wasn't asked";
  EXPECT_EQ(asked->title, "Team snippets folder");
}

}  // namespace
