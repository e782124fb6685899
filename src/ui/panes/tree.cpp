/*
 * Changes, measures and repairs a tree whose leaves are panes holding tab ids and whose inner
 * nodes are splits. Functions that take a Workspace look up a leaf by id, edit it and set the
 * focus, leaving the walking to recursive functions on Node. Closing a tab needs three steps in
 * order: remove_surface may leave a pane empty, prune drops it, and repair_focus then moves the
 * focus or zoom off a pane that went. For drawing, layout turns weights into rectangles, on which
 * drop_zone, neighbour_pane and dragged_weights work.
 */
#include "ui/panes/tree.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui::panes {

Workspace new_workspace(SurfaceKind kind) {
  Workspace ws;
  ws.root = Node{Leaf{1, {2}, 2}};
  ws.surfaces = {Surface{2, std::move(kind), ""}};
  ws.focused = 1;
  // new_id adds one before it answers, so the first id drawn after this is 4 and 3 stays unused.
  ws.next = 3;
  return ws;
}

uint64_t new_id(Workspace& ws) { return ++ws.next; }

// Leaves the record in Workspace::surfaces alone and an emptied leaf in the tree; dropping that
// leaf is prune's work.
void remove_surface(Node& node, uint64_t surface) {
  if (auto* split = std::get_if<Split>(&node.v)) {
    for (auto& child : split->children) remove_surface(child, surface);
    return;
  }
  auto& leaf = std::get<Leaf>(node.v);
  auto it = std::find(leaf.tabs.begin(), leaf.tabs.end(), surface);
  if (it == leaf.tabs.end()) return;
  const size_t at = static_cast<size_t>(it - leaf.tabs.begin());
  leaf.tabs.erase(it);
  if (leaf.active != surface) return;
  // The tab that slid into the gap becomes active, or the new last one when the end went: with
  // tabs 2, 5, 7, closing an active 5 shows 7 and closing an active 7 shows 5.
  if (leaf.tabs.empty())
    leaf.active = 0;
  else
    leaf.active = leaf.tabs[std::min(at, leaf.tabs.size() - 1)];
}

