// The main window in the real window, on the demo account: a message marked
// unread stays unread, and what a test starts never asks the update server.
#include <gtest/gtest.h>

#include <fstream>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::press;
using ui::testing::wait_for;

bool is_read(const GuiApp& app, const std::string& id) {
  return cache_text(app, "SELECT CAST(is_read AS TEXT) FROM messages WHERE id = ?1", id) == "1";
}

// The primary Inbox shown and its second row opened and marked read;
// answers the opened message's id. The demo keeps delivering: the row is
// found where the last frame drew it, and found and clicked again when it
// wasn't the one selected.
std::string open_second_row(GuiApp& app) {
  if (!ui::testing::open_primary_inbox(app)) return {};
  for (int tries = 0; tries < 3; ++tries) {
    const std::string id = ui::testing::select_second_row(app);
    if (!id.empty() && wait_for([&] { return is_read(app, id); })) return id;
  }
  return {};
}

TEST(MailKeys, MarkAsUnreadOnTheOpenMessageHolds) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string opened = open_second_row(app);
  ASSERT_FALSE(opened.empty()) << "the second row was never opened and marked read; " << app.title();
  press(app, "ctrl+u");
  ASSERT_TRUE(wait_for([&] { return !is_read(app, opened); })) << "Ctrl+U didn't mark it unread";
  // The read delay is a second: five give it every chance to come back.
  GuiApp::pause(5000);
  EXPECT_FALSE(is_read(app, opened)) << "marked read again while open";
}

// A window a test starts looks for updates on this machine only.
TEST(Harness, StartedProgramsCheckForUpdatesOnLoopback) {
  GuiApp app(std::nullopt,
             {"-c", "printf %s \"$TAMSIVANE_UPDATE_URL\" > \"$TAMSIVANE_DATA_DIR/url\""},
             "/bin/sh");
  ASSERT_TRUE(app.wait_exit(30s));
  std::ifstream in(app.data_dir() / "url");
  std::string url;
  std::getline(in, url);
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << "TAMSIVANE_UPDATE_URL=" << url;
}

}  // namespace
