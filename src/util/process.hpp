// Child processes, always from an argument vector (never through a shell), in
// their own process group so that a time-out ends the whole tree.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace util {

struct ProcessResult {
  int exit_code = -1;  // -1 when ended by a signal
  std::string output;  // standard output and standard error, in arrival order
};

// Runs argv[0] (looked up in PATH) to completion and collects its output.
// A child still running after timeout_ms is killed with its group and the
// call fails with "... timed out".
Result<ProcessResult> run_process(const std::vector<std::string>& argv, int timeout_ms,
                                  size_t output_limit = 1 << 20);

// How run_discarded waits: it checks every `poll` whether the child has
// ended, for at most `limit` from the start. The clock and the sleep are the
// steady clock and a real sleep unless a test gives its own.
struct PollOptions {
  std::chrono::milliseconds poll{150};
  std::chrono::milliseconds limit{25'000};
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

enum class ProcessEnd { Exited, Killed };

// Runs argv[0] (looked up in PATH unless it holds a "/") with all three
// standard streams on /dev/null, in a process group of its own. A child
// still running at the limit is killed with its group; either way it is
// reaped before the call returns. Fails only when the child can't start.
Result<ProcessEnd> run_discarded(const std::vector<std::string>& argv,
                                 const PollOptions& options = {});

// Starts argv[0] without waiting for it; its standard streams go to /dev/null.
Status spawn_detached(const std::vector<std::string>& argv);

// The absolute path of the running program.
std::string self_executable();

}  // namespace util
