// The program's entry point: one executable is the window, the background
// service, the MCP server and a set of command-line checks. The first
// argument picks which; each command's answer becomes the exit status.
#include <signal.h>
#include <time.h>

#include "main/commands.hpp"

int main(int argc, char** argv) {
  // The monotonic clock std::chrono::steady_clock reads, read without the
  // C++ library the executable doesn't link.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t started_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  // A peer that closes its end (an agent host, a socket client) must not end
  // the process with a signal; writes fail with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  return tamsivane::dispatch(argc, argv, started_ns);
}
