/*
 * Exercises the pane tree: splits with weighted children, and leaves with a list of tab ids and
 * one active tab. The tree holds surface ids only, while the Workspace around it keeps the
 * surfaces themselves, the id counter, the focused pane and the zoom flag. Removing a tab can
 * leave an empty pane behind, which prune() clears away in a later step. layout() turns the
 * weights into rectangles for panes and dividers, and the rules for moving focus and dragging
 * dividers work on those.
 */
#include "ui/panes/tree.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "settings/layout.hpp"
#include "util/json.hpp"

namespace ui::panes {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;

// An active id of 0 means that no tab is shown, which is how remove_surface() leaves an emptied
// pane.
Node leaf(uint64_t id, std::vector<uint64_t> tabs, uint64_t active) {
  return Node{Leaf{id, std::move(tabs), active}};
}
// With is_row the children lie left to right, without it they are stacked. The sizes are relative
// weights, normally one for each child; the repair test passes too few or too many on purpose.
Node row(uint64_t id, std::vector<Node> children, std::vector<float> sizes, bool is_row = true) {
  return Node{Split{id, is_row, std::move(children), std::move(sizes)}};
}
// std::get throws when the node is of the other kind, so a tree of the wrong shape fails the test
// instead of being misread.
const Split& as_split(const Node& n) { return std::get<Split>(n.v); }
const Leaf& as_leaf(const Node& n) { return std::get<Leaf>(n.v); }

TEST(PaneTree, RemovingATabChoosesTheNextActive) {
  Node n = leaf(1, {2, 3, 4}, 3);
  // The tab that moves into the freed position becomes active: 3 sat at index 1, where 4 is now.
  remove_surface(n, 3);
  EXPECT_EQ(as_leaf(n).tabs, (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(as_leaf(n).active, 4u);
  remove_surface(n, 4);  // the last one: the new last tab
  EXPECT_EQ(as_leaf(n).active, 2u);
  remove_surface(n, 2);
  EXPECT_EQ(as_leaf(n).active, 0u);
  EXPECT_TRUE(as_leaf(n).tabs.empty());  // stays until the tidy
}

TEST(PaneTree, Tidying) {
  struct Case {
    const char* what;
    Node before;
    Node after;
  };
  // Weights left after tidying are scaled to a total of 100: 30 of 60 becomes 50, and so does 25
  // of the 50 left once the middle pane is gone. A total of 0 can't be divided by, so zeros stay.
  // When a split collapses, its remaining child takes over the split's own weight in the parent.
  const Case cases[] = {
      {"one empty of two: the other takes the split's place",
       row(9, {leaf(1, {}, 0), leaf(2, {5}, 5)}, {50, 50}), leaf(2, {5}, 5)},
      {"two empty: one empty pane is left", row(9, {leaf(1, {}, 0), leaf(2, {}, 0)}, {50, 50}),
       leaf(2, {}, 0)},
      {"30 and 30 become 50 and 50", row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {30, 30}),
       row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {50, 50})},
      {"0 and 0 stay", row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {0, 0}),
       row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {0, 0})},
      {"an empty middle pane of three goes with its weight",
       row(9, {leaf(1, {3}, 3), leaf(2, {}, 0), leaf(5, {4}, 4)}, {25, 50, 25}),
       row(9, {leaf(1, {3}, 3), leaf(5, {4}, 4)}, {50, 50})},
      {"a nested split left with one child collapses",
       row(9, {leaf(1, {3}, 3), row(8, {leaf(2, {}, 0), leaf(5, {4}, 4)}, {50, 50}, false)},
           {50, 50}),
       row(9, {leaf(1, {3}, 3), leaf(5, {4}, 4)}, {50, 50})},
  };
  for (const auto& c : cases) {
    // prune() edits its argument, so it gets a copy and the case stays as written.
    Node n = c.before;
    prune(n);
    EXPECT_EQ(n, c.after) << c.what;
  }
}

