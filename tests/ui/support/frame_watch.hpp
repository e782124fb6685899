// Counts the frames a window of the program under test draws, by the X
// server's damage reports on it: a test can wait until the window has drawn
// what its input asked for instead of sleeping a fixed time, which a loaded
// machine's long frames outlast.
#pragma once

#include <chrono>
#include <memory>

namespace ui::testing {

class FrameWatch {
 public:
  // Watches the X window (on $DISPLAY); ok() is false when the server
  // can't report damage on it.
  explicit FrameWatch(unsigned long window);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  bool ok() const;
  // Frames are counted from here.
  void mark();
  // Waits until `frames` have been drawn since mark() and then none for
  // `quiet`: the window has drawn what it had to. False when that doesn't
  // come within timeout, or the window is gone.
  bool settle(int frames, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::testing
