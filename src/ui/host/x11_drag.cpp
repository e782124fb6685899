#include "ui/host/x11_drag.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <map>
#include <mutex>
#include <string_view>
#include <vector>

// Xlib's hook for turning wire events into XEvents, declared in its internal
// header (whose min and max macros would clash with the standard library's).
extern "C" Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, xEvent*)))(Display*,
                                                                                         XEvent*,
                                                                                         xEvent*);

namespace ui::host::x11 {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct Atoms {
  Atom enter = None, position = None, leave = None, drop = None, type_list = None, selection = None,
       uri_list = None, counted = None;
};
Atoms g_atoms;
WireToEvent g_client_message_was = nullptr;
WireToEvent g_selection_notify_was = nullptr;
bool g_watching = false;

// The hooks run while Xlib holds the display: they only copy the messages,
// which are handled after the poll.
std::mutex g_mutex;
std::vector<XEvent> g_seen;

Bool client_message(Display* d, XEvent* re, xEvent* ev) {
  const Bool kept = g_client_message_was(d, re, ev);
  if (kept && re->type == ClientMessage) {
    const Atom t = re->xclient.message_type;
    if (t == g_atoms.enter || t == g_atoms.position || t == g_atoms.leave || t == g_atoms.drop) {
      std::lock_guard lock(g_mutex);
      g_seen.push_back(*re);
    }
  }
  return kept;
}

Bool selection_notify(Display* d, XEvent* re, xEvent* ev) {
  const Bool kept = g_selection_notify_was(d, re, ev);
  if (kept && re->type == SelectionNotify && re->xselection.selection == g_atoms.selection &&
      re->xselection.target == g_atoms.uri_list) {
    std::lock_guard lock(g_mutex);
    g_seen.push_back(*re);
  }
  return kept;
}

// One drag over one of our windows.
struct Drag {
  long version = 0;  // of the protocol, as the source speaks it
  bool offers_files = false;
  bool asked = false;
  size_t files = 0;
};
std::map<Window, Drag> g_drags;  // by the window it is over

// A property's bytes, deleted once read; empty when it has none.
std::string take_property(Display* d, Window w, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 8) out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return out;
}

// The source names up to three types in the message, or all of them in a
// property of its window.
bool offers_files(Display* d, const XClientMessageEvent& m) {
  if ((m.data.l[1] & 1) == 0) {
    for (int i = 2; i < 5; ++i)
      if (static_cast<Atom>(m.data.l[i]) == g_atoms.uri_list) return true;
    return false;
  }
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, static_cast<Window>(m.data.l[0]), g_atoms.type_list, 0, 1024, False,
                         XA_ATOM, &actual, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == g_atoms.uri_list;
    }
    XFree(data);
  }
  return found;
}

// The entries of a text/uri-list, as GLFW counts them when they drop: every
// line but the empty ones and the comments.
size_t count_uris(std::string_view list) {
  size_t n = 0;
  while (!list.empty()) {
    const size_t end = list.find_first_of("\r\n");
    const std::string_view line = list.substr(0, end);
    if (!line.empty() && line.front() != '#') ++n;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return n;
}

}  // namespace

void watch_drags() {
  if (g_watching) return;
  Display* d = glfwGetX11Display();
  if (!d) return;
  g_atoms.enter = XInternAtom(d, "XdndEnter", False);
  g_atoms.position = XInternAtom(d, "XdndPosition", False);
  g_atoms.leave = XInternAtom(d, "XdndLeave", False);
  g_atoms.drop = XInternAtom(d, "XdndDrop", False);
  g_atoms.type_list = XInternAtom(d, "XdndTypeList", False);
  g_atoms.selection = XInternAtom(d, "XdndSelection", False);
  g_atoms.uri_list = XInternAtom(d, "text/uri-list", False);
  // Not GLFW's XdndSelection property: its own answer to the drop must not
  // be mistaken for ours, nor ours for a drop.
  g_atoms.counted = XInternAtom(d, "TAMSIVANE_DRAGGED", False);
  g_client_message_was = XESetWireToEvent(d, ClientMessage, client_message);
  g_selection_notify_was = XESetWireToEvent(d, SelectionNotify, selection_notify);
  g_watching = true;
}

bool take_drag_news() {
  if (!g_watching) return false;
  std::vector<XEvent> seen;
  {
    std::lock_guard lock(g_mutex);
    seen.swap(g_seen);
  }
  if (seen.empty()) return false;
  Display* d = glfwGetX11Display();
  bool news = false, asked = false;
  for (const XEvent& e : seen) {
    if (e.type == SelectionNotify) {
      const XSelectionEvent& s = e.xselection;
      if (s.property != g_atoms.counted) continue;
      const std::string list = take_property(d, s.requestor, s.property, g_atoms.uri_list);
      auto it = g_drags.find(s.requestor);
      if (it == g_drags.end()) continue;
      it->second.files = count_uris(list);
      news = true;
      continue;
    }
    const XClientMessageEvent& m = e.xclient;
    const Atom t = m.message_type;
    if (t == g_atoms.enter) {
      Drag drag;
      drag.version = (m.data.l[1] >> 24) & 0xff;
      drag.offers_files = offers_files(d, m);
      g_drags[m.window] = drag;
      news = true;
    } else if (t == g_atoms.position) {
      // Asked once a drag is over the window, with the time the source
      // gave (version 1 on), as the protocol wants a conversion asked.
      auto it = g_drags.find(m.window);
      if (it == g_drags.end() || !it->second.offers_files || it->second.asked) continue;
      const Time when = it->second.version >= 1 ? static_cast<Time>(m.data.l[3]) : CurrentTime;
      XConvertSelection(d, g_atoms.selection, g_atoms.uri_list, g_atoms.counted, m.window, when);
      it->second.asked = true;
      asked = true;
    } else if (g_drags.erase(m.window) > 0) {  // left, or dropped
      news = true;
    }
  }
  if (asked) XFlush(d);
  return news;
}

size_t dragged_files(GLFWwindow* w) {
  if (!g_watching || !w) return 0;
  auto it = g_drags.find(glfwGetX11Window(w));
  return it == g_drags.end() ? 0 : it->second.files;
}

}  // namespace ui::host::x11
