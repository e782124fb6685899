// Where the ribbon's groups go in a frame, decided from the widths the
// groups took when last drawn: a separator before a group that fits on the
// row, a new row (without a separator) before one that doesn't, a group
// wider than the whole ribbon wrapped inside itself, and the customise
// button at the right end when it fits. The toolkit has no wrapping
// layout, so the drawing (src/ui/ribbon_view) places each group by this and
// tells the flow the width it really took.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui::ribbon {

inline constexpr float kItemGap = 2;     // between items across
inline constexpr float kRowGap = 4;      // between rows
inline constexpr float kSeparatorW = 9;  // the cell holding the 1-point line
inline constexpr float kSeparatorH = 22;
inline constexpr float kTailGuess = 30;  // the customise button before it was measured
inline constexpr float kTailMargin = 6;

// The width at or below which a new measurement counts as no change.
inline constexpr float kWidthTolerance = 0.5f;

struct FlowStep {
  bool separator = false;  // a separator cell before the group
  bool new_row = false;    // the group starts a row
  bool wrapped = false;    // wider than the ribbon: its buttons wrap
  bool operator==(const FlowStep&) const = default;
};

class GroupFlow {
 public:
  explicit GroupFlow(float row_width) : row_width_(row_width) {}

  // Where the next group goes, from its remembered width (none before its
  // first frame: it is placed when a separator's room is left).
  FlowStep place(std::optional<float> remembered);
  // The width the group took as drawn.
  void took(float width);
  // The space to leave before the customise button, rounded to 1/32 point;
  // none when less than its width and the margin is left in the row.
  std::optional<float> tail(std::optional<float> remembered) const;

  float available() const;

 private:
  float row_width_;
  float used_ = 0;  // of the current row, gaps included
  bool first_ = true;
  bool row_full_ = false;  // a wrapped group filled it
  bool wrapping_ = false;  // the group being drawn wraps
};

// Stores a measured width when none was known or it moved by more than
// the tolerance; true then, which costs one more frame.
bool remember_width(std::map<std::string, float>& widths, const std::string& key, float measured);

// The whole decision for a list of remembered widths (each group taking
// its remembered width, or nothing while unknown) and the tail.
struct FlowPlan {
  std::vector<FlowStep> steps;
  std::optional<float> tail_space;
  bool operator==(const FlowPlan&) const = default;
};
FlowPlan plan_flow(float row_width, const std::vector<std::optional<float>>& widths,
                   std::optional<float> tail_width);

}  // namespace ui::ribbon
