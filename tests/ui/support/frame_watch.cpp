/*
 * Counts the frames a window draws by listening to the X server's damage reports for it on a
 * connection of its own. The constructor opens the connection, agrees on the extension's version
 * and creates a damage object; if a step fails, ok() stays false and mark() and settle() return at
 * once. mark() notes the current count, and settle() then polls until enough frames have come
 * since and the window has been quiet for a while. Errors arrive through one handler for the whole
 * process, which finds the connection in a list guarded by a mutex.
 */
#include "ui/support/frame_watch.hpp"

#include <poll.h>

#include <algorithm>
#include <mutex>
#include <vector>

// The damage extension's requests, written out here: its client library's
// headers aren't installed, its protocol header is. Xlibint's request
// macros want the connection named `dpy`.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/damageproto.h>

namespace ui::testing {

namespace {

using Clock = std::chrono::steady_clock;

// X errors on a watch's own connection (a window gone, its damage with it)
// end that watch's waits; any other goes where it went before.
std::mutex g_mutex;
std::vector<std::pair<Display*, bool>> g_connections;  // and whether an error came
XErrorHandler g_previous = nullptr;
bool g_installed = false;

int on_error(Display* d, XErrorEvent* e) {
  {
    // The lock ends with this block, before the previous handler is called, so that handler runs
    // without holding g_mutex.
    std::lock_guard lock(g_mutex);
    for (auto& [display, failed] : g_connections)
      if (display == d) {
        failed = true;
        return 0;
      }
  }
  return g_previous ? g_previous(d, e) : 0;
}

bool failed(Display* d) {
  std::lock_guard lock(g_mutex);
  for (const auto& [display, f] : g_connections)
    if (display == d) return f;
  // A connection that isn't in the list counts as failed.
  return true;
}

// Xlib calls this to turn a damage report from the wire into an XEvent. The top bit of the type
// marks a sent event, the lower seven hold the type. Just the common fields are filled in, as
// drain() looks at nothing but the type.
Bool wire_to_event(Display* dpy, XEvent* event, xEvent* wire) {
  event->xany.type = wire->u.u.type & 0x7f;
  event->xany.serial = _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(wire));
  event->xany.send_event = (wire->u.u.type & 0x80) != 0;
  event->xany.display = dpy;
  event->xany.window = 0;
  return True;
}

}  // namespace

struct FrameWatch::Impl {
  Display* dpy = nullptr;
  unsigned long window = 0;
  int opcode = 0, event_base = 0;
  XID damage = 0;
  long frames = 0, marked = 0;

  // Counts the reports waiting and clears the damage, so the next frame
  // reports again.
  void drain() {
    int seen = 0;
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == event_base + XDamageNotify) ++seen;
    }
    // The damage object reports when it goes from empty to non-empty, so it stays silent until it
    // is emptied. Drawing that happens before the subtraction is therefore merged into one report,
    // and frames counts reports. With repair and parts both 0 the whole damage is cleared.
    if (seen == 0) return;
    frames += seen;
    LockDisplay(dpy);
    xDamageSubtractReq* req;
    GetReq(DamageSubtract, req);
    req->reqType = static_cast<CARD8>(opcode);
    req->damageReqType = X_DamageSubtract;
    req->damage = static_cast<CARD32>(damage);
    req->repair = 0;
    req->parts = 0;
    UnlockDisplay(dpy);
    SyncHandle();
    XFlush(dpy);
  }
};

FrameWatch::FrameWatch(unsigned long window) : impl_(std::make_unique<Impl>()) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  {
    std::lock_guard lock(g_mutex);
    // Installed once: a second call would store on_error as its own predecessor, and an error from
    // an unlisted connection would recurse without end.
    if (!g_installed) {
      g_previous = XSetErrorHandler(on_error);
      g_installed = true;
    }
    // Listed before the first request goes out, so an error from the setup below is already
    // matched to this watch.
    g_connections.emplace_back(dpy, false);
  }
  impl_->dpy = dpy;
  impl_->window = window;
  int error_base = 0;
  if (!XQueryExtension(dpy, "DAMAGE", &impl_->opcode, &impl_->event_base, &error_base)) {
    impl_->damage = 0;
    return;
  }
  XESetWireToEvent(dpy, impl_->event_base + XDamageNotify, wire_to_event);
  xDamageQueryVersionReply reply;
  LockDisplay(dpy);
  xDamageQueryVersionReq* version;
  GetReq(DamageQueryVersion, version);
  version->reqType = static_cast<CARD8>(impl_->opcode);
  version->damageReqType = X_DamageQueryVersion;
  version->majorVersion = 1;
  version->minorVersion = 1;
  const bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
  UnlockDisplay(dpy);
  SyncHandle();
  if (!answered) return;
  const XID damage = XAllocID(dpy);
  LockDisplay(dpy);
  xDamageCreateReq* create;
  GetReq(DamageCreate, create);
  create->reqType = static_cast<CARD8>(impl_->opcode);
  create->damageReqType = X_DamageCreate;
  create->damage = static_cast<CARD32>(damage);
  create->drawable = static_cast<CARD32>(window);
  create->level = XDamageReportNonEmpty;
  UnlockDisplay(dpy);
  SyncHandle();
  // X errors come back asynchronously. XSync waits until the server has handled the create
  // request, so a bad window has reached on_error before failed() is asked.
  XSync(dpy, False);
  if (!failed(dpy)) impl_->damage = damage;
}

FrameWatch::~FrameWatch() {
  if (!impl_->dpy) return;
  // Closed before the lock is taken: XCloseDisplay may still deliver errors to on_error, which
  // locks the same mutex. The list entry goes last, so such an error is still recognised.
  XCloseDisplay(impl_->dpy);
  std::lock_guard lock(g_mutex);
  std::erase_if(g_connections, [&](const auto& c) { return c.first == impl_->dpy; });
}

bool FrameWatch::ok() const { return impl_->damage != 0 && !failed(impl_->dpy); }

void FrameWatch::mark() {
  if (!ok()) return;
  // Reports already waiting are counted first, so they fall before the mark.
  impl_->drain();
  impl_->marked = impl_->frames;
}

bool FrameWatch::settle(int frames, std::chrono::milliseconds quiet,
                        std::chrono::milliseconds timeout) {
  if (!ok()) return false;
  const auto start = Clock::now(), end = start + timeout;
  // The quiet time runs from the call at the earliest. With quiet at 100 ms and one frame wanted,
  // a frame seen 40 ms in makes this return true at about 140 ms; another at 90 ms moves that to
  // about 190 ms.
  auto last_frame = start, next_check = start;
  for (;;) {
    const long before = impl_->frames;
    impl_->drain();
    const auto now = Clock::now();
    if (impl_->frames != before) last_frame = now;
    if (impl_->frames - impl_->marked >= frames && now - last_frame >= quiet) return true;
    if (now >= end) return false;
    // A window that closed draws nothing more: ask the server now and then.
    if (now >= next_check) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(impl_->dpy, impl_->window, &attributes) || failed(impl_->dpy))
        return false;
      next_check = now + std::chrono::milliseconds(250);
    }
    // Wakes early when the server sends something. The 20 ms limit lets the quiet time and the
    // deadline be checked without traffic, and picks up events Xlib had already queued while
    // waiting for a reply, which poll can't see.
    pollfd p{ConnectionNumber(impl_->dpy), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}

}  // namespace ui::testing