void prune(Node& node) {
  auto* split = std::get_if<Split>(&node.v);
  if (!split) return;
  // Children go first, so a nested split of empty panes has already shrunk to one empty pane,
  // which the scan below can drop.
  for (auto& child : split->children) prune(child);
  // The scan stops once one child is left, so a split of empty panes keeps one.
  for (size_t i = 0; i < split->children.size() && split->children.size() >= 2;) {
    const auto* leaf = std::get_if<Leaf>(&split->children[i].v);
    if (leaf && leaf->tabs.empty()) {
      // The index stays put after an erase, as the next child has moved into this place. The
      // weight must go too, or later weights would belong to the wrong child.
      split->children.erase(split->children.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < split->sizes.size())
        split->sizes.erase(split->sizes.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // With weights 50, 25, 25 and the last pane gone, the remaining 75 is rescaled to 66.7 and 33.3.
  float sum = 0;
  for (float s : split->sizes) sum += s;
  if (sum > 0)
    for (float& s : split->sizes) s = s * 100 / sum;
  if (split->children.size() == 1) {
    // The child lives inside the node it replaces, so it is moved to a local first; assigning it
    // directly could destroy the source halfway through.
    Node only = std::move(split->children.front());
    node = std::move(only);
  }
}

// Answers whether the target was found. Where its parent already runs in the wanted direction, the
// new pane becomes a sibling and split_id goes unused; otherwise a two-child split with that id
// replaces the leaf.
bool split_leaf(Node& node, uint64_t target, bool row, bool new_first, const Node& new_node,
                uint64_t split_id) {
  if (auto* leaf = std::get_if<Leaf>(&node.v)) {
    if (leaf->id != target) return false;
    Split s{split_id, row, {}, {50.0f, 50.0f}};
    Node old{std::move(*leaf)};
    if (new_first) {
      s.children.push_back(new_node);
      s.children.push_back(std::move(old));
    } else {
      s.children.push_back(std::move(old));
      s.children.push_back(new_node);
    }
    node.v = std::move(s);
    return true;
  }
  auto& split = std::get<Split>(node.v);
  // Direct children are tried before the recursion, which would wrap the leaf in a nested split.
  // Splitting the first of weights 60 and 40 gives 30, 30, 40, so the other panes keep their
  // weights.
  if (split.row == row) {
    for (size_t i = 0; i < split.children.size(); ++i) {
      const auto* leaf = std::get_if<Leaf>(&split.children[i].v);
      if (!leaf || leaf->id != target) continue;
      if (split.sizes.size() < split.children.size()) split.sizes.resize(split.children.size(), 0);
      const float half = split.sizes[i] / 2;
      split.sizes[i] = half;
      const size_t at = new_first ? i : i + 1;
      split.children.insert(split.children.begin() + static_cast<std::ptrdiff_t>(at), new_node);
      split.sizes.insert(split.sizes.begin() + static_cast<std::ptrdiff_t>(at), half);
      return true;
    }
  }
  for (auto& child : split.children)
    if (split_leaf(child, target, row, new_first, new_node, split_id)) return true;
  return false;
}

std::optional<uint64_t> leaf_of_surface(const Node& node, uint64_t surface) {
  if (const auto* leaf = std::get_if<Leaf>(&node.v)) {
    if (std::find(leaf->tabs.begin(), leaf->tabs.end(), surface) != leaf->tabs.end())
      return leaf->id;
    return std::nullopt;
  }
  for (const auto& child : std::get<Split>(node.v).children)
    if (auto found = leaf_of_surface(child, surface)) return found;
  return std::nullopt;
}

// Widths add up along a row, dividers included, while a column needs just its widest child: two
// panes side by side need 240 + 5 + 240 = 485, two stacked ones 240.
float min_width(const Node& node) {
  const auto* split = std::get_if<Split>(&node.v);
  if (!split) return kMinPaneWidth;
  float out = 0;
  for (const auto& child : split->children)
    out = split->row ? out + min_width(child) : std::max(out, min_width(child));
  if (split->row && !split->children.empty())
    out += kDividerWidth * static_cast<float>(split->children.size() - 1);
  return out;
}

namespace {

// Each child's length along the split: by weight, except that side by side
// a child below its minimum gets the minimum, the others sharing the rest
// by weight.
std::vector<float> extents(const Split& split, float available) {
  const size_t n = split.children.size();
  auto weight = [&](size_t i) { return i < split.sizes.size() ? split.sizes[i] : 0.0f; };
  float total = 0;
  for (size_t i = 0; i < n; ++i) total += weight(i);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = weight(i) * available / std::max(total, 1.0f);
  if (!split.row) return out;
  std::vector<float> least(n);
  bool short_one = false;
  for (size_t i = 0; i < n; ++i) {
    least[i] = min_width(split.children[i]);
    short_one = short_one || out[i] < least[i];
  }
  if (!short_one) return out;
  std::vector<bool> held(n, false);
  // Holding a child at its minimum takes space from the others and may push another below its own,
  // hence the repeat. For single panes with weights 10, 30, 60 over 900, the shares are 90, 270,
  // 540; holding the first gives 240, 220, 440, and holding the second as well gives 240, 240,
  // 420. Each repeat holds at least one more child, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    float rest = available, weights = 0;
    size_t free = 0;
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) {
        rest -= least[i];
      } else {
        weights += weight(i);
        ++free;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) {
        out[i] = least[i];
        continue;
      }
      // Free children whose weights are all 0 share the rest evenly.
      out[i] = weights > 0 ? weight(i) * rest / weights : rest / static_cast<float>(free);
    }
    for (size_t i = 0; i < n; ++i)
      if (!held[i] && out[i] < least[i]) held[i] = again = true;
  }
  return out;
}

}  // namespace

