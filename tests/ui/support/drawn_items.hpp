// What a frame drawn without a window reported, read the way the window
// tests read the real window's: the probe writes the context's labelled
// items for a made-up window id, and the test reads that file back.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/probe/probe.hpp"
#include "ui/support/control.hpp"

namespace ui::testing {

// Its middle, where a frame's mouse goes to click it.
inline ImVec2 middle(const Control& c) {
  return ImVec2(static_cast<float>(c.x()), static_cast<float>(c.y()));
}

// Turns the probe on for this process, into a scratch folder. The probe
// reads its switch once, so this must come before anything asks it.
inline const std::filesystem::path& probe_folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("tv-drawn-" + std::to_string(static_cast<long>(::getpid())));
    ::setenv("TAMSIVANE_TEST_ITEMS", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// The items of the last frame written for `window`.
inline std::vector<Control> drawn_items(unsigned long window) {
  return read_controls((probe_folder() / (std::to_string(window) + ".txt")).string());
}

// The first item whose whole label is `label`.
inline std::optional<Control> drawn_item(unsigned long window, const std::string& label) {
  for (auto& i : drawn_items(window))
    if (i.label == label) return i;
  return std::nullopt;
}

inline void remove_probe_folder() {
  std::error_code ec;
  std::filesystem::remove_all(probe_folder(), ec);
}

}  // namespace ui::testing
