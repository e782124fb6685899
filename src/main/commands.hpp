#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tamsivane {

inline constexpr const char* kVersion = "0.3.6";
inline constexpr const char* kBuildTag = "linux-x64";

// The usage text, six lines.
const std::string& usage_text();

// Runs the command named by args[0] and answers the exit status.
int dispatch(const std::vector<std::string>& args, std::chrono::steady_clock::time_point started);

}  // namespace tamsivane
