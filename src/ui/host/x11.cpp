/*
 * Sends raw Xlib and GLX requests over the display connection GLFW already holds. Window-manager
 * requests are flushed at once and not waited for, while back-buffer copies are bracketed by syncs
 * so that their errors can be tied to them. The X error handler is one per process: the logging
 * handler is the lasting one, and copy_back_buffer swaps in its own for the length of its copies.
 */
#include "ui/host/x11.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <bitset>
#include <cstdio>
#include <string>

namespace ui::host::x11 {

bool supports_moveresize(GLFWwindow*) {
  Display* d = glfwGetX11Display();
  // True means look up without creating: None says no client has ever named the atom, so no window
  // manager can be listing it.
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom wanted = XInternAtom(d, "_NET_WM_MOVERESIZE", True);
  if (supported == None || wanted == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands out format 32 items as C longs, whatever their size, so the data can be indexed
    // as Atoms.
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      if (atoms[i] == wanted) found = true;
    XFree(data);
  }
  return found;
}

void send_moveresize(GLFWwindow* w, int x, int y, long direction) {
  Display* d = glfwGetX11Display();
  // The button press gave this client an implicit pointer grab; while it lasts the window manager
  // can't take the pointer for its own drag.
  XUngrabPointer(d, CurrentTime);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = glfwGetX11Window(w);
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = x;
  ev.xclient.data.l[1] = y;
  ev.xclient.data.l[2] = direction;
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;
  // The message goes to the root window with these masks because that is where the window manager
  // listens; the window itself is named inside the event.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XFlush(d);
}

void show_diagonal_cursor(GLFWwindow* w, bool nwse) {
  // Made on first use and kept for the life of the process, one slot for each diagonal.
  static Cursor cursors[2] = {0, 0};
  Display* d = glfwGetX11Display();
  Cursor& c = cursors[nwse ? 0 : 1];
  if (c == 0) c = XCreateFontCursor(d, nwse ? XC_bottom_right_corner : XC_bottom_left_corner);
  XDefineCursor(d, glfwGetX11Window(w), c);
  XFlush(d);
}

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

bool g_copy_refused = false;  // main thread only, like every X call here

int note_refused_copy(Display*, XErrorEvent*) {
  g_copy_refused = true;
  return 0;
}

CopySubBuffer copy_sub_buffer() {
  static const CopySubBuffer fn = reinterpret_cast<CopySubBuffer>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  return fn;
}

int note_protocol_error(Display* d, XErrorEvent* e) {
  static std::bitset<256> said;  // one line a session for each kind
  if (!said[e->error_code]) {
    said[e->error_code] = true;
    char text[128] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "tamsivane: X error ignored: %s (request %d)\n", text, e->request_code);
  }
  return 0;
}

}  // namespace

void keep_protocol_errors_from_ending_the_program() {
  if (glfwGetX11Display() != nullptr) XSetErrorHandler(note_protocol_error);
}

// Must have returned true before copy_back_buffer is called, which uses the looked-up function
// without a null check.
bool can_copy_back_buffer(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  if (d == nullptr || glfwGetGLXWindow(w) == None || copy_sub_buffer() == nullptr) return false;
  // A function's address is no proof: the loader hands out one for any name.
  const char* names = glXQueryExtensionsString(d, DefaultScreen(d));
  // The added spaces make only a whole name match, even first or last in the list; a longer name
  // that merely contains it doesn't count.
  return names != nullptr &&
         (" " + std::string(names) + " ").find(" GLX_MESA_copy_sub_buffer ") != std::string::npos;
}

bool copy_back_buffer(GLFWwindow* w, const std::vector<Area>& areas) {
  Display* d = glfwGetX11Display();
  // Xlib's own handler ends the process at an error: a refused copy is
  // caught here instead, with the copies made in between.
  XSync(d, False);
  g_copy_refused = false;
  XErrorHandler before = XSetErrorHandler(note_refused_copy);
  for (const Area& a : areas)
    if (a.width > 0 && a.height > 0)
      copy_sub_buffer()(d, glfwGetGLXWindow(w), a.x, a.y, a.width, a.height);
  // Errors arrive asynchronously: without this wait a refusal could reach the restored handler
  // instead, and the result would wrongly be true.
  XSync(d, False);
  XSetErrorHandler(before);
  return !g_copy_refused;
}

void set_owner(GLFWwindow* w, GLFWwindow* owner) {
  Display* d = glfwGetX11Display();
  XSetTransientForHint(d, glfwGetX11Window(w), glfwGetX11Window(owner));
  XFlush(d);
}

unsigned long window_id(GLFWwindow* w) { return static_cast<unsigned long>(glfwGetX11Window(w)); }

}  // namespace ui::host::x11
