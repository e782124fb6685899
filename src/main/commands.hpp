#pragma once

#include <stdint.h>

#include <string>

#include "util/version.hpp"

namespace tamsivane {

// The usage text after its first line ("Tamsivane <version>").
inline constexpr const char* kUsageLines =
    "\n"
    "  tamsivane                 open the app\n"
    "  tamsivane service ...     background sync + notifications "
    "(run|install|uninstall|status)\n"
    "  tamsivane mcp             MCP server for AI agents (stdio)\n"
    "  tamsivane --selftest      headless store/engine test\n";

// The whole usage text, six lines, as the help words print it.
inline std::string usage_text() {
  return std::string("Tamsivane ") + kVersion + "\n" + kUsageLines;
}

// Runs the command named by argv[1] (argc and argv as main has them) and
// answers the exit status. started_ns is the monotonic clock's reading when
// the process started. Nothing here uses the C++ library, so the executable
// maps none (the parts link what they need).
int dispatch(int argc, char** argv, int64_t started_ns);

}  // namespace tamsivane
