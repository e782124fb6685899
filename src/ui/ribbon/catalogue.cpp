/*
 * Works out what the ribbon and its customiser list from a RibbonCfg, and applies edits to that
 * record in memory. The built-in groups come from constant tables; the record adds the user's own
 * groups, an order of ids per tab and a list of hidden ids. group_catalogue merges the groups with
 * the order, and both moving and resetting work from its result, so a position in a GroupMove
 * counts rows of that merged list, hidden ones included. Nothing here writes the setting.
 */
#include "ui/ribbon/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/unicode.hpp"

namespace ui::ribbon {

std::string_view shown_tab_id(int chosen_tab, int surface_kind) {
  switch (chosen_tab) {
    case 2:
      return "sendrecv";
    case 3:
      return "folder";
    case 4:
      return "view";
    default:
      break;
  }
  switch (surface_kind) {
    case 1:
      return "calendar";
    case 2:
      return "people";
    case 3:
      return "tasks";
    default:
      return "mail";
  }
}

RibbonCustomizeState customize_state_for(int chosen_tab, int surface_kind) {
  return {"", tab_index(shown_tab_id(chosen_tab, surface_kind))};
}

size_t tab_index(std::string_view tab_id) {
  for (size_t i = 0; i < kRibbonTabs.size(); ++i)
    if (kRibbonTabs[i].id == tab_id) return i;
  return kRibbonTabs.size() - 1;
}

std::string_view tab_at(size_t index) {
  return kRibbonTabs[std::min(index, kRibbonTabs.size() - 1)].id;
}

std::vector<GroupRow> group_catalogue(const RibbonCfg& cfg, std::string_view tab_id) {
  std::vector<GroupRow> working;
  for (const auto& g : kBuiltInGroups)
    if (g.tab == tab_id) working.push_back({std::string(g.id), std::string(g.caption), false});
  for (const auto& g : cfg.groups)
    if (g.tab == tab_id) working.push_back({g.id, g.name, true});
  std::vector<GroupRow> out;
  // Rows leave `working` as the order names them, so an id that is repeated or no longer exists
  // finds no row and is skipped. With the calendar tab ordered as calendar.view, custom.9,
  // calendar.new and no such own group, the result is view, new, then today, which the order left
  // out.
  if (auto it = cfg.order.find(std::string(tab_id)); it != cfg.order.end()) {
    for (const auto& id : it->second) {
      auto row = std::find_if(working.begin(), working.end(),
                              [&](const GroupRow& r) { return r.id == id; });
      if (row == working.end()) continue;
      out.push_back(std::move(*row));
      // Erased only after the move, since erasing invalidates `row`; the rows left keep their
      // default sequence for the loop below.
      working.erase(row);
    }
  }
  for (auto& r : working) out.push_back(std::move(r));
  return out;
}

// A number freed by a deletion is handed out again: with custom.1 and custom.3 in use, the answer
// is custom.2.
std::string next_custom_group_id(const RibbonCfg& cfg) {
  for (size_t n = 1;; ++n) {
    std::string id = "custom." + std::to_string(n);
    if (std::none_of(cfg.groups.begin(), cfg.groups.end(),
                     [&](const CustomGroup& g) { return g.id == id; }))
      return id;
  }
}

void reset_tab(RibbonCfg& cfg, std::string_view tab_id) {
  cfg.order.erase(std::string(tab_id));
  // The hidden ids must go before the groups do: group_catalogue finds the tab's own groups
  // through cfg.groups, so the other way round their ids would stay in `hidden`.
  for (const auto& row : group_catalogue(cfg, tab_id)) std::erase(cfg.hidden, row.id);
  std::erase_if(cfg.groups, [&](const CustomGroup& g) { return g.tab == tab_id; });
}

std::string_view group_prefix(std::string_view group_id) {
  // Without a point, find gives npos and substr cuts the count to what is there.
  return group_id.substr(0, group_id.find('.'));
}

bool group_shown(const RibbonCfg& cfg, std::string_view group_id) {
  return std::find(cfg.hidden.begin(), cfg.hidden.end(), group_id) == cfg.hidden.end();
}

void set_group_shown(RibbonCfg& cfg, const std::string& group_id, bool shown) {
  std::erase(cfg.hidden, group_id);
  if (!shown) cfg.hidden.push_back(group_id);
}

void apply_group_edit(RibbonCfg& cfg, std::string_view tab_id, const PendingGroupEdit& edit) {
  if (const auto* move = std::get_if<GroupMove>(&edit)) {
    std::vector<std::string> ids;
    for (auto& row : group_catalogue(cfg, tab_id)) ids.push_back(std::move(row.id));
    const size_t i = move->position;
    // The buttons only offer moves inside the list.
    if (i >= ids.size() || (!move->later && i == 0) || (move->later && i + 1 >= ids.size())) return;
    std::swap(ids[i], ids[move->later ? i + 1 : i - 1]);
    // The ids come from the merged list, so the first move also fixes the place of groups the
    // order didn't name, and drops ids that matched nothing.
    cfg.order[std::string(tab_id)] = std::move(ids);
  } else if (const auto* deletion = std::get_if<GroupDeletion>(&edit)) {
    std::erase_if(cfg.groups, [&](const CustomGroup& g) { return g.id == deletion->id; });
    std::erase(cfg.hidden, deletion->id);
  }
}

std::string add_own_group(RibbonCfg& cfg, std::string_view tab_id) {
  std::string id = next_custom_group_id(cfg);
  cfg.groups.push_back(CustomGroup{id, "My buttons", std::string(tab_id), {}});
  return id;
}

// The pointer leads into cfg.groups, so adding or erasing a group can leave it dangling; null when
// no own group has the id.
CustomGroup* find_own_group(RibbonCfg& cfg, std::string_view group_id) {
  auto it = std::find_if(cfg.groups.begin(), cfg.groups.end(),
                         [&](const CustomGroup& g) { return g.id == group_id; });
  return it == cfg.groups.end() ? nullptr : &*it;
}

const CustomGroup* find_own_group(const RibbonCfg& cfg, std::string_view group_id) {
  // Shares the search above, which changes nothing, and gives the result back as const.
  return find_own_group(const_cast<RibbonCfg&>(cfg), group_id);
}

bool take_changes(RibbonCfg& live, const RibbonCfg& edited) {
  if (live == edited) return false;
  live = edited;
  return true;
}

std::string button_caption(const CustomButton& button, std::string_view command_label) {
  const std::string_view trimmed = util::trim_white_space(button.label);
  return std::string(trimmed.empty() ? command_label : trimmed);
}

std::string menu_caption(std::string_view caption) {
  return caption.empty() ? "Untitled group" : std::string(caption);
}

float zoom_step(float z, bool in) {
  // The clamp shortens the last step: 1.95 goes in to 2.0, and 0.75 goes out to 0.7.
  return in ? std::min(z + 0.1f, 2.0f) : std::max(z - 0.1f, 0.7f);
}

std::string zoom_text(float z) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(z));
  return buf;
}

std::string zoom_percent(float z) {
  // Rounded, not truncated, because repeated steps of 0.1f don't land exactly on tenths and could
  // otherwise show one percent too little.
  return std::to_string(static_cast<long>(std::lround(z * 100.0f))) + "%";
}

}  // namespace ui::ribbon
