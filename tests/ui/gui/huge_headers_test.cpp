// A message whose header names tens of thousands of recipients, with a
// subject of megabytes and a million empty tag names, as an older cache
// holds it (stored whole before the store cut headers): the window opens it
// at once, says how many recipients it leaves out, and still stops when
// asked.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::GuiApp;
using ui::testing::message_rows;
using ui::testing::row_message;
using ui::testing::wait_for;

constexpr int kCrowd = 60000;

std::string crowd_json() {
  std::string out = "[";
  for (int i = 0; i < kCrowd; ++i) {
    if (i) out += ',';
    out += "{\"name\":\"Person " + std::to_string(i) + "\",\"address\":\"p" + std::to_string(i) +
           "@crowd.example\"}";
  }
  return out + "]";
}

std::optional<Control> row_of(const GuiApp& app, const std::string& id) {
  for (auto& row : message_rows(app))
    if (row_message(row) == id) return row;
  return std::nullopt;
}

// The reading pane's To/Cc line of the last frame.
std::optional<Control> recipients_line(const GuiApp& app) {
  for (auto& c : app.controls())
    if (c.label.ends_with("##recipients")) return c;
  return std::nullopt;
}

// The process's peak resident size as /proc tells it ("VmHWM: ... kB").
std::string peak_memory(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return line.substr(6);
  return "unknown";
}

TEST(HugeHeaders, SixtyThousandRecipientsOpenAtOnceAndTheWindowStillStops) {
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_FALSE(ui::testing::open_inbox(seed).empty()) << seed.title();
  const std::string inbox = ui::testing::primary_folder(seed, "Inbox");
  ASSERT_TRUE(seed.click_on({"Close##window"}));
  ASSERT_TRUE(seed.wait_exit(30s));
  std::string id, long_id;
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    auto newest = s->db().prepare(
        "SELECT id FROM messages WHERE folder_id=?1 ORDER BY received DESC LIMIT 2");
    ASSERT_TRUE(newest.ok() && newest->bind(1, inbox).ok());
    ASSERT_TRUE(*newest->step());
    id = *newest->text(0);
    ASSERT_TRUE(*newest->step());
    long_id = *newest->text(0);
    auto crowd = s->db().prepare("UPDATE messages SET to_json=?1, cc_json=?1 WHERE id=?2");
    ASSERT_TRUE(crowd.ok() && crowd->bind(1, crowd_json()).ok() && crowd->bind(2, id).ok());
    ASSERT_TRUE(crowd->step().ok());
    // The one before it: a 10 MB subject and a million empty tag names
    // after a real one.
    auto huge = s->db().prepare("UPDATE messages SET subject=?1, categories=?2 WHERE id=?3");
    ASSERT_TRUE(huge.ok() && huge->bind(1, "Crowded " + std::string(10 << 20, 's')).ok());
    ASSERT_TRUE(huge->bind(2, "Crowd" + std::string(1'000'000, '\x1f')).ok());
    ASSERT_TRUE(huge->bind(3, long_id).ok() && huge->step().ok());
  }

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  std::optional<Control> row;
  ASSERT_TRUE(wait_for([&] { return (row = row_of(app, id)).has_value(); }, 60s))
      << app.describe_controls();
  // The long subject's row shows the start of what the cache keeps.
  const auto long_row = row_of(app, long_id);
  ASSERT_TRUE(long_row) << app.describe_controls();
  EXPECT_TRUE(long_row->shown.starts_with("Crowded sss")) << long_row->shown.substr(0, 80);
  EXPECT_LE(long_row->shown.size(), store::kMostSubjectBytes);

  // The demo keeps delivering, which moves the row down: clicked again where
  // it is now while the pane hasn't opened it.
  const auto listed = std::chrono::steady_clock::now();
  std::optional<Control> line;
  const bool shown = wait_for(
      [&] {
        line = recipients_line(app);
        if (line && line->shown.find(" more") != std::string::npos) return true;
        if (auto now = row_of(app, id)) app.click(now->x(), now->y());
        return false;
      },
      20s);
  const auto took = std::chrono::steady_clock::now() - listed;
  ASSERT_TRUE(shown) << "no recipients line with a count of the rest\n" << app.describe_controls();
  EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms before the message showed";
  EXPECT_NE(line->shown.find("and "), std::string::npos) << line->shown;
  EXPECT_NE(line->shown.find("To: Person 0; Person 1"), std::string::npos) << line->shown;
  // What a frame lays out fits the pane: the line is no wider than the window.
  EXPECT_LT(line->x1 - line->x0, app.geometry().width) << line->shown;

  // Frames keep coming while the message shows: a pointer move is taken in.
  app.move_to(row->x(), row->y() + 40);
  std::cout << "opened in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms; peak memory of the window: " << peak_memory(app.pid()) << "\n";
  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  const auto asked = std::chrono::steady_clock::now();
  const bool stopped = app.wait_exit(30s).has_value();
  const auto stopping = std::chrono::steady_clock::now() - asked;
  std::cout << "stopped " << std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count()
            << " ms after SIGTERM\n";
  EXPECT_TRUE(stopped && stopping < 2s)
      << std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count()
      << " ms from SIGTERM to the end";
}

}  // namespace
