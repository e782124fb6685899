// Test trust for the parts that make connections (the service and the
// self-test): read from the environment before any thread starts, each part
// holding its own copy of the record. A refused setting ends the command
// before it connects anywhere. Kept out of the executable itself so commands
// that never connect don't load libcurl.
#pragma once

#include <cstdio>
#include <ctime>

#include "http/trust.hpp"
#include "util/log.hpp"

namespace tamsivane {

// 0 when the command may go on; otherwise the exit status.
inline int start_test_trust() {
  auto trust = http::start_up([](std::string_view line) {
    std::fputs(util::log_line(std::time(nullptr), line).c_str(), stderr);
  });
  if (trust.ok()) return 0;
  std::fprintf(stderr, "%s\n", trust.error().full().c_str());
  return 2;
}

}  // namespace tamsivane