TEST(PaneTree, SplittingInsideARowHalvesTheTarget) {
  Node n = row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {60, 40});
  // Pane 1 already lies in a row and the split runs the same way, so the new pane becomes a
  // sibling. The weight 60 is halved into 30 and 30, pane 2 keeps its 40, and the id 10 offered
  // for a new split goes unused.
  EXPECT_TRUE(split_leaf(n, 1, true, false, leaf(7, {8}, 8), 10));
  EXPECT_EQ(n, row(9, {leaf(1, {3}, 3), leaf(7, {8}, 8), leaf(2, {4}, 4)}, {30, 30, 40}));

  // Splitting downward inside a row can't add a sibling. Pane 1 is wrapped in a new column with id
  // 10, which keeps the slot's weight of 60 and divides itself 50 and 50.
  Node down = row(9, {leaf(1, {3}, 3), leaf(2, {4}, 4)}, {60, 40});
  EXPECT_TRUE(split_leaf(down, 1, false, false, leaf(7, {8}, 8), 10));
  EXPECT_EQ(as_split(down).sizes, (std::vector<float>{60, 40}));
  EXPECT_EQ(as_split(down).children[0],
            row(10, {leaf(1, {3}, 3), leaf(7, {8}, 8)}, {50, 50}, false));

  // A lone pane has no split around it, so the root itself turns into a row. The second flag puts
  // the new pane in front of the old one.
  Node before = leaf(1, {3}, 3);
  EXPECT_TRUE(split_leaf(before, 1, true, true, leaf(7, {8}, 8), 10));
  EXPECT_EQ(before, row(10, {leaf(7, {8}, 8), leaf(1, {3}, 3)}, {50, 50}));

  // There is no pane 42, and false is how the caller learns that the split didn't take place.
  EXPECT_FALSE(split_leaf(before, 42, true, true, leaf(11, {12}, 12), 13));
}

TEST(PaneTree, LayoutDividesTheLengthAfterTheGaps) {
  Node n = row(9, {leaf(1, {}, 0), leaf(2, {}, 0), leaf(3, {}, 0)}, {50, 25, 25});
  std::vector<PaneRect> panes;
  std::vector<Divider> dividers;
  // Two gaps of 5 leave 990 of the 1000, so 50 % is 495 and 25 % is 247.5. The second pane starts
  // at 495 + 5 = 500, and the second gap at 500 + 247.5 = 747.5.
  layout(n, {0, 0, 1000, 600}, panes, dividers);
  ASSERT_EQ(panes.size(), 3u);
  EXPECT_FLOAT_EQ(panes[0].rect.width(), 495);
  EXPECT_FLOAT_EQ(panes[1].rect.width(), 247.5f);
  EXPECT_FLOAT_EQ(panes[2].rect.width(), 247.5f);
  EXPECT_FLOAT_EQ(panes[1].rect.x0, 500);
  EXPECT_FLOAT_EQ(panes[2].rect.y1, 600);
  ASSERT_EQ(dividers.size(), 2u);
  // A divider carries the index of the child in front of its gap, here the middle pane.
  EXPECT_EQ(dividers[1].index, 1u);
  EXPECT_FLOAT_EQ(dividers[1].gap.x0, 747.5f);
  EXPECT_FLOAT_EQ(dividers[1].gap.width(), 5);

  // Weights adding up to less than 1 count as 1.
  panes.clear();
  // Both lists are emptied so that the indexes below can only mean the second layout.
  dividers.clear();
  // One gap leaves 100 of the 105. The weights add up to 0.5 but aren't scaled up, so each pane
  // gets a quarter, 25, and the second starts at 25 + 5 = 30.
  layout(row(9, {leaf(1, {}, 0), leaf(2, {}, 0)}, {0.25f, 0.25f}, false), {0, 0, 100, 105}, panes,
         dividers);
  EXPECT_FLOAT_EQ(panes[0].rect.height(), 25);
  EXPECT_FLOAT_EQ(panes[1].rect.y0, 30);
}

