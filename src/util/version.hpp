// The running program's version and the platform key of this build.
#pragma once

namespace tamsivane {

inline constexpr const char* kVersion = "0.3.6";
inline constexpr const char* kBuildTag = "linux-x64";

}  // namespace tamsivane
