// The title bar's "Sign in" in the real window under Xvfb: from the demo
// data it switches to Microsoft 365, the sign-in window opens on the
// browser step, and its Cancel closes it. Microsoft's hosts are pointed at
// a loopback port nothing listens on, and the desktop's opener is a
// stand-in that only notes the address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::Picture;
using ui::testing::wait_for;

// The window is 1440 x 900; the title bar 46 high, its window buttons at the
// right edge, the accent-filled "Sign in" pill to their left.
constexpr int kTitleMid = 23;
const ui::testing::Rgb kAccent = ui::testing::hex(0x7C3AED);
const ui::testing::Rgb kButtonFill = ui::testing::hex(0xF0F0F6);

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The middle of the pill, or nothing while it isn't drawn.
std::optional<int> sign_in_pill_x(const GuiApp& app) {
  const Picture p = app.stable_picture(300ms);
  int first = -1, last = -1;
  for (int x = 1000; x < 1340; ++x)
    if (ui::testing::near(app.pixel(p, x, kTitleMid), kAccent, 8)) {
      if (first < 0) first = x;
      last = x;
    }
  if (first < 0 || last - first < 30) return std::nullopt;
  return (first + last) / 2;
}

struct ButtonRun {
  int x0 = 0, x1 = 0, y = 0;
};

// Unbroken runs of the buttons' fill at least 40 pixels long on one row,
// across the middle of the window where a dialog opens.
std::vector<ButtonRun> button_runs(const GuiApp& app, const Picture& p, int y) {
  std::vector<ButtonRun> runs;
  int start = -1;
  for (int x = 440; x <= 1000; ++x) {
    const bool fill = x < 1000 && ui::testing::near(app.pixel(p, x, y), kButtonFill, 1);
    if (fill && start < 0) start = x;
    if (!fill && start >= 0) {
      if (x - start >= 40) runs.push_back({start, x - 1, y});
      start = -1;
    }
  }
  return runs;
}

// The browser step's row of three buttons, "Cancel" the last; nothing while
// no such row shows.
std::optional<ButtonRun> cancel_button(const GuiApp& app) {
  const Picture p = app.stable_picture(300ms);
  for (int y = 760; y > 150; --y) {
    const auto runs = button_runs(app, p, y);
    if (runs.size() == 3) return runs[2];
  }
  return std::nullopt;
}

TEST(SignInWindow, TheTitleBarsSignInOpensItAndCancelClosesIt) {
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
  std::optional<int> pill;
  ASSERT_TRUE(wait_for([&] { return (pill = sign_in_pill_x(app)).has_value(); }, 20s))
      << "no Sign in pill";
  app.click(*pill, kTitleMid);

  const auto config = app.data_dir() / "config.json";
  ASSERT_TRUE(
      wait_for([&] { return file_text(config).find("\"m365\"") != std::string::npos; }, 20s))
      << file_text(config);
  // The rebuilt window has no Microsoft 365 mailbox yet, so the browser
  // sign-in starts by itself.
  const auto opened = app.data_dir() / "opened.txt";
  ASSERT_TRUE(wait_for(
      [&] {
        return file_text(opened).rfind(
                   "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?", 0) ==
               0;
      },
      20s))
      << file_text(opened);
  std::optional<ButtonRun> cancel;
  ASSERT_TRUE(wait_for([&] { return (cancel = cancel_button(app)).has_value(); }, 20s))
      << "no sign-in window";
  // The row found is the buttons' lowest; their middle is above it.
  app.click((cancel->x0 + cancel->x1) / 2, cancel->y - 10);
  EXPECT_TRUE(wait_for([&] { return !cancel_button(app).has_value(); }, 20s)) << "still open";
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