void layout(const Node& node, Rect area, std::vector<PaneRect>& panes,
            std::vector<Divider>& dividers) {
  if (const auto* leaf = std::get_if<Leaf>(&node.v)) {
    panes.push_back({leaf->id, area});
    return;
  }
  const auto& split = std::get<Split>(node.v);
  const size_t n = split.children.size();
  if (n == 0) return;
  const float length = split.row ? area.width() : area.height();
  const float available = length - kDividerWidth * static_cast<float>(n - 1);
  const std::vector<float> extent = extents(split, available);
  float at = split.row ? area.x0 : area.y0;
  for (size_t i = 0; i < n; ++i) {
    Rect child = area;
    if (split.row) {
      child.x0 = at;
      child.x1 = at + extent[i];
    } else {
      child.y0 = at;
      child.y1 = at + extent[i];
    }
    layout(split.children[i], child, panes, dividers);
    at += extent[i];
    if (i + 1 == n) break;
    Rect gap = area;
    if (split.row) {
      gap.x0 = at;
      gap.x1 = at + kDividerWidth;
    } else {
      gap.y0 = at;
      gap.y1 = at + kDividerWidth;
    }
    // The divider takes a copy of the weights and the split's whole area, so dragged_weights needs
    // no tree.
    dividers.push_back({split.id, i, gap, area, split.row, split.sizes});
    at += kDividerWidth;
  }
}

namespace {

template <class N, class L>
L* find_leaf_in(N& node, uint64_t id) {
  if (auto* leaf = std::get_if<Leaf>(&node.v)) return leaf->id == id ? leaf : nullptr;
  for (auto& child : std::get<Split>(node.v).children)
    if (auto* found = find_leaf_in<N, L>(child, id)) return found;
  return nullptr;
}

void leaf_ids(const Node& node, std::vector<uint64_t>& out) {
  if (const auto* leaf = std::get_if<Leaf>(&node.v)) {
    out.push_back(leaf->id);
    return;
  }
  for (const auto& child : std::get<Split>(node.v).children) leaf_ids(child, out);
}

Leaf* first_leaf(Node& node) {
  if (auto* leaf = std::get_if<Leaf>(&node.v)) return leaf;
  for (auto& child : std::get<Split>(node.v).children)
    if (auto* found = first_leaf(child)) return found;
  return nullptr;
}

}  // namespace

Leaf* find_leaf(Node& node, uint64_t id) { return find_leaf_in<Node, Leaf>(node, id); }
const Leaf* find_leaf(const Node& node, uint64_t id) {
  return find_leaf_in<const Node, const Leaf>(node, id);
}

Split* find_split(Node& node, uint64_t id) {
  auto* split = std::get_if<Split>(&node.v);
  if (!split) return nullptr;
  if (split->id == id) return split;
  for (auto& child : split->children)
    if (auto* found = find_split(child, id)) return found;
  return nullptr;
}

std::vector<uint64_t> collect_leaf_ids(const Node& node) {
  std::vector<uint64_t> out;
  leaf_ids(node, out);
  return out;
}

const Surface* find_surface(const Workspace& ws, uint64_t id) {
  for (const auto& s : ws.surfaces)
    if (s.id == id) return &s;
  return nullptr;
}

const Surface* focused_surface(const Workspace& ws) {
  const Leaf* leaf = find_leaf(ws.root, ws.focused);
  return leaf ? find_surface(ws, leaf->active) : nullptr;
}

