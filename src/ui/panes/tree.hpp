// The pane tree of the window's central area and the operations on it. The
// records are the stored ones (settings/layout.hpp); everything here is pure,
// so the window's pane events, the presets and the saved views all change the
// tree through these few steps and nothing else.
//
// Readers tolerate trees that break the invariants (a stored text may hold
// any ids): a tab id without a surface is skipped, an unknown focus falls back
// to the first pane. Only the shape itself (one weight per child, at least one
// pane) is repaired on reading, by `repair`, before any operation runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/layout.hpp"

namespace ui::panes {

using settings::Leaf;
using settings::Node;
using settings::Split;
using settings::Surface;
using settings::SurfaceKind;
using settings::Workspace;

enum class DropZone { Left = 0, Right = 1, Top = 2, Bottom = 3, Centre = 4 };

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool operator==(const Rect&) const = default;
};

struct PaneRect {
  uint64_t pane = 0;
  Rect rect;
  bool operator==(const PaneRect&) const = default;
};

// The 5-pixel gap after child `index` of a split.
struct Divider {
  uint64_t split = 0;
  size_t index = 0;
  Rect gap;
  Rect whole;
  bool row = true;
  std::vector<float> sizes;
};

inline constexpr float kDividerWidth = 5;
// Ids at or above this come only from a damaged or hostile text.
inline constexpr uint64_t kLargestId = uint64_t{1} << 62;
inline constexpr float kStripHeight = 34;
// About the message list's own minimum: narrower, its words break letter by
// letter.
inline constexpr float kMinPaneWidth = 240;

// One pane (id 1) with one tab (id 2) of that kind; next is 3.
Workspace new_workspace(SurfaceKind kind);
// Panes, splits and tabs draw from one counter.
uint64_t new_id(Workspace& ws);

void remove_surface(Node& node, uint64_t surface);
// Drops tab-less panes from splits that keep two children, rescales weights
// to 100 and replaces one-child splits by the child.
void prune(Node& node);
bool split_leaf(Node& node, uint64_t target, bool row, bool new_first, const Node& new_node,
                uint64_t split_id);
std::optional<uint64_t> leaf_of_surface(const Node& node, uint64_t surface);
// Side by side, each pane keeps at least kMinPaneWidth, taken from the
// wider ones; an area narrower than `min_width` overflows on the right, for
// the caller to scroll.
void layout(const Node& node, Rect area, std::vector<PaneRect>& panes,
            std::vector<Divider>& dividers);
// The narrowest width that gives every pane of the tree kMinPaneWidth.
float min_width(const Node& node);

// The ribbon's preset layouts, told from the tree's shape: one pane; a row
// of Mail panes; a Mail pane beside a Calendar pane. Other trees are none.
enum class Preset { None, Single, MailboxesSideBySide, MailAndToday };
Preset current_preset(const Workspace& ws);

Leaf* find_leaf(Node& node, uint64_t id);
const Leaf* find_leaf(const Node& node, uint64_t id);
Split* find_split(Node& node, uint64_t id);
std::vector<uint64_t> collect_leaf_ids(const Node& node);

const Surface* find_surface(const Workspace& ws, uint64_t id);
const Surface* focused_surface(const Workspace& ws);
// The leaf's tabs and active id; empty and 0 when no leaf has that id.
std::pair<std::vector<uint64_t>, uint64_t> collect_tabs(const Workspace& ws, uint64_t pane);
// The tab menu's "Close tab": counted in that pane, so a pane's only tab
// stays whatever other panes hold.
bool tab_menu_can_close(const Workspace& ws, uint64_t pane);

// Adds a surface and its tab after the pane's active tab (the first pane when
// none has that id), makes it active and focuses the pane. Answers its id.
uint64_t open_tab(Workspace& ws, uint64_t pane, SurfaceKind kind, std::string title);
// Puts an existing surface into a new pane on that side of the pane; without
// such a pane the surface joins the first pane instead.
void split(Workspace& ws, uint64_t pane, DropZone side, uint64_t surface);
// Makes the surface its leaf's active tab and focuses that leaf; false when
// no leaf holds it.
bool activate_surface(Workspace& ws, uint64_t surface);
void repair_focus(Workspace& ws);

// Makes a stored workspace safe for the operations above: one finite,
// non-negative weight per child (missing ones get the mean of those present,
// 100 / n when none is), an id counter past every id in use. Nothing when
// the text can't give a usable tree (a split without children, no pane, no
// surface): the caller keeps its start-up workspace.
std::optional<Workspace> repair(Workspace ws);

// The zone under a point of a pane: the strip is Centre; below it the nearest
// edge within a quarter of the size, else Centre.
DropZone drop_zone(Rect pane, float x, float y);
// The part of a pane a drop on that zone highlights.
Rect drop_zone_rect(Rect pane, DropZone zone);
// The pane the focus moves to in that direction, if any.
std::optional<uint64_t> neighbour_pane(const std::vector<PaneRect>& panes, uint64_t focused, int dx,
                                       int dy);
// Next or previous tab of the focused pane, wrapping; false when it has
// fewer than two.
bool cycle_tab(Workspace& ws, int step);
// The pair's weights while its divider is dragged to `pointer` along the
// split's axis. The dragged weight stays within 10 … total − 10, or within
// 10 % … 90 % of a pair whose total is below 20.
std::pair<float, float> dragged_weights(const Divider& d, float pointer);
// Writes the pair's weights into the split (the root when none has the id).
void set_pair(Workspace& ws, uint64_t split_id, size_t index, float first, float second);

}  // namespace ui::panes
