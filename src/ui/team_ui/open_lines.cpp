#include "ui/team_ui/open_lines.hpp"

#include <algorithm>

#include "graph/json_read.hpp"

namespace ui::team_ui {

std::vector<std::string> open_lines(const std::vector<util::json::Value>& opens, size_t count,
                                    util::Zone zone) {
  std::vector<std::string> out;
  out.reserve(std::min(count, opens.size()));
  for (const auto& open : opens) {
    if (out.size() >= count) break;
    const util::json::Value* device = graph::json_member(open, "device");
    out.push_back(
        util::full_date_text(zone, graph::json_int(open, "at").value_or(0)) + " \u00b7 " +
        (device && device->kind == util::json::Kind::String ? device->text : std::string("?")));
  }
  return out;
}

}  // namespace ui::team_ui
