// What the window test programs write for their tests after each frame:
// files replaced whole (a test never reads half of one), and the drawn items
// as lines of "x0 y0 x1 y1 text" with line breaks as "|".
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ui::testing {

// Writes the file only when its text changed since the last call.
inline void write_if_changed(const std::filesystem::path& path, const std::string& text,
                             std::string& last) {
  if (text == last) return;
  const std::filesystem::path part = path.string() + ".part";
  std::ofstream(part) << text;
  std::filesystem::rename(part, path);
  last = text;
}

// The items of a draw log the filter keeps, one a line.
template <class Log, class Keep>
std::string item_lines(const Log& log, Keep keep) {
  std::string out;
  for (const auto& i : log.items) {
    if (!keep(i)) continue;
    std::string text = i.text;
    for (char& c : text)
      if (c == '\n') c = '|';
    std::ostringstream line;
    line << static_cast<int>(i.min.x) << ' ' << static_cast<int>(i.min.y) << ' '
         << static_cast<int>(i.max.x) << ' ' << static_cast<int>(i.max.y) << ' ' << text << '\n';
    out += line.str();
  }
  return out;
}

}  // namespace ui::testing
