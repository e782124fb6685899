// Keeps a key that went down and up between two frames down for one frame.
// The toolkit reads whether a key is down when a frame starts, so a press
// and its release that arrive in the same poll (a quick tap during a long
// frame, or keys typed by a program) would never be seen at all.
#pragma once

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

}  // namespace ui::host
