/*
 * Fills rows from left to right by keeping a running total of the width used. For each group,
 * place comes first, as it picks the separator or new row and sets the wrapping flag that took
 * then reads; tail is asked last, about what remains.
 */
#include "ui/ribbon/flow.hpp"

#include <cmath>

namespace ui::ribbon {

float GroupFlow::available() const { return row_full_ ? 0 : row_width_ - used_; }

FlowStep GroupFlow::place(std::optional<float> remembered) {
  FlowStep step;
  if (!first_) {
    // A gap, the separator, a gap, then the group.
    const float room = kItemGap + kSeparatorW + kItemGap + remembered.value_or(0);
    if (available() >= room) {
      step.separator = true;
      // Adds 11 of the 13 points checked for; took adds the gap before the group itself.
      used_ += kItemGap + kSeparatorW;
    } else {
      step.new_row = true;
      used_ = 0;
      row_full_ = false;
    }
  }
  first_ = false;
  step.wrapped = remembered && *remembered > row_width_;
  wrapping_ = step.wrapped;
  return step;
}

void GroupFlow::took(float width) {
  if (used_ > 0) used_ += kItemGap;
  used_ += width;
  // A wrapped group stands in rows of its own.
  if (wrapping_ || width > row_width_) row_full_ = true;
}

std::optional<float> GroupFlow::tail(std::optional<float> remembered) const {
  const float w = remembered.value_or(kTailGuess);
  const float left = available();
  if (left < w + kTailMargin) return std::nullopt;
  // With 100 points left and no measured width, the space is 100 - 30 - 6 = 64.
  return std::round((left - w - kTailMargin) * 32) / 32;
}

bool remember_width(std::map<std::string, float>& widths, const std::string& key, float measured) {
  auto it = widths.find(key);
  // The stored width stays put within the tolerance, so small drifts add up against it: from 50, a
  // measured 50.4 is ignored and 50.6 is stored.
  if (it != widths.end() && std::fabs(it->second - measured) <= kWidthTolerance) return false;
  widths[key] = measured;
  return true;
}

FlowPlan plan_flow(float row_width, const std::vector<std::optional<float>>& widths,
                   std::optional<float> tail_width) {
  FlowPlan plan;
  GroupFlow flow(row_width);
  for (const auto& w : widths) {
    plan.steps.push_back(flow.place(w));
    if (w) flow.took(*w);
  }
  plan.tail_space = flow.tail(tail_width);
  return plan;
}

}  // namespace ui::ribbon
