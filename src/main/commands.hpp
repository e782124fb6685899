#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/version.hpp"

namespace tamsivane {

// The usage text, six lines.
const std::string& usage_text();

// Runs the command named by args[0] and answers the exit status.
int dispatch(const std::vector<std::string>& args, std::chrono::steady_clock::time_point started);

}  // namespace tamsivane