// Looks at each pane's active tab only; a nested split or a tab without a surface gives None.
// Order counts, because the calendar branch wants one Mail pane already seen: Mail then Calendar
// is MailAndToday, Calendar then Mail is None.
Preset current_preset(const Workspace& ws) {
  if (std::holds_alternative<Leaf>(ws.root.v)) return Preset::Single;
  const auto& split = std::get<Split>(ws.root.v);
  if (!split.row || split.children.size() < 2) return Preset::None;
  size_t mail = 0, calendar = 0;  // panes whose shown tab is of that kind
  for (const auto& child : split.children) {
    const auto* leaf = std::get_if<Leaf>(&child.v);
    const Surface* shown = leaf ? find_surface(ws, leaf->active) : nullptr;
    if (!shown) return Preset::None;
    if (std::holds_alternative<SurfaceKind::Mail>(shown->kind.v))
      ++mail;
    else if (std::holds_alternative<SurfaceKind::Calendar>(shown->kind.v) && mail == 1 &&
             split.children.size() == 2)
      ++calendar;
    else
      return Preset::None;
  }
  return calendar ? Preset::MailAndToday : Preset::MailboxesSideBySide;
}

std::pair<std::vector<uint64_t>, uint64_t> collect_tabs(const Workspace& ws, uint64_t pane) {
  const Leaf* leaf = find_leaf(ws.root, pane);
  if (!leaf) return {{}, 0};
  return {leaf->tabs, leaf->active};
}

bool tab_menu_can_close(const Workspace& ws, uint64_t pane) {
  const Leaf* leaf = find_leaf(ws.root, pane);
  return leaf && leaf->tabs.size() > 1;
}

uint64_t open_tab(Workspace& ws, uint64_t pane, SurfaceKind kind, std::string title) {
  Leaf* leaf = find_leaf(ws.root, pane);
  if (!leaf) leaf = first_leaf(ws.root);
  if (!leaf) return 0;
  const uint64_t id = new_id(ws);
  ws.surfaces.push_back(Surface{id, std::move(kind), std::move(title)});
  // An active id that isn't among the tabs, such as the 0 of an emptied pane, puts the new tab at
  // the end. Otherwise tabs 2, 5 with 2 active become 2, 6, 5.
  auto it = std::find(leaf->tabs.begin(), leaf->tabs.end(), leaf->active);
  if (it == leaf->tabs.end())
    leaf->tabs.push_back(id);
  else
    leaf->tabs.insert(it + 1, id);
  leaf->active = id;
  ws.focused = leaf->id;
  return id;
}

// Only adds the surface to a pane. A caller moving a tab has to take it out of its old pane with
// remove_surface, or two panes would hold it.
void split(Workspace& ws, uint64_t pane, DropZone side, uint64_t surface) {
  if (!find_leaf(ws.root, pane)) {
    if (Leaf* first = first_leaf(ws.root)) {
      first->tabs.push_back(surface);
      first->active = surface;
    }
    return;
  }
  const uint64_t leaf_id = new_id(ws);
  const uint64_t split_id = new_id(ws);
  const bool row = side == DropZone::Left || side == DropZone::Right;
  const bool before = side == DropZone::Left || side == DropZone::Top;
  if (split_leaf(ws.root, pane, row, before, Node{Leaf{leaf_id, {surface}, surface}}, split_id))
    ws.focused = leaf_id;
}

bool activate_surface(Workspace& ws, uint64_t surface) {
  const auto pane = leaf_of_surface(ws.root, surface);
  if (!pane) return false;
  find_leaf(ws.root, *pane)->active = surface;
  ws.focused = *pane;
  return true;
}

// Call it after panes may have gone. A lost focus goes to the first pane in tree order, and the
// zoom ends when its pane is gone or is the only one left.
void repair_focus(Workspace& ws) {
  const auto leaves = collect_leaf_ids(ws.root);
  auto has = [&](uint64_t id) {
    return std::find(leaves.begin(), leaves.end(), id) != leaves.end();
  };
  if (!has(ws.focused) && !leaves.empty()) ws.focused = leaves.front();
  if (ws.zoomed && (!has(*ws.zoomed) || leaves.size() < 2)) ws.zoomed.reset();
}

