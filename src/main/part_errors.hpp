// What a part's entry does with the words it is given, and how it reports
// what its command couldn't do: the error's message and causes joined by ": "
// on standard error, status 1.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace tamsivane {

// The words after the command word, as the commands take them.
inline std::vector<std::string> part_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

inline int print_failure(const util::Error& e, const char* prefix = "") {
  std::fprintf(stderr, "%s%s\n", prefix, e.full().c_str());
  return 1;
}

// Runs a command; an exception that escapes it ends the command like an
// error instead of ending the process with a signal.
template <class Command>
int run_guarded(Command command) {
  try {
    return command();
  } catch (const std::exception& e) {
    return print_failure(util::Error(e.what()));
  }
}

}  // namespace tamsivane