// Four mailboxes side by side weigh 50, 25, 12.5 and 12.5: the narrow ones
// keep the minimum, the wide ones give it up; past the sum of the minimums
// the row overflows rather than squeezing.
TEST(PaneTree, SideBySidePanesKeepTheirMinimumWidth) {
  const Node four = row(9, {leaf(1, {}, 0), leaf(2, {}, 0), leaf(3, {}, 0), leaf(4, {}, 0)},
                        {50, 25, 12.5f, 12.5f});
  struct Case {
    float width;
    std::vector<float> widths;
  };
  // Three gaps take 15. At 1215 the weights would divide 1200 into 600, 300, 150 and 150; the last
  // two are raised to 240 and the 720 left is shared 2 to 1 as 480 and 240. At 1000 that leaves
  // 505, whose third is again too narrow, so a third pane is held at 240 and the first gets 985 −
  // 720 = 265. At 600 even the minimums don't fit, and all four keep them.
  const Case cases[] = {
      {2015, {1000, 500, 250, 250}},  // roomy: by weight alone
      {1215, {480, 240, 240, 240}},
      {1000, {265, 240, 240, 240}},
      {600, {240, 240, 240, 240}},
  };
  for (const auto& c : cases) {
    std::vector<PaneRect> panes;
    std::vector<Divider> dividers;
    // The area starts at 10 and not at 0, so a layout that forgot the offset would fail.
    layout(four, {10, 0, 10 + c.width, 600}, panes, dividers);
    ASSERT_EQ(panes.size(), 4u);
    float x = 10;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(panes[i].rect.width(), c.widths[i], 0.01f) << c.width << " pane " << i;
      EXPECT_NEAR(panes[i].rect.x0, x, 0.01f) << c.width << " pane " << i;
      // Each pane has to begin one divider after the one before, even when the row runs past the
      // right edge.
      x = panes[i].rect.x1 + kDividerWidth;
    }
  }
  EXPECT_FLOAT_EQ(min_width(four), 4 * kMinPaneWidth + 3 * kDividerWidth);
  // Stacked panes need the width of the widest; a row inside a column adds up.
  const Node stacked =
      row(8, {leaf(1, {}, 0), row(7, {leaf(2, {}, 0), leaf(3, {}, 0)}, {50, 50})}, {50, 50}, false);
  EXPECT_FLOAT_EQ(min_width(stacked), 2 * kMinPaneWidth + kDividerWidth);

  // A nested row counts as wide as its own panes need.
  const Node nested =
      row(9, {leaf(1, {}, 0), row(7, {leaf(2, {}, 0), leaf(3, {}, 0)}, {50, 50})}, {80, 20});
  std::vector<PaneRect> panes;
  std::vector<Divider> dividers;
  // One gap leaves 1000, of which 80 to 20 would give the nested row only 200. It needs 240 + 5 +
  // 240 = 485, so the first pane gets the other 515.
  layout(nested, {0, 0, 1005, 600}, panes, dividers);
  ASSERT_EQ(panes.size(), 3u);
  EXPECT_FLOAT_EQ(panes[0].rect.width(), 1000 - 485);
  EXPECT_FLOAT_EQ(panes[1].rect.width(), 240);
  EXPECT_FLOAT_EQ(panes[2].rect.width(), 240);
}

