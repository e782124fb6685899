// The add-account dialog in the real window under Xvfb: opened at start by
// TAMSIVANE_ADD_ACCOUNT, its checks, and an account on the private Dovecot
// and Postfix added from the demo data, which switches the window to the
// real cache. Fields and lines are found by what the window drew, so the
// test holds whatever the fonts make of the layout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imap/servers.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

const char* const kDialog = "Add an email account";
const Find kAddress{"##address", kDialog};
const Find kPassword{"##password", kDialog};
const Find kConnect{"Connect", kDialog};
const Find kServerSettings{"Server settings", kDialog};

struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  int height() const { return y1 > y0 ? y1 - y0 : 0; }
};

// What the dialog's controls cover, from the kind cards to the demo note
// under the buttons: its height follows the content.
Box dialog_box(const GuiApp& app) {
  Box b;
  for (const Control& c : app.controls())
    if (c.window == kDialog) {
      b.x0 = std::min(b.x0, c.x0);
      b.y0 = std::min(b.y0, c.y0);
      b.x1 = std::max(b.x1, c.x1);
      b.y1 = std::max(b.y1, c.y1);
    }
  return b;
}

// The dialog once it has taken its place and size.
Box settled_dialog(const GuiApp& app) {
  if (!app.find(kConnect, 60s)) return {};
  app.settle();
  return dialog_box(app);
}

// The error line under the form, where one is drawn.
std::optional<Control> error_line(const GuiApp& app) {
  for (const Control& c : app.controls())
    if (c.window == kDialog && c.label.ends_with("##account-error")) return c;
  return std::nullopt;
}

// Pixels of the error colour inside a box of the window.
int error_ink(const GuiApp& app, const Box& b) {
  const ui::testing::Picture p = app.stable_picture();
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (ui::testing::near(app.pixel(p, x, y), ui::testing::hex(0xE11D48), 40)) ++n;
  return n;
}

int count(const GuiApp& app, const Find& f) { return static_cast<int>(app.find_all(f).size()); }

// A key held across a frame, but not as long as the toolkit's key repeat
// delay: a press and release that arrive within one frame are missed by its
// key state.
void tap(const GuiApp& app, const std::string& key) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  app.settle();
  ui::testing::run({"xdotool", "keydown", "--window", app.window(), key});
  GuiApp::pause(120);
  ui::testing::run({"xdotool", "keyup", "--window", app.window(), key});
}

// Return in the field that has the keyboard, again while `done` didn't
// follow: a loaded machine's frame can outlast the press.
template <class Pred>
bool enter_until(const GuiApp& app, Pred done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    tap(app, "Return");
    if (wait_for(done, 10s)) return true;
  }
  return false;
}

// Text with the characters key names don't cover ("@", ".", "-"), into the
// field clicked; waits until the window has taken it in.
void type_into(const GuiApp& app, const Find& field, const std::string& text) {
  ASSERT_TRUE(app.click_on(field)) << "no field " << field.label;
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  app.settle();
  ui::testing::run({"xdotool", "type", "--delay", "60", text});
  app.settle();
}

class AddAccountWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::testing::ensure_display()); }
  void TearDown() override {
    ::unsetenv("TAMSIVANE_ADD_ACCOUNT");
    ::unsetenv("TAMSIVANE_TEST_CA");
    ::unsetenv("TAMSIVANE_TEST_CONNECT_TO");
  }
};

TEST_F(AddAccountWindow, OtherOpensWithServerSettingsAndChecksTheAddress) {
  // A kind without a card shows the same form with the section closed.
  int closed = 0;
  {
    ::setenv("TAMSIVANE_ADD_ACCOUNT", "fastmail", 1);
    GuiApp app;
    ASSERT_TRUE(app.find_window());
    closed = settled_dialog(app).height();
    ASSERT_GT(closed, 200) << "no dialog; drawn:\n" << app.describe_controls();
    EXPECT_TRUE(app.find(kServerSettings, 0ms));
    EXPECT_EQ(count(app, {"##host", kDialog}), 0) << "Server settings open";
  }
  ::setenv("TAMSIVANE_ADD_ACCOUNT", "imap", 1);
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const Box dialog = settled_dialog(app);
  ASSERT_GT(dialog.height(), 200) << "no dialog; drawn:\n" << app.describe_controls();
  EXPECT_GT(dialog.height(), closed + 60) << "Server settings closed";
  // Incoming and outgoing servers, and the user name.
  EXPECT_EQ(count(app, {"##host", kDialog}), 2) << app.describe_controls();
  EXPECT_EQ(count(app, {"##user", kDialog}), 1);

  // Enter in the password field with no address: the error line, no check.
  EXPECT_FALSE(error_line(app));
  EXPECT_EQ(error_ink(app, dialog), 0);
  ASSERT_TRUE(app.click_on(kPassword));
  EXPECT_TRUE(enter_until(app, [&] { return error_line(app).has_value(); })) << "no error line";
  if (const auto line = error_line(app)) {
    EXPECT_EQ(line->shown, "Enter your email address.");
    EXPECT_GT(error_ink(app, {line->x0, line->y0, line->x1, line->y1}), 20)
        << "not in the error colour";
  }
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
  ASSERT_GT(settled_dialog(app).height(), 0) << "no dialog";
  ASSERT_NO_FATAL_FAILURE(type_into(app, kAddress, "alice@example.test"));
  ASSERT_NO_FATAL_FAILURE(type_into(app, kPassword, password));
  auto switched = [&] { return settings::load_config(app.data_dir()).mode == "m365"; };
  // The check under way draws a spinner where Connect was.
  EXPECT_TRUE(enter_until(app, [&] {
    return switched() || !app.find(kConnect, 0ms) || error_line(app).has_value();
  })) << "Return didn't start the check";

  const auto config = app.data_dir() / settings::kConfigFile;
  ASSERT_TRUE(wait_for(switched, 60s))
      << "never switched; " << (error_line(app) ? error_line(app)->shown : "no error line");
  EXPECT_EQ(settings::read_file(config), settings::config_text({"m365", "", ""}));
  // The add's toast and the switch's stand together (the first lasts four
  // seconds, so it is looked for before anything else).
  const Find added{"IMAP account added. Switching from demo data to your mail\xe2\x80\xa6",
                   "notices"};
  const Find connected{"Connected to", "notices", true};
  auto both = [&] {
    const auto drawn = app.controls();
    auto shows = [&](const Find& f) {
      return std::count_if(drawn.begin(), drawn.end(),
                           [&](const Control& c) { return ui::testing::matches(c, f); }) == 1;
    };
    return shows(added) && shows(connected);
  };
  EXPECT_TRUE(wait_for(both, 10s))
      << "not both toasts; drawn:\n"
      << app.describe_controls();
  const std::string title =
      app.wait_title([](const std::string& t) { return has(t, "alice@example.test"); }, 30s);
  EXPECT_TRUE(has(title, "alice@example.test")) << title;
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
