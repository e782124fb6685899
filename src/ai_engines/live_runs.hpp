// The agent tool runs still alive in this process, where the exit paths can
// reach them: the window's close and the stop signals end every tool's
// process group and remove its private folder, since a tool left running
// would be adopted by init and keep the folder with the prompt in it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

namespace ai_engines {

// One run's place in the registry, from its folder's making until its child
// is reaped; the exit paths signal its group only until forget_group.
class LiveRun {
 public:
  // None once the runs are being ended: no new tool may start.
  static std::optional<LiveRun> enter(const std::filesystem::path& folder);
  LiveRun(LiveRun&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  LiveRun& operator=(LiveRun&&) = delete;
  LiveRun(const LiveRun&) = delete;
  ~LiveRun();

  // The tool's process group; false when the runs are being ended, and the
  // caller then ends the group itself.
  bool started(pid_t group);
  // Before the child is reaped: its group id may then be reused.
  void forget_group();

 private:
  explicit LiveRun(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

// Whether end_live_runs has been called: a run then settles as stopped.
bool live_runs_ending();

// Refuses new runs, sends SIGTERM to every live tool's group, waits up to
// `grace` for the runs to finish on their own, SIGKILLs the groups left and
// gives them `grace` again; the folders of runs still there are removed here.
void end_live_runs(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
// Tests: runs may start again after end_live_runs.
void accept_live_runs_again();

// For a command without a window: while it lives, SIGINT, SIGTERM and SIGHUP
// end the live runs (on a thread; the handler only writes to a pipe) and then
// end the process by that same signal.
class EndRunsOnSignals {
 public:
  EndRunsOnSignals();
  ~EndRunsOnSignals();
  EndRunsOnSignals(const EndRunsOnSignals&) = delete;
  EndRunsOnSignals& operator=(const EndRunsOnSignals&) = delete;

 private:
  struct sigaction old_[3] {};
  std::thread watcher_;
};

}  // namespace ai_engines
