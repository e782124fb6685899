#include "ui/host/input_latch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::host::KeyLatch;

const int kMain = 0, kPopout = 0;
const void* const main_window = &kMain;
const void* const popout = &kPopout;

std::string name(const KeyLatch::Event& e) {
  if (e.character) return "c" + std::to_string(e.character);
  return (e.down ? "p" : "r") + std::to_string(e.key);
}

// Events as they come between frames: "p5" press of key 5, "r5" its
// release, "c65" the character 65 typed, "f" a frame of the main window,
// "d" the events then due.
struct Case {
  std::string name;
  std::vector<std::string> steps;
  std::vector<std::string> passed;            // handed on at once
  std::vector<std::vector<std::string>> due;  // per "d", in order
};

constexpr int kLeftCtrl = 341, kCtrl = 0x0002;

TEST(KeyLatch, EachChangeOfAKeyIsSeenByAFrame) {
  const std::vector<Case> cases = {
      {"tap in one poll", {"p5", "r5", "d", "f", "d"}, {"p5"}, {{}, {"r5"}}},
      {"press seen by a frame first", {"p5", "f", "r5", "d"}, {"p5", "r5"}, {{}}},
      {"ctrl and a letter in one poll",
       {"p1", "p2", "r2", "r1", "f", "d"},
       {"p1", "p2"},
       {{"r2", "r1"}}},
      {"two taps in one poll are two presses",
       {"p5", "r5", "p5", "r5", "f", "d", "f", "d", "f", "d"},
       {"p5"},
       {{"r5"}, {"p5"}, {"r5"}}},
      // A long frame saw the key down; its release and the next tap both
      // come before the next frame.
      {"a release and the next tap between two frames",
       {"p5", "f", "r5", "p5", "r5", "f", "d", "f", "d"},
       {"p5", "r5"},
       {{"p5"}, {"r5"}}},
      {"a tap after the held one was seen up",
       {"p5", "r5", "f", "d", "f", "p5", "r5", "f", "d"},
       {"p5", "p5"},
       {{"r5"}, {"r5"}}},
      {"keys and letters keep their order behind a held tap",
       {"p5", "f", "r5", "p5", "c65", "p6", "f", "d", "f", "d"},
       {"p5", "r5"},
       {{"p5", "c65", "p6"}, {}}},
      {"letters don't wait behind a held release",
       {"c65", "p5", "r5", "c66", "f", "d"},
       {"c65", "p5", "c66"},
       {{"r5"}}},
      // Letter keys give their text as characters: typing never waits on
      // them, and a second tap within a poll is one press to the toolkit.
      {"a letter key tapped twice in one poll",
       {"p65", "c65", "r65", "p65", "c65", "r65", "f", "d"},
       {"p65", "c65", "p65", "c65"},
       {{"r65"}}},
      {"with Ctrl each tap of a letter counts",
       {"p341", "p90", "r90", "p90", "r90", "f", "d", "f", "d", "f", "d"},
       {"p341", "p90"},
       {{"r90"}, {"p90"}, {"r90"}}},
      // Ctrl held a while, then Return tapped and Ctrl let go in one poll:
      // the frame that sees Return must see Ctrl with it.
      {"ctrl let go in the poll of its tap",
       {"p341", "f", "p257", "r257", "r341", "f", "d", "f", "d"},
       {"p341", "p257"},
       {{"r257"}, {"r341"}}},
      {"shift pressed after a tap in its poll",
       {"p258", "p340", "f", "d"},
       {"p258"},
       {{"p340"}}},
      {"a release behind a held tap goes with it",
       {"p5", "p6", "f", "r5", "p5", "r6", "f", "d"},
       {"p5", "p6", "r5"},
       {{"p5", "r6"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyLatch latch;
    std::vector<std::vector<std::string>> due;
    std::vector<std::string> passed;
    int mods = 0;  // Ctrl while the left Ctrl key (341) is down
    for (const auto& s : c.steps) {
      if (s == "f") {
        latch.frame_seen(main_window);
      } else if (s == "d") {
        std::vector<std::string> names;
        for (const auto& e : latch.take_due()) names.push_back(name(e));
        due.push_back(names);
      } else {
        const int n = std::stoi(s.substr(1));
        const KeyLatch::Event e =
            s[0] == 'c' ? KeyLatch::Event{main_window, 0, 0, 0, false, static_cast<unsigned>(n)}
                        : KeyLatch::Event{main_window, n, 0, mods, s[0] == 'p'};
        if (n == kLeftCtrl) mods = s[0] == 'p' ? kCtrl : 0;
        if (!latch.hold(e)) passed.push_back(s);
      }
    }
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(due, c.due);
  }
}

TEST(KeyLatch, WindowsWaitForTheirOwnFramesAndAClosedOneDropsItsKeys) {
  KeyLatch latch;
  EXPECT_FALSE(latch.hold({main_window, 5, 0, 0, true}));
  EXPECT_FALSE(latch.hold({popout, 5, 0, 0, true}));
  EXPECT_TRUE(latch.hold({main_window, 5, 0, 0, false}));
  EXPECT_TRUE(latch.hold({popout, 5, 0, 0, false}));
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
      {"a third press starts over",
       {{0, 1.0, 10}, {0, 1.1, 10}, {0, 1.2, 10}, {0, 1.3, 10}},
       {false, true, false, true}},
      {"another button in between",
       {{0, 1.0, 10}, {1, 1.05, 10}, {0, 1.1, 10}},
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