namespace {

// False for a split without children anywhere below.
bool repair_node(Node& node, uint64_t& largest_id) {
  if (auto* leaf = std::get_if<Leaf>(&node.v)) {
    largest_id = std::max(largest_id, leaf->id);
    for (uint64_t t : leaf->tabs) largest_id = std::max(largest_id, t);
    return true;
  }
  auto& split = std::get<Split>(node.v);
  largest_id = std::max(largest_id, split.id);
  const size_t n = split.children.size();
  if (n == 0) return false;
  // On a false answer the tree may be half repaired; repair then discards its copy.
  for (auto& child : split.children)
    if (!repair_node(child, largest_id)) return false;
  auto usable = [&](size_t i) {
    return i < split.sizes.size() && std::isfinite(split.sizes[i]) && split.sizes[i] >= 0;
  };
  // Summed as double, so that several huge but finite weights don't overflow to infinity. Weights
  // 40, NaN, 20 give a fill of 30.
  double sum = 0;
  size_t present = 0;
  for (size_t i = 0; i < n; ++i)
    if (usable(i)) {
      sum += split.sizes[i];
      ++present;
    }
  const float fill = present > 0 ? static_cast<float>(sum / static_cast<double>(present))
                                 : 100.0f / static_cast<float>(n);
  std::vector<float> sizes(n);
  for (size_t i = 0; i < n; ++i) sizes[i] = usable(i) ? split.sizes[i] : fill;
  split.sizes = std::move(sizes);
  return true;
}

}  // namespace

std::optional<Workspace> repair(Workspace ws) {
  uint64_t largest = 0;
  if (!repair_node(ws.root, largest)) return std::nullopt;
  if (ws.surfaces.empty()) return std::nullopt;
  // Surfaces that no tab shows count as well, since their ids come from the same counter.
  for (const auto& s : ws.surfaces) largest = std::max(largest, s.id);
  // A counter behind the ids in use would hand out an id twice; one near the
  // top of the range would wrap round to ids in use.
  ws.next = std::max(ws.next, largest);
  if (ws.next >= kLargestId) return std::nullopt;
  return ws;
}

// Distances are fractions of the area under the strip. With 400 by 400 pixels there, a point 40
// from the left and 80 from the top has fx 0.1 and fy 0.2, so Left wins; the middle is 0.5 from
// each edge and gives Centre. A tie keeps the zone tested first, as the comparisons are strict.
DropZone drop_zone(Rect pane, float x, float y) {
  const float strip_bottom = pane.y0 + kStripHeight;
  if (y < strip_bottom) return DropZone::Centre;
  const float fx = (x - pane.x0) / std::max(pane.width(), 1.0f);
  const float fy = (y - strip_bottom) / std::max(pane.y1 - strip_bottom, 1.0f);
  DropZone zone = DropZone::Left;
  float best = fx;
  if (1 - fx < best) {
    best = 1 - fx;
    zone = DropZone::Right;
  }
  if (fy < best) {
    best = fy;
    zone = DropZone::Top;
  }
  if (1 - fy < best) {
    best = 1 - fy;
    zone = DropZone::Bottom;
  }
  return best < 0.25f ? zone : DropZone::Centre;
}

Rect drop_zone_rect(Rect pane, DropZone zone) {
  Rect below = pane;
  // Without the minimum, a pane shorter than the strip would give a rectangle that starts below
  // its own end.
  below.y0 = std::min(pane.y0 + kStripHeight, pane.y1);
  const float mid_x = (below.x0 + below.x1) / 2, mid_y = (below.y0 + below.y1) / 2;
  switch (zone) {
    case DropZone::Left:
      below.x1 = mid_x;
      return below;
    case DropZone::Right:
      below.x0 = mid_x;
      return below;
    case DropZone::Top:
      below.y1 = mid_y;
      return below;
    case DropZone::Bottom:
      below.y0 = mid_y;
      return below;
    case DropZone::Centre:
      break;
  }
  return pane;
}

