// The relative time every team panel shows beside a service time.
#pragma once

#include <cstdint>
#include <string>

namespace ui::team_ui {

// "just now" under a minute (a time ahead of now included), then "{} min
// ago", "{} h ago" and "{} days ago" (one day too) in whole units.
std::string ago_text(int64_t at, int64_t now);

}  // namespace ui::team_ui
