// What the executable and each part of the program agree on. The executable
// holds only the command table; a command's code, and the shared libraries
// it needs, live in a part (a shared object next to the executable) loaded
// when that command runs. So "--help" loads no library at all, "mcp" never
// pays for the service's D-Bus, libcurl or GMime, and the window's toolkit
// and fonts cost nothing to the commands that don't open it.
#pragma once

#include <stdint.h>

// The entry every part exports: runs its command with the argc words of argv
// after the command word and answers the exit status. started_ns is the
// monotonic clock's reading when the process started, in nanoseconds. The
// types are C's: the executable links no C++ library, so a part that carries
// its own copy (the MCP server's) has no shared one to map.
extern "C" typedef int TamsivanePartMain(int argc, char** argv, int64_t started_ns);

#define TAMSIVANE_PART_MAIN_NAME "tamsivane_part_main"
