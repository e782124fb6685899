#include "team/team.hpp"

#include <vector>

#include "util/unicode.hpp"

namespace team {

std::string base_url_from(std::string_view setting) {
  std::string_view v = util::trim_white_space(setting);
  while (!v.empty() && v.back() == '/') v.remove_suffix(1);
  if (v.substr(0, 8) != "https://") return std::string(kDefaultBaseUrl);
  return std::string(v);
}

std::string base_url(const store::Store& store) {
  return base_url_from(store::get_setting(store, "team_url").value_or(""));
}

bool is_tracking_pixel_url(std::string_view src, std::string_view base) {
  if (src.size() < base.size() + 3 || src.substr(0, base.size()) != base) return false;
  if (src.substr(base.size(), 3) != "/o/") return false;
  return src.size() >= 4 && src.substr(src.size() - 4) == ".gif";
}

// A work list instead of recursion: quotes and columns of hostile mail may
// nest deeper than the stack allows.
bool has_remote_images(const ui::doc::Block& block) {
  using namespace ui::doc;
  std::vector<const Block*> work{&block};
  while (!work.empty()) {
    const Block* b = work.back();
    work.pop_back();
    if (const auto* image = b->get<Image>()) {
      const std::string_view src = image->src;
      if (src.size() < 4 || src.substr(0, 4) != "http") continue;
      // The whole built-in address, whatever its length, so the client's own
      // tracking picture is recognised and nothing else is.
      if (!is_tracking_pixel_url(src, kDefaultBaseUrl)) return true;
    } else if (const auto* quote = b->get<Quote>()) {
      for (const auto& inner : quote->blocks) work.push_back(&inner);
    } else if (const auto* columns = b->get<Columns>()) {
      for (const auto& column : columns->columns)
        for (const auto& inner : column) work.push_back(&inner);
    }
  }
  return false;
}

}  // namespace team
