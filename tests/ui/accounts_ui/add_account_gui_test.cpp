// The add-account dialog in the real window under Xvfb: opened at start by
// TAMSIVANE_ADD_ACCOUNT, its checks, and an account on the private Dovecot
// and Postfix added from the demo data, which switches the window to the
// real cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "imap/servers.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::Picture;
using ui::testing::Rgb;
using ui::testing::wait_for;

// The window is 1440 x 900; the dialog, 700 wide, opens centred, and for
// "Other" its address and password fields sit here.
constexpr int kLeft = 370, kRight = 1070;
constexpr int kFieldX = 540, kAddressY = 365, kPasswordY = 427;

// A row across the dialog's width (less its rounded corners) in one colour.
bool row_of(const GuiApp& app, const Picture& p, int y, Rgb colour) {
  for (int x = kLeft + 20; x < kRight - 20; x += 2)
    if (!(app.pixel(p, x, y) == colour)) return false;
  return true;
}

// The dialog's height: between the top and bottom rows of its outline (the
// palette's border colour); 0 when they aren't found.
int dialog_height(const GuiApp& app) {
  const Picture p = app.stable_picture();
  const Rgb border = ui::testing::hex(0xE3E3EC);
  int top = -1, bottom = -1;
  for (int y = 100; y < 880 && top < 0; ++y)
    if (row_of(app, p, y, border)) top = y;
  for (int y = 880; y > top && bottom < 0; --y)
    if (row_of(app, p, y, border)) bottom = y;
  return top < 0 || bottom <= top ? 0 : bottom - top;
}

// Pixels of the error colour inside the dialog.
int error_ink(const GuiApp& app) {
  const Picture p = app.stable_picture();
  int n = 0;
  for (int y = 100; y < 860; ++y)
    for (int x = kLeft; x < kRight; ++x)
      if (ui::testing::near(app.pixel(p, x, y), ui::testing::hex(0xE11D48), 40)) ++n;
  return n;
}

// Dark text pixels in the toasts' place, centred 42 above the bottom edge.
int toast_ink(const GuiApp& app) {
  const Picture p = app.stable_picture(0s);
  int n = 0;
  for (int y = 900 - 86; y < 900 - 42; ++y)
    for (int x = 720 - 260; x < 720 + 260; ++x) {
      const Rgb c = app.pixel(p, x, y);
      if (c.r + c.g + c.b < 3 * 150) ++n;
    }
  return n;
}

// A key held across a frame, but not as long as the toolkit's key repeat
// delay: a press and release that arrive within one frame are missed by its
// key state.
void tap(const GuiApp& app, const std::string& key) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  ui::testing::run({"xdotool", "keydown", "--window", app.window(), key});
  GuiApp::pause(120);
  ui::testing::run({"xdotool", "keyup", "--window", app.window(), key});
  GuiApp::pause(250);
}

// Text with the characters key names don't cover ("@", ".", "-").
void type_in(const GuiApp& app, const std::string& text) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  ui::testing::run({"xdotool", "type", "--delay", "60", text});
}

class AddAccountWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::testing::ensure_display()); }
  void TearDown() override {
    ::unsetenv("TAMSIVANE_ADD_ACCOUNT");
    ::unsetenv("TAMSIVANE_TEST_CA");
    ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
  }
  static int opened_height(const char* kind) {
    ::setenv("TAMSIVANE_ADD_ACCOUNT", kind, 1);
    GuiApp app;
    if (!app.find_window()) return 0;
    int height = 0;
    wait_for([&] { return (height = dialog_height(app)) > 0; }, 20s);
    return height;
  }
};

TEST_F(AddAccountWindow, OtherOpensWithServerSettingsAndChecksTheAddress) {
  // A kind without a card shows the same form with the section closed.
  const int closed = opened_height("fastmail");
  ASSERT_GT(closed, 200) << "no dialog";
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  int open = 0;
  ASSERT_TRUE(wait_for([&] { return (open = dialog_height(app)) > 0; }, 20s)) << "no dialog";
  EXPECT_GT(open, closed + 60) << "Server settings closed";

  // Enter in the password field with no address: the error line, no check.
  EXPECT_EQ(error_ink(app), 0);
  app.click(kFieldX, kPasswordY);
  tap(app, "Return");
  EXPECT_TRUE(wait_for([&] { return error_ink(app) > 20; }, 10s)) << "no error line";
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "cache-m365.db"));
}

TEST_F(AddAccountWindow, ADovecotAccountSwitchesFromTheDemoData) {
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  const std::string password = "Tv-pass-9731";
  imap::testing::AccountServers servers(password);
  ASSERT_TRUE(servers.dovecot().running()) << servers.dovecot().log();
  ASSERT_TRUE(servers.postfix().running());
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(wait_for([&] { return dialog_height(app) > 0; }, 20s)) << "no dialog";
  app.click(kFieldX, kAddressY);
  type_in(app, "alice@example.test");
  app.click(kFieldX, kPasswordY);
  type_in(app, password);
  tap(app, "Return");

  const auto config = app.data_dir() / settings::kConfigFile;
  ASSERT_TRUE(wait_for([&] { return settings::load_config(app.data_dir()).mode == "m365"; }, 60s))
      << "never switched";
  EXPECT_EQ(settings::read_file(config), settings::config_text({"m365", "", ""}));
  const std::string title =
      app.wait_title([](const std::string& t) { return has(t, "alice@example.test"); }, 30s);
  EXPECT_TRUE(has(title, "alice@example.test")) << title;
  // The add's toast and the switch's stand together.
  EXPECT_TRUE(wait_for([&] { return toast_ink(app) > 20; }, 10s)) << "no toast";
  {
    auto real = store::open((app.data_dir() / "cache-m365.db").string());
    ASSERT_TRUE(real.ok());
    auto listed = store::list_mailboxes(*real);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].address, "alice@example.test");
  }
  // The password is in the secrets file and nowhere else in the folder.
  std::vector<std::string> holding;
  for (const auto& e : std::filesystem::recursive_directory_iterator(app.data_dir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(password) != std::string::npos)
      holding.push_back(e.path().filename().string());
  }
  EXPECT_EQ(holding, (std::vector<std::string>{"mail-secrets.json"}));
}

}  // namespace
