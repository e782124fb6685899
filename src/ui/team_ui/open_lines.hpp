// The lines of the read-status panel: one per open of a tracked message.
#pragma once

#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/time.hpp"

namespace ui::team_ui {

// "{local date and time of "at"} · {"device", or "?"}" for each of the first
// `count` opens; an "at" that isn't an integer counts as 0.
std::vector<std::string> open_lines(const std::vector<util::json::Value>& opens, size_t count,
                                    util::Zone zone = util::local_zone());

}  // namespace ui::team_ui
