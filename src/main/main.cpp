// The program's entry point: one executable is the window, the background
// service, the MCP server and a set of command-line checks. The first
// argument picks which; each command's answer becomes the exit status.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "http/trust.hpp"
#include "main/commands.hpp"
#include "util/log.hpp"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // A peer that closes its end (an agent host, a socket client) must not end
  // the process with a signal; writes fail with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  // Before any thread and any connection: a refused test trust setting ends
  // the program here.
  auto trust = http::start_up([](std::string_view line) {
    std::fputs(util::log_line(std::time(nullptr), line).c_str(), stderr);
  });
  if (!trust.ok()) {
    std::fprintf(stderr, "%s\n", trust.error().full().c_str());
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  return tamsivane::dispatch(args, started);
}
