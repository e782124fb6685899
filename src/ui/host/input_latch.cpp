#include "ui/host/input_latch.hpp"

#include <algorithm>

namespace ui::host {

bool KeyLatch::unseen(const void* window, int key) const {
  return std::any_of(unseen_.begin(), unseen_.end(),
                     [&](const Key& k) { return k.window == window && k.key == key; });
}

bool KeyLatch::press_waiting(const void* window) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Event& e) {
    return e.window == window && e.character == 0 && e.down;
  });
}

bool KeyLatch::any_waiting(const void* window) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Event& e) { return e.window == window && e.character == 0; });
}

bool KeyLatch::same_key_waiting(const Event& event) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Event& e) {
    return e.window == event.window && e.character == 0 && e.key == event.key;
  });
}

bool KeyLatch::is_modifier(const Event& event) {
  // Shift, Ctrl, Alt and Super, left and right.
  constexpr int kFirstModifier = 340, kLastModifier = 347;
  return event.character == 0 && event.key >= kFirstModifier && event.key <= kLastModifier;
}

bool KeyLatch::modifier_waits(const Event& event) const {
  // A frame reads a key with the modifiers down at that moment: Ctrl let go
  // in the poll that tapped Return would make the frame see Return alone.
  if (!is_modifier(event)) return false;
  const bool other_unseen = std::any_of(unseen_.begin(), unseen_.end(), [&](const Key& k) {
    return k.window == event.window && k.key != event.key;
  });
  return other_unseen;
}

bool KeyLatch::counts(const Event& event) {
  // Keys that write text give their text as characters: a second tap of
  // one within a poll is only one press to the toolkit, and holding it back
  // would hold back the typing behind it. With Ctrl, Alt or Super they are
  // commands, and each tap counts.
  constexpr int kFirstText = 32, kLastText = 96, kWorld1 = 161, kWorld2 = 162;
  constexpr int kCommandMods = 0x0002 | 0x0004 | 0x0008;
  const bool text = (event.key >= kFirstText && event.key <= kLastText) || event.key == kWorld1 ||
                    event.key == kWorld2;
  return !text || (event.mods & kCommandMods) != 0;
}

bool KeyLatch::due(const Event& event) const {
  if (event.character) return true;
  if (modifier_waits(event)) return false;
  if (!unseen(event.window, event.key)) return true;
  return event.down && !counts(event);
}

bool KeyLatch::hold(const Event& event) {
  // Behind a press the toolkit hasn't been handed yet, everything waits, so
  // a window's input keeps its order (Shift after Tab, letters after Tab).
  bool wait = press_waiting(event.window) || (is_modifier(event) && any_waiting(event.window));
  if (!wait && event.character == 0)
    wait = event.down ? !due(event)
                      : unseen(event.window, event.key) || same_key_waiting(event) ||
                            modifier_waits(event);
  if (wait) {
    // A release behind the key's own held release (a letter tapped again
    // in the poll) changes nothing more.
    const auto last = std::find_if(held_.rbegin(), held_.rend(), [&](const Event& e) {
      return e.window == event.window && e.character == 0 && e.key == event.key;
    });
    if (event.character == 0 && !event.down && last != held_.rend() && !last->down) return true;
    held_.push_back(event);
    return true;
  }
  if (event.character == 0) unseen_.push_back({event.window, event.key});
  return false;
}

void KeyLatch::frame_seen(const void* window) {
  std::erase_if(unseen_, [&](const Key& k) { return k.window == window; });
}

std::vector<KeyLatch::Event> KeyLatch::take_due() {
  std::vector<Event> out;
  std::vector<const void*> stopped;  // windows whose next event still waits
  for (auto it = held_.begin(); it != held_.end();) {
    if (std::find(stopped.begin(), stopped.end(), it->window) != stopped.end() || !due(*it)) {
      stopped.push_back(it->window);
      ++it;
      continue;
    }
    if (it->character == 0) unseen_.push_back({it->window, it->key});
    out.push_back(*it);
    it = held_.erase(it);
  }
  return out;
}

void KeyLatch::forget(const void* window) {
  frame_seen(window);
  std::erase_if(held_, [&](const Event& e) { return e.window == window; });
}

void DoubleClicks::pressed(const void* window, int button, double seconds, float x, float y,
                           double max_seconds, float max_distance) {
  if (button < 0 || button >= kButtons) return;
  auto it = std::find_if(last_.begin(), last_.end(),
                         [&](const Press& p) { return p.window == window && p.button == button; });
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
