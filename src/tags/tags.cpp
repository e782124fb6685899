#include "tags/tags.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "model/categories.hpp"
#include "query/quote.hpp"
#include "settings/codec.hpp"
#include "settings/lists.hpp"
#include "store/settings_table.hpp"
#include "util/unicode.hpp"

namespace tags {

namespace {

constexpr Rgb rgb(uint32_t hex) {
  return ((hex >> 16) & 0xff) | (hex & 0xff00) | ((hex & 0xff) << 16);
}

constexpr std::array<PaletteEntry, kPaletteSize> kPalette{{
    {"Red", rgb(0xE74856)},
    {"Orange", rgb(0xF7630C)},
    {"Brown", rgb(0xA06A42)},
    {"Yellow", rgb(0xFFB900)},
    {"Green", rgb(0x16C60C)},
    {"Teal", rgb(0x00B7C3)},
    {"Olive", rgb(0x868B3B)},
    {"Blue", rgb(0x0078D4)},
    {"Purple", rgb(0x886CE4)},
    {"Cranberry", rgb(0xB8264D)},
    {"Steel", rgb(0x6B879F)},
    {"Dark steel", rgb(0x4A5B6B)},
    {"Gray", rgb(0x9A9A9A)},
    {"Dark gray", rgb(0x6E6E6E)},
    {"Black", rgb(0x3B3A39)},
    {"Dark red", rgb(0xA4262C)},
    {"Dark orange", rgb(0xCA5010)},
    {"Dark brown", rgb(0x8E562E)},
    {"Dark yellow", rgb(0xC19C00)},
    {"Dark green", rgb(0x107C10)},
    {"Dark teal", rgb(0x038387)},
    {"Dark olive", rgb(0x5C622E)},
    {"Dark blue", rgb(0x00458E)},
    {"Dark purple", rgb(0x5C2E91)},
    {"Dark cranberry", rgb(0x801C3E)},
}};

struct Default {
  std::string_view name;
  int32_t index;
};
constexpr std::array<Default, 6> kDefaults{{{"Red category", 0},
                                            {"Orange category", 1},
                                            {"Yellow category", 3},
                                            {"Green category", 4},
                                            {"Blue category", 7},
                                            {"Purple category", 8}}};

// The registry: readers take the shared lock and see either the old or the
// new map, never a partial one; publishing builds the map first and only
// swaps a pointer under the exclusive lock.
using ColorMap = std::unordered_map<std::string, Rgb>;
std::shared_mutex registry_lock;
std::shared_ptr<const ColorMap> registry;

}  // namespace

const PaletteEntry& palette_entry(int32_t index) {
  return kPalette[static_cast<size_t>(std::clamp(index, 0, kPaletteSize - 1))];
}

Rgb palette_color(int32_t index) {
  if (index < 0 || index >= kPaletteSize) return kNoColorGrey;
  return kPalette[static_cast<size_t>(index)].color;
}

std::vector<Tag> default_tags() {
  std::vector<Tag> out;
  for (const auto& d : kDefaults) out.push_back({std::string(d.name), d.index, ""});
  return out;
}

std::string display_name(std::string_view name) {
  constexpr std::string_view kSuffix = " category";
  if (name.size() >= kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix)
    name.remove_suffix(kSuffix.size());
  return std::string(name);
}

void sort_tags(std::vector<Tag>& list) { model::sort_categories(list); }

util::Result<std::vector<Tag>> load_tags_checked(const store::Store& store) {
  store::StoreSettings table(store);
  auto loaded = settings::load_tags(table);
  if (loaded.presence == settings::Presence::Unreadable)
    return util::Error(loaded.error ? *loaded.error : util::Error("unreadable"))
        .context("Couldn't read the tags");
  std::vector<Tag> list = loaded.value_or(default_tags());
  sort_tags(list);
  publish_colors(list);
  return list;
}

std::vector<Tag> load_tags(const store::Store& store) {
  auto checked = load_tags_checked(store);
  if (checked.ok()) return std::move(checked).value();
  std::vector<Tag> list = default_tags();
  sort_tags(list);
  publish_colors(list);
  return list;
}

util::Status save_tags(const store::Store& store, const std::vector<Tag>& list) {
  std::vector<Tag> sorted = list;
  sort_tags(sorted);
  store::StoreSettings table(store);
  TV_TRY(settings::save_tags(table, sorted));
  publish_colors(sorted);
  return {};
}

util::Result<std::string> validate_tag_name(std::string_view proposed,
                                            const std::vector<Tag>& others) {
  const std::string name(util::trim_white_space(proposed));
  if (name.empty()) return util::Error("Give the tag a name.");
  if (name.find_first_of(",;") != std::string::npos)
    return util::Error("Tag names can't contain commas or semicolons.");
  size_t chars = 0;
  for (size_t at = 0; at < name.size(); ++chars) util::next_code_point(name, at);
  if (chars > 255) return util::Error("That name is too long.");
  for (const auto& t : others) {
    if (util::ascii_iequals(t.name, name))
      return util::Error("There's already a tag called \"" + name + "\".");
  }
  return name;
}

void publish_colors(const std::vector<Tag>& list) {
  auto map = std::make_shared<ColorMap>();
  for (const auto& t : list) (*map)[util::to_lower(t.name)] = palette_color(t.color);
  std::unique_lock lock(registry_lock);
  registry = std::move(map);
}

std::optional<Rgb> registered_color(std::string_view name) {
  std::shared_ptr<const ColorMap> map;
  {
    std::shared_lock lock(registry_lock);
    map = registry;
  }
  if (!map) return std::nullopt;
  auto it = map->find(util::to_lower(name));
  if (it == map->end()) return std::nullopt;
  return it->second;
}

Rgb tag_color(std::string_view name) {
  if (auto c = registered_color(name)) return *c;
  for (const auto& d : kDefaults) {
    if (util::ascii_iequals(d.name, name)) return palette_color(d.index);
  }
  uint32_t hash = 5381;
  for (unsigned char c : name) hash = (hash * 33) ^ c;
  return palette_color(kDefaults[hash % kDefaults.size()].index);
}

std::string tag_query(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if (c != '"') kept += c;
  }
  // A term with nothing left in it would be dropped by the parser and the
  // query would select every message; this one selects none.
  if (util::trim_white_space(kept).empty()) return "(is:read is:unread)";
  return "tag:" + query::quote_value(kept, false);
}

std::vector<Tag> filter_tags(const std::vector<Tag>& list, std::string_view filter) {
  std::vector<Tag> out;
  for (const auto& t : list) {
    if (filter.empty() || util::to_lower(display_name(t.name)).find(filter) != std::string::npos)
      out.push_back(t);
  }
  return out;
}

Merged merge_master_categories(const std::vector<Tag>& local,
                               const std::vector<MasterCategory>& master) {
  auto [merged, to_create] = model::merge_master_categories(local, master);
  return Merged{std::move(merged), std::move(to_create)};
}

int32_t parse_preset_color(std::string_view text) { return model::parse_preset_color(text); }

std::string preset_color_text(int32_t color) {
  if (color < 0 || color >= kPaletteSize) return "none";
  return "preset" + std::to_string(color);
}

}  // namespace tags
