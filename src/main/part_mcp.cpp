/*
 * Runs the MCP server without starting test trust; an escaping std::exception gives status 1.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "mcp/server.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int, char**, int64_t) {
  return tamsivane::run_guarded([] { return mcp::serve(); });
}
