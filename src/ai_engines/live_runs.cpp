#include "ai_engines/live_runs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

namespace ai_engines {

namespace fs = std::filesystem;

namespace {

struct Entry {
  fs::path folder;
  pid_t group = 0;
};

struct Registry {
  std::mutex lock;
  std::condition_variable left;
  std::map<uint64_t, Entry> runs;
  uint64_t last_id = 0;
  bool ending = false;
};

// Never destroyed: detached job threads may still leave it during exit.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

void signal_groups(Registry& r, int sig) {
  for (const auto& [id, e] : r.runs)
    if (e.group > 0) ::kill(-e.group, sig);
}

}  // namespace

std::optional<LiveRun> LiveRun::enter(const fs::path& folder) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  if (r.ending) return std::nullopt;
  const uint64_t id = ++r.last_id;
  r.runs[id] = Entry{folder, 0};
  return LiveRun(id);
}

LiveRun::~LiveRun() {
  if (id_ == 0) return;
  auto& r = registry();
  {
    std::lock_guard lock(r.lock);
    r.runs.erase(id_);
  }
  r.left.notify_all();
}

bool LiveRun::started(pid_t group) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  if (r.ending) return false;
  r.runs[id_].group = group;
  return true;
}

void LiveRun::forget_group() {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  r.runs[id_].group = 0;
}

bool live_runs_ending() {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  return r.ending;
}

void end_live_runs(std::chrono::milliseconds grace) {
  auto& r = registry();
  std::unique_lock lock(r.lock);
  r.ending = true;
  signal_groups(r, SIGTERM);
  if (r.left.wait_for(lock, grace, [&] { return r.runs.empty(); })) return;
  signal_groups(r, SIGKILL);
  if (r.left.wait_for(lock, grace, [&] { return r.runs.empty(); })) return;
  // A run stuck on output some escaped process holds: its folder goes anyway.
  for (const auto& [id, e] : r.runs) {
    std::error_code ec;
    fs::remove_all(e.folder, ec);
  }
}

void accept_live_runs_again() {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  r.ending = false;
}

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

// Only what is safe in a handler: one write.
void on_signal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

EndRunsOnSignals::EndRunsOnSignals() {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  watcher_ = std::thread([] {
    char byte = 0;
    for (;;) {
      const ssize_t n = ::read(g_pipe[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == 0) return;
      end_live_runs();
      // Ended by that signal, as without the handler.
      const int sig = static_cast<unsigned char>(byte);
      ::signal(sig, SIG_DFL);
      ::kill(::getpid(), sig);
    }
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &old_[i]);
}

EndRunsOnSignals::~EndRunsOnSignals() {
  if (g_pipe[0] < 0) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
  (void)!::write(g_pipe[1], "", 1);
  if (watcher_.joinable()) watcher_.join();
  for (int& fd : g_pipe) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace ai_engines
