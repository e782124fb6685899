// Input that a slow frame would lose. The toolkit reads whether a key is
// down when a frame starts, so a press and its release that arrive in the
// same poll (a quick tap during a long frame, or keys typed by a program)
// would never be seen at all, and two taps between two frames would be one:
// KeyLatch hands the toolkit at most one change of a key between frames and
// holds the rest for the frames after.
// And it tells a double-click by the frames that saw its clicks, so frames
// slower than the double-click time turn every double-click into two single
// clicks: DoubleClicks tells it by the times the presses came.
#pragma once

#include <array>
#include <vector>

namespace ui::host {

class KeyLatch {
 public:
  // A key's press (down) or release as its window's callback got it, or a
  // character typed (`character` not 0; the key fields unused).
  struct Event {
    const void* window = nullptr;
    int key = 0, scancode = 0, mods = 0;
    bool down = false;
    unsigned character = 0;
  };

  // True when the event must wait: the key's last change hasn't been seen
  // by a frame of its window yet (a release before its press was seen, or a
  // second tap of a command key before the first one's release was), or a
  // press of its window that came before it waits. It comes back from
  // take_due() once a frame has seen the state before it, so a window's
  // input keeps its order.
  bool hold(const Event& event);
  // A frame of `window` has begun and seen its keys as they are.
  void frame_seen(const void* window);
  // The held events now due, in the order they came, at most one change a
  // key; the caller hands them to the toolkit before the next frame.
  std::vector<Event> take_due();
  // A window that closes takes its keys along.
  void forget(const void* window);

 private:
  struct Key {
    const void* window;
    int key;
  };
  std::vector<Key> unseen_;  // changed since the last frame of the window
  std::vector<Event> held_;
  bool unseen(const void* window, int key) const;
  bool press_waiting(const void* window) const;
  bool same_key_waiting(const Event& event) const;
  bool any_waiting(const void* window) const;
  // A modifier's change waits until a frame has seen the other keys of its
  // window that changed before it.
  bool modifier_waits(const Event& event) const;
  static bool is_modifier(const Event& event);
  bool due(const Event& event) const;
  static bool counts(const Event& event);
};

class DoubleClicks {
 public:
  static constexpr int kButtons = 5;
  // A press of `button` at `seconds` at (x, y) of `window`; a press within
  // `max_seconds` and `max_distance` of the one before completes a double
  // click, which starts no second one.
  void pressed(const void* window, int button, double seconds, float x, float y, double max_seconds,
               float max_distance);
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
