// Input that a slow frame would lose. The toolkit reads whether a key is
// down when a frame starts, so a press and its release that arrive in the
// same poll (a quick tap during a long frame, or keys typed by a program)
// would never be seen at all: KeyLatch keeps such a key down for one frame.
// And it tells a double-click by the frames that saw its clicks, so frames
// slower than the double-click time turn every double-click into two single
// clicks: DoubleClicks tells it by the times the presses came.
#pragma once

#include <array>
#include <vector>

namespace ui::host {

class KeyLatch {
 public:
  struct Release {
    const void* window = nullptr;
    int key = 0, scancode = 0, mods = 0;
  };

  void pressed(const void* window, int key);
  // True when the release must wait: its press has not been seen by a frame
  // of its window yet. It comes back from take_due() after that frame.
  bool hold_release(const Release& release);
  // A frame of `window` has begun and seen its keys as they are.
  void frame_seen(const void* window);
  // The held releases whose press a frame has seen, in the order they came.
  std::vector<Release> take_due();
  // A window that closes takes its keys along.
  void forget(const void* window);

 private:
  struct Key {
    const void* window;
    int key;
  };
  std::vector<Key> unseen_;
  std::vector<Release> held_;
  bool unseen(const void* window, int key) const;
};

class DoubleClicks {
 public:
  static constexpr int kButtons = 5;
  // A press of `button` at `seconds` at (x, y) of `window`; a press within
  // `max_seconds` and `max_distance` of the one before completes a double
  // click, which starts no second one.
  void pressed(const void* window, int button, double seconds, float x, float y,
               double max_seconds, float max_distance);
  // The buttons double-clicked in `window` since the last call.
  std::array<bool, kButtons> take(const void* window);
  void forget(const void* window);

 private:
  struct Press {
    const void* window;
    int button;
    double seconds;
    float x, y;
  };
  std::vector<Press> last_;
  std::vector<std::pair<const void*, int>> doubled_;
};

}  // namespace ui::host
