/*
 * Turns a signal into a flag and a byte in a pipe, which a watcher thread reads to call wake()
 * outside the handler. Flags and pipe are shared by the whole process, so only one StopSignals may
 * exist at a time.
 */
#include "ui/host/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "ui/host/glfw_window.hpp"

namespace ui::host {

namespace {

std::atomic<bool> g_caught{false};
std::atomic<bool> g_stopping{false};
int g_pipe[2] = {-1, -1};

// Only what is safe in a handler: an atomic store and a write.
void on_signal(int) {
  g_caught.store(true);
  const int saved = errno;
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], "s", 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  g_caught.store(false);
  g_stopping.store(false);
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  // With a full pipe the handler's write fails instead of blocking; the unread bytes still wake
  // the watcher.
  if (g_pipe[1] >= 0) ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  if (g_pipe[0] >= 0) {
    watcher_ = std::thread([] {
      char byte = 0;
      for (;;) {
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || g_stopping.load()) return;
        wake();
      }
    });
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &old_term_);
  ::sigaction(SIGHUP, &action, &old_hup_);
  ::sigaction(SIGINT, &action, &old_int_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGHUP, &old_hup_, nullptr);
  ::sigaction(SIGINT, &old_int_, nullptr);
  // The handlers are already restored, so no new signal writes here. Setting the flag before the
  // byte makes the watcher return on it, and joining comes before the descriptors close.
  g_stopping.store(true);
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], "q", 1);
  if (watcher_.joinable()) watcher_.join();
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool StopSignals::caught() const { return g_caught.load(); }

}  // namespace ui::host
