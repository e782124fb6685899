// The window host: GLFW over X11 with OpenGL 3 and Dear ImGui. Opens the main
// window (or raises the one already open on this data folder) and runs its
// frames on demand until it closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui::host {

// The window command: the exit status of the process.
int run_window(const std::vector<std::string>& args, int64_t started_ns);

}  // namespace ui::host