TEST(PaneTree, PresetToldFromTheTree) {
  // A new workspace has pane 1 with surface 2 in it, here a mail tab. The trees below name that id
  // and the three added next: 5 is mail, 6 the calendar and 7 a message.
  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  ws.surfaces.push_back({5, SurfaceKind{SurfaceKind::Mail{1}}, ""});
  ws.surfaces.push_back({6, SurfaceKind{SurfaceKind::Calendar{}}, ""});
  ws.surfaces.push_back({7, SurfaceKind{SurfaceKind::Message{"m1"}}, ""});
  struct Case {
    const char* what;
    Node root;
    Preset want;
  };
  // The shape and the kind of each pane's active tab decide. One pane is Single even while it
  // shows a message; for the other presets two panes must lie directly in a row, and the calendar
  // counts only in second place.
  const Case cases[] = {
      {"one pane", leaf(1, {2, 7}, 7), Preset::Single},
      {"two mail panes", row(9, {leaf(1, {2}, 2), leaf(3, {5}, 5)}, {50, 50}),
       Preset::MailboxesSideBySide},
      {"mail and the calendar", row(9, {leaf(1, {2}, 2), leaf(3, {6}, 6)}, {64, 36}),
       Preset::MailAndToday},
      {"the calendar first", row(9, {leaf(3, {6}, 6), leaf(1, {2}, 2)}, {50, 50}), Preset::None},
      {"a message beside the mail", row(9, {leaf(1, {2}, 2), leaf(3, {7}, 7)}, {50, 50}),
       Preset::None},
      {"mail panes stacked", row(9, {leaf(1, {2}, 2), leaf(3, {5}, 5)}, {50, 50}, false),
       Preset::None},
      {"a nested split", row(9, {leaf(1, {2}, 2), row(8, {leaf(3, {5}, 5)}, {100})}, {50, 50}),
       Preset::None},
      {"a pane without a shown tab", row(9, {leaf(1, {2}, 2), leaf(3, {}, 0)}, {50, 50}),
       Preset::None},
  };
  for (const auto& c : cases) {
    // Only the tree is exchanged; the surfaces stay, as the preset needs them to look up the kind
    // behind each tab id.
    ws.root = c.root;
    EXPECT_EQ(current_preset(ws), c.want) << c.what;
  }
}

TEST(PaneTree, OpenTabGoesAfterTheActiveTab) {
  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  const uint64_t cal = open_tab(ws, 1, SurfaceKind{SurfaceKind::Calendar{}}, "");
  EXPECT_EQ(cal, 4u);  // id 3 is never handed out
  // This pointer leads into the tree. It may be used after the next open_tab() because that only
  // adds a tab to the same leaf; after split() the pane is looked up again.
  const Leaf* l = find_leaf(ws.root, 1);
  // With surface 2 active again the new tab has to land in the middle: 5 goes between 2 and 4, not
  // at the end.
  find_leaf(ws.root, 1)->active = 2;
  open_tab(ws, 77, SurfaceKind{SurfaceKind::People{}}, "");  // no such pane: the first
  EXPECT_EQ(l->tabs, (std::vector<uint64_t>{2, 5, 4}));
  EXPECT_EQ(l->active, 5u);

  // A split of a pane that isn't there joins the first pane instead.
  ws.surfaces.push_back({ws.next + 1, SurfaceKind{SurfaceKind::Tasks{}}, ""});
  // The counter holds the last id handed out, 5 by now, so the surface added by hand is 6, and it
  // ends up as the active tab of pane 1.
  split(ws, 77, DropZone::Right, ws.next + 1);
  EXPECT_EQ(collect_leaf_ids(ws.root), (std::vector<uint64_t>{1}));
  EXPECT_EQ(find_leaf(ws.root, 1)->active, 6u);
}

TEST(PaneTree, TheTabMenuClosesOnlyWhereThePaneHasAnotherTab) {
  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  EXPECT_FALSE(tab_menu_can_close(ws, 1)) << "the only tab";
  const uint64_t cal = open_tab(ws, 1, SurfaceKind{SurfaceKind::Calendar{}}, "");
  EXPECT_TRUE(tab_menu_can_close(ws, 1));
  // Moved to a pane of its own: each pane holds one tab, three surfaces in all.
  open_tab(ws, 1, SurfaceKind{SurfaceKind::People{}}, "");
  // The tab has to leave its old pane before split() places it in a new one, or one surface would
  // sit in two panes.
  remove_surface(ws.root, cal);
  split(ws, 1, DropZone::Right, cal);
  const auto panes = collect_leaf_ids(ws.root);
  ASSERT_EQ(panes.size(), 2u);
  // Pane 1 still has the mail and people tabs, so one of them may close. The calendar is alone in
  // its pane and may not, although the workspace has three surfaces.
  EXPECT_TRUE(tab_menu_can_close(ws, panes[0]));
  EXPECT_FALSE(tab_menu_can_close(ws, *leaf_of_surface(ws.root, cal)));
  EXPECT_FALSE(tab_menu_can_close(ws, 77)) << "no such pane";
}

