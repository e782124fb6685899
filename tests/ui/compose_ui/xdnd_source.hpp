// Plays a file manager's part in a drag and drop onto another client's
// window, as the window system's drag-and-drop protocol (XDND, version 5)
// has it: offers text/uri-list, moves over the target, drops, and hands
// the URIs over each time the target asks. xdotool can't drag between
// clients, so the test speaks the protocol itself, and the window under
// test takes the drag exactly as it takes a file manager's. Xlib stays in
// the source file: its macros clash with ordinary names.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class DragSource {
 public:
  // On the DISPLAY of the test's own X server, offering these URIs.
  explicit DragSource(const std::vector<std::string>& uris);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // It owns the drag's selection.
  bool ok() const;
  // Enters the X window `target` and moves to (x, y) on the screen; true
  // once the target says it would take the drop.
  bool over(unsigned long target, int x, int y,
            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Answers the target (its requests for the URIs) until `done`, asked
  // between rounds; false when it didn't hold within timeout.
  bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Drops where it hovers; true once the target says it has finished.
  bool drop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // How often the target asked for the URIs.
  int asked() const;

 private:
  struct X;
  std::unique_ptr<X> x_;
};

}  // namespace ui::testing
