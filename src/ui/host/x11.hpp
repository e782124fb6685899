// The few X11 requests GLFW 3.3 doesn't make: window-manager moves and
// resizes, a pop-out's owner, the diagonal resize cursors and copying part
// of the back buffer. Kept apart because Xlib's macros clash with ordinary
// C++ names.
#pragma once

#include <vector>

struct GLFWwindow;

namespace ui::host::x11 {

// Whether the window manager lists _NET_WM_MOVERESIZE in _NET_SUPPORTED.
bool supports_moveresize(GLFWwindow* w);
// Hands the pointer to the window manager: direction 0-7 resizes (the
// _NET_WM_MOVERESIZE numbering), 8 moves. x, y: the pointer on the screen.
void send_moveresize(GLFWwindow* w, int x, int y, long direction);
// Shows a diagonal resize cursor: north-west/south-east, or north-east/south-west.
void show_diagonal_cursor(GLFWwindow* w, bool nwse);
// Whether the window's GL copies a part of its back buffer to the screen
// without a swap (GLX_MESA_copy_sub_buffer).
bool can_copy_back_buffer(GLFWwindow* w);
// A rectangle of GL's pixels, from the bottom left.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};
// Copies those parts of the back buffer to the screen. False when the X
// server refused a copy (the window's size changed since the GL last looked).
bool copy_back_buffer(GLFWwindow* w, const std::vector<Area>& areas);

// Tells the window manager that `w` belongs to `owner` (WM_TRANSIENT_FOR):
// it stays above it, so a click on the owner doesn't bury it. Before the
// window is shown.
void set_owner(GLFWwindow* w, GLFWwindow* owner);

// The X window's id, as xdotool and xprop name it.
unsigned long window_id(GLFWwindow* w);

// Puts in place a handler that notes a protocol error on standard error and
// goes on. Xlib's own ends the process, and another program can cause one:
// a clipboard reader that quits before its answer is written leaves a
// BadWindow. The toolkit puts Xlib's back after some of its calls, so this
// is called before each wait for events.
void keep_protocol_errors_from_ending_the_program();

}  // namespace ui::host::x11