TEST(PaneTree, RepairFocus) {
  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  ws.focused = 40;
  ws.zoomed = 1;  // the only pane
  // Focus on a pane that isn't there goes to the first one, and zoom is switched off since a
  // single pane has no others to cover.
  repair_focus(ws);
  EXPECT_EQ(ws.focused, 1u);
  EXPECT_FALSE(ws.zoomed);
}

// Stored texts come from settings and from the user's other computers: each
// damaged shape gets a usable tree, or none at all.
TEST(PaneTree, RepairOfStoredShapes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> sizes;
    std::vector<float> repaired;
  };
  const Case cases[] = {
      {"shorter: the mean of those present", {60, 20}, {60, 20, 40}},
      {"none present: 100 / n", {}, {100.f / 3, 100.f / 3, 100.f / 3}},
      {"extra weights are dropped", {10, 20, 30, 40}, {10, 20, 30}},
      {"not finite or negative count as missing", {nan, -5, 30}, {30, 30, 30}},
      {"infinity too", {inf, 10, 20}, {15, 10, 20}},
  };
  for (const auto& c : cases) {
    Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
    // Panes 4 and 5 are empty, and repair() leaves them in place, so there must be three weights
    // afterwards.
    ws.root = row(9, {leaf(1, {2}, 2), leaf(4, {}, 0), leaf(5, {}, 0)}, c.sizes);
    auto fixed = repair(ws);
    ASSERT_TRUE(fixed) << c.what;
    // Gaps are filled with the mean of the usable weights, 40 for 60 and 20, and the result isn't
    // scaled: 60, 20 and 40 stay at a total of 120.
    const auto& sizes = as_split(fixed->root).sizes;
    ASSERT_EQ(sizes.size(), 3u) << c.what;
    for (size_t i = 0; i < 3; ++i) EXPECT_THAT(sizes[i], FloatEq(c.repaired[i])) << c.what;
  }

  Workspace empty = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  // The broken split lies one level down, and still the whole tree is refused instead of losing
  // that branch.
  empty.root = row(9, {leaf(1, {2}, 2), row(8, {}, {})}, {50, 50});
  EXPECT_FALSE(repair(empty)) << "a split without children";
  Workspace no_surface = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  no_surface.surfaces.clear();
  EXPECT_FALSE(repair(no_surface));

  // A counter behind the ids in use would hand one out twice.
  Workspace behind = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  behind.next = 0;
  behind.root = leaf(12, {2}, 2);
  // The counter is raised to the highest id in use, the pane's 12, so that the next one handed out
  // is 13.
  EXPECT_EQ(repair(behind)->next, 12u);
  // One more than the largest value is 0 in unsigned arithmetic, and 0 already means that no tab
  // is active.
  behind.next = std::numeric_limits<uint64_t>::max();
  EXPECT_FALSE(repair(behind)) << "new ids would wrap round";
}

TEST(PaneTree, SavedFormOfNonFiniteSizes) {
  settings::Node n =
      row(9, {leaf(1, {}, 0), leaf(2, {}, 0)}, {50, std::numeric_limits<float>::infinity()});
  // JSON has no number for infinity, so the weight is written as null and read back as NaN, which
  // repair() counts as missing.
  const std::string text = util::json::to_json(n);
  EXPECT_THAT(text, ::testing::HasSubstr(R"("sizes":[50.0,null])"));
  auto back = util::json::from_json<settings::Node>(text);
  ASSERT_TRUE(back.ok()) << back.error().full();
  // NaN is unequal even to itself, so comparing the whole node with the original could not work
  // here.
  EXPECT_TRUE(std::isnan(as_split(*back).sizes[1]));
}

