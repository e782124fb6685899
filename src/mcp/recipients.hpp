// Reply recipients of the MCP server's reply tools.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mcp {

// Clones of the (name, address) pairs whose lower-cased address is exactly
// none of `addresses` (which the caller lower-cases), in their order.
std::vector<std::pair<std::string, std::string>> other_recipients(
    const std::vector<std::pair<std::string, std::string>>& recipients,
    const std::vector<std::string>& addresses);

}  // namespace mcp
