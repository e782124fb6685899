// The program's entry point: one executable is the window, the background
// service, the MCP server and a set of command-line checks. The first
// argument picks which; each command's answer becomes the exit status.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "main/commands.hpp"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // A peer that closes its end (an agent host, a socket client) must not end
  // the process with a signal; writes fail with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tamsivane::dispatch(args, started);
}
