// Files dragged over the program's windows. GLFW 3.3 takes the window
// system's drag-and-drop messages (XDND) in itself and tells only of the
// drop, so the messages are also watched as Xlib turns them into events:
// which window a drag is over, and how many files it carries, asked of the
// drag's source once while it hovers. Kept apart from x11.hpp for Xlib's
// internal header, which this needs.
#pragma once

#include <cstddef>

struct GLFWwindow;

namespace ui::host::x11 {

// Starts watching, once, after the first window opened.
void watch_drags();
// After each poll: whether a drag entered, left or was counted since the
// last call, so that a frame shows it.
bool take_drag_news();
// How many files are being dragged over the window now; 0 for none (also
// while the count hasn't come yet).
size_t dragged_files(GLFWwindow* w);

}  // namespace ui::host::x11
