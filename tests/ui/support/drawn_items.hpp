// What a frame drawn without a window reported, read the way the window
// tests read the real window's: the probe writes the context's labelled
// items for a made-up window id, and the test reads that file back.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/probe/probe.hpp"

namespace ui::testing {

struct DrawnItem {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = true, checked = false;
  std::string window, shown, label, hover;
  ImVec2 middle() const { return ImVec2((x0 + x1) / 2, (y0 + y1) / 2); }
};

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
inline std::vector<DrawnItem> drawn_items(unsigned long window) {
  std::vector<DrawnItem> out;
  std::ifstream in(probe_folder() / (std::to_string(window) + ".txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
    while (fields.size() < 5) fields.emplace_back();
    DrawnItem i;
    int enabled = 1, checked = 0, z = 0;
    std::istringstream head(fields[0]);
    head >> i.x0 >> i.y0 >> i.x1 >> i.y1 >> enabled >> checked >> z;
    i.enabled = enabled != 0;
    i.checked = checked != 0;
    i.window = fields[1];
    i.shown = fields[2];
    i.label = fields[3];
    i.hover = fields[4];
    out.push_back(std::move(i));
  }
  return out;
}

// The first item whose whole label is `label`.
inline std::optional<DrawnItem> drawn_item(unsigned long window, const std::string& label) {
  for (auto& i : drawn_items(window))
    if (i.label == label) return i;
  return std::nullopt;
}

inline void remove_probe_folder() {
  std::error_code ec;
  std::filesystem::remove_all(probe_folder(), ec);
}

}  // namespace ui::testing
