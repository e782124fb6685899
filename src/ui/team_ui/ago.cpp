#include "ui/team_ui/ago.hpp"

namespace ui::team_ui {

std::string ago_text(int64_t at, int64_t now) {
  const int64_t d = now - at;
  if (d < 60) return "just now";
  if (d < 3600) return std::to_string(d / 60) + " min ago";
  if (d < 86400) return std::to_string(d / 3600) + " h ago";
  return std::to_string(d / 86400) + " days ago";
}

}  // namespace ui::team_ui
