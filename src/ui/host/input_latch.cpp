#include "ui/host/input_latch.hpp"

#include <algorithm>

namespace ui::host {

bool KeyLatch::unseen(const void* window, int key) const {
  return std::any_of(unseen_.begin(), unseen_.end(),
                     [&](const Key& k) { return k.window == window && k.key == key; });
}

bool KeyLatch::waiting(const void* window, int key) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Event& e) { return e.window == window && e.key == key; });
}

bool KeyLatch::hold(const Event& event) {
  // Behind a change no frame has seen, or behind others already waiting.
  if (unseen(event.window, event.key) || waiting(event.window, event.key)) {
    held_.push_back(event);
    return true;
  }
  unseen_.push_back({event.window, event.key});
  return false;
}

void KeyLatch::frame_seen(const void* window) {
  std::erase_if(unseen_, [&](const Key& k) { return k.window == window; });
}

std::vector<KeyLatch::Event> KeyLatch::take_due() {
  std::vector<Event> due;
  for (auto it = held_.begin(); it != held_.end();) {
    if (unseen(it->window, it->key)) {
      ++it;
      continue;
    }
    unseen_.push_back({it->window, it->key});
    due.push_back(*it);
    it = held_.erase(it);
  }
  return due;
}

void KeyLatch::forget(const void* window) {
  frame_seen(window);
  std::erase_if(held_, [&](const Event& e) { return e.window == window; });
}

void DoubleClicks::pressed(const void* window, int button, double seconds, float x, float y,
                           double max_seconds, float max_distance) {
  if (button < 0 || button >= kButtons) return;
  auto it = std::find_if(last_.begin(), last_.end(), [&](const Press& p) {
    return p.window == window && p.button == button;
  });
  if (it != last_.end()) {
    const float dx = x - it->x, dy = y - it->y;
    const bool near = dx * dx + dy * dy <= max_distance * max_distance;
    const double since = seconds - it->seconds;
    last_.erase(it);
    if (near && since >= 0 && since <= max_seconds) {
      doubled_.emplace_back(window, button);
      return;
    }
  }
  last_.push_back({window, button, seconds, x, y});
}

std::array<bool, DoubleClicks::kButtons> DoubleClicks::take(const void* window) {
  std::array<bool, kButtons> out{};
  std::erase_if(doubled_, [&](const std::pair<const void*, int>& d) {
    if (d.first != window) return false;
    out[static_cast<size_t>(d.second)] = true;
    return true;
  });
  return out;
}

void DoubleClicks::forget(const void* window) {
  std::erase_if(last_, [&](const Press& p) { return p.window == window; });
  std::erase_if(doubled_, [&](const std::pair<const void*, int>& d) { return d.first == window; });
}

}  // namespace ui::host
