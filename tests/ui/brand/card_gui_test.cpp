// The brand-logo workers and the sender card in the real window, on the
// demo's data, under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ui/gui/demo_cache.hpp"
#include "ui/support/gui_harness.hpp"

namespace {

namespace fs = std::filesystem;
using ui::testing::GuiApp;
using ui::testing::Picture;

std::set<std::string> thread_names(int pid) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    out.insert(name);
  }
  return out;
}

// Pixels that differ between two pictures inside a rectangle.
int changed(const GuiApp& app, const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) n += !(app.pixel(a, x, y) == app.pixel(b, x, y));
  return n;
}

TEST(SenderCardWindow, WorkersRunAndTheCardOpensAndEscapeClosesIt) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  EXPECT_TRUE(ui::testing::wait_for([&] {
    const auto names = thread_names(app.pid());
    return names.count("bimi-0") && names.count("bimi-1");
  }));
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  app.click(ui::testing::kListX, ui::testing::kSecondRowY);
  GuiApp::pause(1500);
  // A loaded machine draws the opened message for a while: the picture the
  // card must leave behind is the one that stays a second.
  Picture before = app.stable_picture();
  ui::testing::wait_for([&] {
    GuiApp::pause(1000);
    Picture next = app.stable_picture();
    const bool same = changed(app, before, next, 740, 380, 900, 520) == 0;
    before = std::move(next);
    return same;
  }, std::chrono::seconds(60));
  // The palette's "About this sender" fills the card's slot with the
  // selected message's sender; the card stands in the window's middle, here
  // over the reading pane.
  ui::testing::press(app, "ctrl+k");
  GuiApp::pause(400);
  ui::testing::type_text(app, "About this sender");
  GuiApp::pause(300);
  ui::testing::press(app, "Return");
  // The machine may be loaded: wait for the frames rather than a fixed time.
  int open_changes = 0, closed_changes = -1;
  EXPECT_TRUE(ui::testing::wait_for([&] {
    open_changes = changed(app, before, app.stable_picture(), 740, 380, 900, 520);
    return open_changes > 500;
  })) << open_changes;
  ui::testing::press(app, "Escape");
  EXPECT_TRUE(ui::testing::wait_for([&] {
    closed_changes = changed(app, before, app.stable_picture(), 740, 380, 900, 520);
    return closed_changes < 50;
  })) << closed_changes;
}

}  // namespace
