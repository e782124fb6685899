/*
 * Plays the source side of an XDND drag over its own X connection. The constructor takes the drag
 * selection, over() announces the drag and its position, and drop() sends the drop. Both then wait
 * in serve_until, which passes incoming events to X::handle. That turns the target's messages into
 * the flags the waits look at, and answers its requests for the URI list. Requests are answered
 * only while serve_until runs, and ok() has to hold before a drag starts, since the waits use the
 * display without checking it.
 */
#include "xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <array>

namespace ui::testing {

struct DragSource::X {
  Display* display = nullptr;
  Window window = 0;
  Window target = 0;
  Atom enter = None, position = None, status = None, drop = None, finished = None, selection = None,
       copy = None, uri_list = None;
  std::string list;
  bool accepted = false, finished_seen = false;
  int asked = 0;

  // Format 32 data is passed to Xlib as longs, also where a long has 64 bits.
  void send(Atom type, std::array<long, 5> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
  }

  void handle(const XEvent& e) {
    // Bit 0 of the second word is the target's yes or no. Each status overwrites the last, so a
    // later refusal clears an earlier yes.
    if (e.type == ClientMessage && e.xclient.message_type == status)
      accepted = (e.xclient.data.l[1] & 1) != 0;
    if (e.type == ClientMessage && e.xclient.message_type == finished) finished_seen = true;
    if (e.type != SelectionRequest) return;
    const XSelectionRequestEvent& r = e.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // None tells the requestor it was refused. It stays unless the request matches, so a request
    // for another type still gets its reply.
    reply.xselection.property = None;
    if (r.selection == selection && r.target == uri_list && r.property != None) {
      XChangeProperty(display, r.requestor, r.property, uri_list, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()),
                      static_cast<int>(list.size()));
      reply.xselection.property = r.property;
      ++asked;
    }
    XSendEvent(display, r.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }
};

DragSource::DragSource(const std::vector<std::string>& uris) : x_(std::make_unique<X>()) {
  X& x = *x_;
  x.display = XOpenDisplay(nullptr);
  if (!x.display) return;
  x.window = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&x](const char* name) { return XInternAtom(x.display, name, False); };
  x.enter = atom("XdndEnter");
  x.position = atom("XdndPosition");
  x.status = atom("XdndStatus");
  x.drop = atom("XdndDrop");
  x.finished = atom("XdndFinished");
  x.selection = atom("XdndSelection");
  x.copy = atom("XdndActionCopy");
  x.uri_list = atom("text/uri-list");
  // Each URI ends in CRLF, the last one too.
  for (const auto& u : uris) x.list += u + "\r\n";
  XSetSelectionOwner(x.display, x.selection, x.window, CurrentTime);
  XFlush(x.display);
}

DragSource::~DragSource() {
  if (!x_->display) return;
  XDestroyWindow(x_->display, x_->window);
  XCloseDisplay(x_->display);
}

bool DragSource::ok() const {
  return x_->display && XGetSelectionOwner(x_->display, x_->selection) == x_->window;
}

bool DragSource::over(unsigned long target, int x, int y, std::chrono::milliseconds timeout) {
  X& d = *x_;
  d.target = target;
  // Version 5, up to three types in the message itself.
  d.send(d.enter, {static_cast<long>(d.window), 5L << 24, static_cast<long>(d.uri_list), 0, 0});
  // The position packs x into the high 16 bits and y into the low ones: (100, 50) becomes 6553650.
  // A y outside 0 to 65535 would spill into x.
  d.send(d.position, {static_cast<long>(d.window), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
                      static_cast<long>(d.copy)});
  return serve_until([&d] { return d.accepted; }, timeout);
}

bool DragSource::serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  X& d = *x_;
  const auto by = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The queue is emptied before `done` is asked, so even a zero timeout handles what has already
    // arrived.
    while (XPending(d.display) > 0) {
      XEvent e;
      XNextEvent(d.display, &e);
      d.handle(e);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > by) return false;
    // Waits at most 20 ms, so `done` and the deadline are looked at again without any event.
    pollfd p{ConnectionNumber(d.display), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}

bool DragSource::drop(std::chrono::milliseconds timeout) {
  X& d = *x_;
  d.send(d.drop, {static_cast<long>(d.window), 0, CurrentTime, 0, 0});
  return serve_until([&d] { return d.finished_seen; }, timeout);
}

int DragSource::asked() const { return x_->asked; }

}  // namespace ui::testing
