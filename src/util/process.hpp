// Child processes, always from an argument vector (never through a shell), in
// their own process group so that a time-out ends the whole tree.
#pragma once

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

// Starts argv[0] without waiting for it; its standard streams go to /dev/null.
Status spawn_detached(const std::vector<std::string>& argv);

// The absolute path of the running program.
std::string self_executable();

}  // namespace util
