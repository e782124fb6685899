// The title bar's "Sign in" in the real window under Xvfb, from the demo
// data: the sign-in window opens on the browser step while the demo stays
// on screen, and its Cancel closes it and leaves the demo as it was; the
// client switches to Microsoft 365 only once a sign-in succeeded.
// Microsoft's hosts are pointed at a loopback port nothing listens on, and
// the desktop's opener is a stand-in that only notes the address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "demo/content.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

constexpr const char* kSignInWindow = "Sign in to Microsoft 365";
// The browser step's row of buttons, Cancel the last.
const Find kOpenAgain{"Open browser again", kSignInWindow};
const Find kUseACode{"Use a code instead", kSignInWindow};
const Find kCancel{"Cancel", kSignInWindow};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SignInWindow, TheTitleBarsSignInWaitsOnTheDemoAndCancelStaysThere) {
  util::TempDir tools("tv-signin-gui");
  const auto opener = tools.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf %s \"$1\" > \"$TAMSIVANE_DATA_DIR/opened.txt\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (tools.path().string() + ":" + path).c_str(), 1);
  ::setenv("TAMSIVANE_TEST_CONNECT_TO",
           "login.microsoftonline.com:443=127.0.0.1:9,graph.microsoft.com:443=127.0.0.1:9", 1);

  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // The demo's own mailbox names the window.
  const std::string demo(demo::kUserAddress);
  auto on_the_demo = [&] { return has(app.title(), demo); };
  ASSERT_TRUE(wait_for(on_the_demo, ui::testing::kDemoReady)) << app.title();
  ASSERT_TRUE(wait_for([&] { return !ui::testing::message_rows(app).empty(); },
                       ui::testing::kDemoReady))
      << "the demo's list never drew";
  // The accent-filled pill left of the window's buttons.
  ASSERT_TRUE(app.click_on({"Sign in", "main"}, 20s)) << "no Sign in pill";

  const auto opened = app.data_dir() / "opened.txt";
  ASSERT_TRUE(wait_for(
      [&] {
        return file_text(opened).rfind(
                   "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?", 0) ==
               0;
      },
      20s))
      << file_text(opened);
  std::optional<ui::testing::Control> open_again, use_a_code, cancel;
  ASSERT_TRUE(wait_for(
      [&] {
        open_again = app.find(kOpenAgain, 0ms);
        use_a_code = app.find(kUseACode, 0ms);
        cancel = app.find(kCancel, 0ms);
        return open_again && use_a_code && cancel;
      },
      20s))
      << "no sign-in window on its browser step; drawn:\n"
      << app.describe_controls();
  EXPECT_GT(cancel->x0, open_again->x1);
  EXPECT_GT(cancel->x0, use_a_code->x1);
  // Nothing is signed in yet: the demo is still what the window shows.
  const auto config = app.data_dir() / "config.json";
  EXPECT_EQ(file_text(config).find("\"m365\""), std::string::npos) << file_text(config);
  EXPECT_TRUE(on_the_demo()) << app.title();
  EXPECT_FALSE(app.find({"Connected to", "notices", true}, 0ms));

  ASSERT_TRUE(app.click_on(kCancel));
  EXPECT_TRUE(app.gone({"", kSignInWindow, true}, 20s)) << "still open";
  // A moment for a switch that shouldn't come, then the demo is still there.
  app.settle();
  EXPECT_EQ(file_text(config).find("\"m365\""), std::string::npos) << file_text(config);
  EXPECT_TRUE(on_the_demo()) << app.title();
  EXPECT_TRUE(wait_for([&] { return !ui::testing::message_rows(app).empty(); }, 30s))
      << "the demo's list is gone";
  EXPECT_FALSE(app.find({"Connected to", "notices", true}, 0ms));
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
