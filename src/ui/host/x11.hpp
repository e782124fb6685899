// The few X11 requests GLFW 3.3 doesn't make: window-manager moves and
// resizes, and the diagonal resize cursors. Kept apart because Xlib's macros
// clash with ordinary C++ names.
#pragma once

struct GLFWwindow;

namespace ui::host::x11 {

// Whether the window manager lists _NET_WM_MOVERESIZE in _NET_SUPPORTED.
bool supports_moveresize(GLFWwindow* w);
// Hands the pointer to the window manager: direction 0-7 resizes (the
// _NET_WM_MOVERESIZE numbering), 8 moves. x, y: the pointer on the screen.
void send_moveresize(GLFWwindow* w, int x, int y, long direction);
// Shows a diagonal resize cursor: north-west/south-east, or north-east/south-west.
void show_diagonal_cursor(GLFWwindow* w, bool nwse);

}  // namespace ui::host::x11