TEST(PaneTree, DropZones) {
  const Rect pane{100, 100, 1100, 734};  // 600 below the strip
  struct Case {
    float x, y;
    DropZone zone;
  };
  // The strip takes the top 34, so the body runs from y 134 to 734. Distances count as shares of
  // the body: x 200 is 100 of 1000 from the left, and y 150 is 16 of 600 from the top. The corner
  // is at 0 from both sides, which is the tie.
  const Case cases[] = {
      {200, 434, DropZone::Left},    // 10 % from the left, middle height
      {1050, 434, DropZone::Right},  //
      {600, 150, DropZone::Top},     // just below the strip
      {600, 700, DropZone::Bottom},  //
      {600, 434, DropZone::Centre},  // the centre
      {105, 110, DropZone::Centre},  // on the strip, whatever the position
      {350, 434, DropZone::Centre},  // 25 % is not a side any more
      {100, 134, DropZone::Left},    // a corner: left wins ties
  };
  for (const auto& c : cases) EXPECT_EQ(drop_zone(pane, c.x, c.y), c.zone) << c.x << "," << c.y;
  // A side zone covers half of the body below the strip, while the centre covers the whole pane
  // with its strip.
  EXPECT_EQ(drop_zone_rect(pane, DropZone::Right), (Rect{600, 134, 1100, 734}));
  EXPECT_EQ(drop_zone_rect(pane, DropZone::Centre), pane);
}

TEST(PaneTree, FocusMovesToTheNearestPaneThatWay) {
  const std::vector<PaneRect> panes{{1, {0, 0, 100, 100}},
                                    {2, {300, 300, 400, 400}},       // 300 right, 300 down: 600
                                    {3, {500, 0, 600, 100}},         // 500 right: 500
                                    {4, {0.5f, 200, 100.5f, 300}}};  // below, not right
  // Pane 4 lies half a point further right than pane 1. If that counted as lying to the right, its
  // distance of about 200 would beat the 500 of pane 3.
  EXPECT_EQ(neighbour_pane(panes, 1, 1, 0), 3u);
  EXPECT_EQ(neighbour_pane(panes, 1, 0, 1), 4u);
  EXPECT_FALSE(neighbour_pane(panes, 1, -1, 0));
  EXPECT_FALSE(neighbour_pane(panes, 99, 1, 0));
}

TEST(PaneTree, CyclingWraps) {
  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  // With a single tab there is nothing to move to, and false says so.
  EXPECT_FALSE(cycle_tab(ws, 1));
  open_tab(ws, 1, SurfaceKind{SurfaceKind::Calendar{}}, "");  // 4, active
  EXPECT_TRUE(cycle_tab(ws, 1));
  EXPECT_EQ(find_leaf(ws.root, 1)->active, 2u);
  EXPECT_TRUE(cycle_tab(ws, -1));
  EXPECT_EQ(find_leaf(ws.root, 1)->active, 4u);
}

TEST(PaneTree, DraggingADivider) {
  // The pointer's place in the split's 1000 points gives the first weight: 600 becomes 60, and the
  // second weight is what is left of the pair's total. Neither may fall below 10, so far left
  // gives 10 and 90.
  Divider d{9, 0, {495, 0, 500, 100}, {0, 0, 1000, 100}, true, {70, 30}};
  auto [a, b] = dragged_weights(d, 0);  // far to the left
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 90);
  std::tie(a, b) = dragged_weights(d, 600);
  EXPECT_FLOAT_EQ(a, 60);
  EXPECT_FLOAT_EQ(a + b, 100);
  std::tie(a, b) = dragged_weights(d, 2000);
  EXPECT_FLOAT_EQ(a, 90);

  // A pair below 20 keeps a range: 10 % … 90 % of its total.
  Divider small{9, 1, {}, {0, 0, 1000, 100}, true, {86, 8, 6}};
  // Index 1 means the weights 8 and 6, a total of 14, so the range is 1.4 to 12.6. With the fixed
  // minimum of 10 the two would need 20, more than they have.
  std::tie(a, b) = dragged_weights(small, 0);
  EXPECT_FLOAT_EQ(a, 1.4f);
  EXPECT_FLOAT_EQ(b, 12.6f);
  std::tie(a, b) = dragged_weights(small, 1000);
  EXPECT_FLOAT_EQ(a, 12.6f);

  Workspace ws = new_workspace(SurfaceKind{SurfaceKind::Mail{0}});
  ws.root = row(9, {leaf(1, {2}, 2), leaf(4, {}, 0)}, {50, 50});
  set_pair(ws, 9, 0, 20, 80);
  EXPECT_THAT(as_split(ws.root).sizes, ElementsAre(20, 80));
}

}  // namespace
}  // namespace ui::panes