// Compares centres, adding the sideways distance to the distance ahead, so that a pane straight
// ahead can beat a nearer one off to the side. Moving right, a centre 200 ahead scores 200, while
// one 150 ahead and 100 down scores 250.
std::optional<uint64_t> neighbour_pane(const std::vector<PaneRect>& panes, uint64_t focused, int dx,
                                       int dy) {
  const PaneRect* from = nullptr;
  for (const auto& p : panes)
    if (p.pane == focused) {
      from = &p;
      break;
    }
  if (!from) return std::nullopt;
  const float cx = (from->rect.x0 + from->rect.x1) / 2, cy = (from->rect.y0 + from->rect.y1) / 2;
  std::optional<uint64_t> best;
  float best_score = 0;
  for (const auto& p : panes) {
    if (p.pane == focused) continue;
    const float ox = (p.rect.x0 + p.rect.x1) / 2 - cx, oy = (p.rect.y0 + p.rect.y1) / 2 - cy;
    const float h = static_cast<float>(dx) * ox + static_cast<float>(dy) * oy;
    // Panes behind this one or level with it are no candidates; the negated test also rejects NaN.
    if (!(h > 1)) continue;
    const float score =
        h + std::abs(ox * static_cast<float>(dy)) + std::abs(oy * static_cast<float>(dx));
    if (!best || score < best_score) {
      best = p.pane;
      best_score = score;
    }
  }
  return best;
}

bool cycle_tab(Workspace& ws, int step) {
  Leaf* leaf = find_leaf(ws.root, ws.focused);
  if (!leaf || leaf->tabs.size() < 2) return false;
  const auto n = static_cast<int64_t>(leaf->tabs.size());
  auto it = std::find(leaf->tabs.begin(), leaf->tabs.end(), leaf->active);
  const int64_t i = it == leaf->tabs.end() ? 0 : it - leaf->tabs.begin();
  // The remainder of a negative number is negative in C++, hence the added n: from the first of 3
  // tabs, step -1 gives -1, plus 3 is 2, the last tab.
  const int64_t to = ((i + step) % n + n) % n;
  leaf->active = leaf->tabs[static_cast<size_t>(to)];
  ws.focused = leaf->id;
  return true;
}

std::pair<float, float> dragged_weights(const Divider& d, float pointer) {
  auto weight = [&](size_t i) { return i < d.sizes.size() ? d.sizes[i] : 0.0f; };
  const float start = d.row ? d.whole.x0 : d.whole.y0;
  const float length = d.row ? d.whole.width() : d.whole.height();
  float before = 0;
  for (size_t i = 0; i < d.index; ++i) before += weight(i);
  // Puts the pointer on the weights' scale of 100 and takes off what lies before the pair. With
  // weights 20, 40, 40 over 1000 pixels and the second divider dragged to 500, p is 50 - 20 = 30
  // and the pair becomes 30 and 50.
  const float p = (pointer - start) / std::max(length, 1.0f) * 100 - before;
  const float total = weight(d.index) + weight(d.index + 1);
  // A pair below 20 would leave 10 … total − 10 empty.
  const float lo = total >= 20 ? 10 : total * 0.1f;
  const float hi = total >= 20 ? total - 10 : total * 0.9f;
  const float first = std::clamp(p, lo, hi);
  return {first, total - first};
}

void set_pair(Workspace& ws, uint64_t split_id, size_t index, float first, float second) {
  Split* split = find_split(ws.root, split_id);
  if (!split) split = std::get_if<Split>(&ws.root.v);
  if (!split || index + 1 >= split->sizes.size()) return;
  // The weights aren't rescaled here: a pair from dragged_weights keeps its old sum, so the
  // split's total stays the same.
  split->sizes[index] = first;
  split->sizes[index + 1] = second;
}

}  // namespace ui::panes
