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

std::string tracking_pixel_html(std::string_view base, std::string_view track_id) {
  std::string out = "<img src=\"";
  out += base;
  out += "/o/";
  out += track_id;
  out +=
      ".gif\" width=\"1\" height=\"1\" alt=\"\" "
      "style=\"display:block;width:1px;height:1px;border:0;margin:0;padding:0\">";
  return out;
}

std::optional<std::string> find_track_id(std::string_view html, std::string_view base) {
  const std::string marker = std::string(base) + "/o/";
  const size_t at = html.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = html.substr(at + marker.size());
  if (rest.size() < 36 || rest.substr(32, 4) != ".gif") return std::nullopt;
  for (char c : rest.substr(0, 32)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  return std::string(rest.substr(0, 32));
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
