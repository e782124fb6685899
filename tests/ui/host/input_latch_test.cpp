#include "ui/host/input_latch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::host::KeyLatch;

const int kMain = 0, kPopout = 0;
const void* const main_window = &kMain;
const void* const popout = &kPopout;

std::vector<int> keys(const std::vector<KeyLatch::Release>& due) {
  std::vector<int> out;
  for (const auto& r : due) out.push_back(r.key);
  return out;
}

// Events as they come between frames: "p5" press of key 5, "r5" its
// release, "f" a frame of the main window, "d" the releases then due.
struct Case {
  std::string name;
  std::vector<std::string> steps;
  std::vector<std::vector<int>> due;  // per "d", in order
  std::vector<int> passed;            // releases handed on at once
};

TEST(KeyLatch, ATapWithinOnePollIsHeldForOneFrame) {
  const std::vector<Case> cases = {
      {"tap in one poll", {"p5", "r5", "d", "f", "d"}, {{}, {5}}, {}},
      {"press seen by a frame first", {"p5", "f", "r5", "d"}, {{}}, {5}},
      {"ctrl and a letter in one poll", {"p1", "p2", "r2", "r1", "f", "d"}, {{2, 1}}, {}},
      {"two taps of a key in one poll are one press", {"p5", "r5", "p5", "r5", "f", "d"}, {{5}}, {}},
      {"a tap after the held one went up", {"p5", "r5", "f", "d", "p5", "r5", "f", "d"},
       {{5}, {5}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyLatch latch;
    std::vector<std::vector<int>> due;
    std::vector<int> passed;
    for (const auto& s : c.steps) {
      if (s == "f") {
        latch.frame_seen(main_window);
      } else if (s == "d") {
        due.push_back(keys(latch.take_due()));
      } else {
        const int key = std::stoi(s.substr(1));
        if (s[0] == 'p') {
          latch.pressed(main_window, key);
        } else if (!latch.hold_release({main_window, key, 0, 0})) {
          passed.push_back(key);
        }
      }
    }
    EXPECT_EQ(due, c.due);
    EXPECT_EQ(passed, c.passed);
  }
}

TEST(KeyLatch, WindowsWaitForTheirOwnFramesAndAClosedOneDropsItsKeys) {
  KeyLatch latch;
  latch.pressed(main_window, 5);
  latch.pressed(popout, 5);
  EXPECT_TRUE(latch.hold_release({main_window, 5, 0, 0}));
  EXPECT_TRUE(latch.hold_release({popout, 5, 0, 0}));
  latch.frame_seen(main_window);
  auto due = latch.take_due();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].window, main_window);
  latch.forget(popout);
  latch.frame_seen(popout);
  EXPECT_TRUE(latch.take_due().empty());
}

TEST(DoubleClicks, PressTimesAndPlacesTellADoubleClick) {
  struct Press {
    int button;
    double seconds;
    float x;
  };
  struct Case {
    std::string name;
    std::vector<Press> presses;
    std::vector<bool> doubled;  // after each press, taken at once
  };
  const std::vector<Case> cases = {
      {"two quick presses", {{0, 1.0, 10}, {0, 1.2, 10}}, {false, true}},
      {"too slow", {{0, 1.0, 10}, {0, 1.4, 10}}, {false, false}},
      {"too far", {{0, 1.0, 10}, {0, 1.1, 20}}, {false, false}},
      {"a third press starts over", {{0, 1.0, 10}, {0, 1.1, 10}, {0, 1.2, 10}, {0, 1.3, 10}},
       {false, true, false, true}},
      {"another button in between", {{0, 1.0, 10}, {1, 1.05, 10}, {0, 1.1, 10}},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::host::DoubleClicks clicks;
    std::vector<bool> doubled;
    for (const auto& p : c.presses) {
      clicks.pressed(main_window, p.button, p.seconds, p.x, 5, 0.30, 6.0f);
      doubled.push_back(clicks.take(main_window)[static_cast<size_t>(p.button)]);
    }
    EXPECT_EQ(doubled, c.doubled);
  }
}

TEST(DoubleClicks, BothPressesInOnePollAreStillADoubleClickOfTheirWindowAlone) {
  ui::host::DoubleClicks clicks;
  clicks.pressed(main_window, 0, 1.0, 10, 10, 0.30, 6.0f);
  clicks.pressed(main_window, 0, 1.05, 10, 10, 0.30, 6.0f);
  EXPECT_FALSE(clicks.take(popout)[0]);
  EXPECT_TRUE(clicks.take(main_window)[0]);
  EXPECT_FALSE(clicks.take(main_window)[0]);
}

}  // namespace
