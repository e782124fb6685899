// A labelled item a window drew in its last frame, as src/ui/probe writes it
// one a line: "x0 y0 x1 y1 enabled checked z", then window, shown text,
// label and hover text, each after a tab.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ui::testing {

// In window coordinates.
struct Control {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = true;
  bool checked = false;
  int z = 0;           // the toolkit window's drawing order: higher is on top
  std::string window;  // the toolkit window's shown name
  std::string shown;   // the label as shown, glyphs included
  std::string label;   // the whole label, with any "##" id
  std::string hover;   // its hover text, where the view gave one
  int x() const { return (x0 + x1) / 2; }
  int y() const { return (y0 + y1) / 2; }
};

// One line of the probe's file; none for a line cut short.
inline std::optional<Control> parse_control(const std::string& line) {
  Control c;
  int enabled = 1, checked = 0;
  std::istringstream head(line);
  if (!(head >> c.x0 >> c.y0 >> c.x1 >> c.y1 >> enabled >> checked >> c.z)) return std::nullopt;
  c.enabled = enabled != 0;
  c.checked = checked != 0;
  std::vector<std::string> fields;
  size_t at = line.find('\t');
  while (at != std::string::npos) {
    const size_t next = line.find('\t', at + 1);
    fields.push_back(line.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = next;
  }
  if (fields.size() < 3) return std::nullopt;
  c.window = fields[0];
  c.shown = fields[1];
  c.label = fields[2];
  if (fields.size() > 3) c.hover = fields[3];
  return c;
}

// Every item of one window's file.
inline std::vector<Control> read_controls(const std::string& path) {
  std::vector<Control> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (auto c = parse_control(line)) out.push_back(std::move(*c));
  return out;
}

}  // namespace ui::testing
