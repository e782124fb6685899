// The brand-logo workers and the sender card in the real window, on the
// demo's data, under Xvfb. The card and the rows are found by what the
// window reports it drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

// Where the card stands: around everything it drew.
struct Area {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Pixels that differ between two pictures inside an area.
int changed(const GuiApp& app, const Picture& a, const Picture& b, const Area& r) {
  int n = 0;
  for (int y = r.y0; y < r.y1; y += 2)
    for (int x = r.x0; x < r.x1; x += 2) n += !(app.pixel(a, x, y) == app.pixel(b, x, y));
  return n;
}

const char* const kCard = "sender-card";
const ui::testing::Find kEmail{"Email", kCard};

// The palette's "About this sender" fills the card's slot with the selected
// message's sender; false when the card didn't show.
bool open_card(const GuiApp& app) {
  return ui::testing::run_command(app, "About this sender", "About this sender") &&
         app.find(kEmail).has_value();
}

bool close_card(const GuiApp& app) {
  ui::testing::press(app, "Escape");
  return app.gone(kEmail);
}

Area card_area(const GuiApp& app) {
  Area a{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const auto& c : app.controls())
    if (c.window == kCard) {
      a.x0 = std::min(a.x0, c.x0), a.y0 = std::min(a.y0, c.y0);
      a.x1 = std::max(a.x1, c.x1), a.y1 = std::max(a.y1, c.y1);
    }
  return a;
}

TEST(SenderCardWindow, WorkersRunAndTheCardOpensAndEscapeClosesIt) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  EXPECT_TRUE(ui::testing::wait_for([&] {
    const auto names = thread_names(app.pid());
    return names.count("bimi-0") && names.count("bimi-1");
  }));
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";
  // The card stands in the window's middle, here over the reading pane: a
  // first look says where.
  ASSERT_TRUE(open_card(app)) << "no card; drawn:\n" << app.describe_controls();
  const Area area = card_area(app);
  ASSERT_LT(area.x0, area.x1);
  ASSERT_LT(area.y0, area.y1);
  ASSERT_TRUE(close_card(app)) << "Escape left the card open";
  // A loaded machine draws the opened message for a while: the picture the
  // card must leave behind is the one that stays a second.
  Picture before = app.stable_picture();
  ui::testing::wait_for([&] {
    GuiApp::pause(1000);
    Picture next = app.stable_picture();
    const bool same = changed(app, before, next, area) == 0;
    before = std::move(next);
    return same;
  }, std::chrono::seconds(60));
  ASSERT_TRUE(open_card(app)) << "no card the second time";
  // The machine may be loaded: wait for the frames rather than a fixed time.
  int open_changes = 0, closed_changes = -1;
  EXPECT_TRUE(ui::testing::wait_for([&] {
    open_changes = changed(app, before, app.stable_picture(), area);
    return open_changes > 500;
  })) << open_changes;
  EXPECT_TRUE(close_card(app)) << "Escape left the card open";
  EXPECT_TRUE(ui::testing::wait_for([&] {
    closed_changes = changed(app, before, app.stable_picture(), area);
    return closed_changes < 50;
  })) << closed_changes;
}

}  // namespace
