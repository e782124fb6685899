// The clickable items the Calendar tests' window program wrote for its last
// whole frame ("items.txt": "x0 y0 x1 y1 text", line breaks as "|").
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ui::testing {

struct WindowItem {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

inline std::vector<WindowItem> read_window_items(const std::filesystem::path& file) {
  std::vector<WindowItem> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    WindowItem i;
    row >> i.x0 >> i.y0 >> i.x1 >> i.y1;
    std::getline(row >> std::ws, i.text);
    out.push_back(i);
  }
  return out;
}

}  // namespace ui::testing
