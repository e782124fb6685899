#include "ui/host/key_latch.hpp"

#include <algorithm>

namespace ui::host {

bool KeyLatch::unseen(const void* window, int key) const {
  return std::any_of(unseen_.begin(), unseen_.end(),
                     [&](const Key& k) { return k.window == window && k.key == key; });
}

void KeyLatch::pressed(const void* window, int key) {
  if (!unseen(window, key)) unseen_.push_back({window, key});
}

bool KeyLatch::hold_release(const Release& release) {
  // A key already held stays behind its first release: a second tap in the
  // same poll is one press to the toolkit either way.
  const bool waiting = std::any_of(held_.begin(), held_.end(), [&](const Release& r) {
    return r.window == release.window && r.key == release.key;
  });
  if (!waiting && !unseen(release.window, release.key)) return false;
  if (!waiting) held_.push_back(release);
  return true;
}

void KeyLatch::frame_seen(const void* window) {
  std::erase_if(unseen_, [&](const Key& k) { return k.window == window; });
}

std::vector<KeyLatch::Release> KeyLatch::take_due() {
  std::vector<Release> due;
  std::erase_if(held_, [&](const Release& r) {
    if (unseen(r.window, r.key)) return false;
    due.push_back(r);
    return true;
  });
  return due;
}

void KeyLatch::forget(const void* window) {
  frame_seen(window);
  std::erase_if(held_, [&](const Release& r) { return r.window == window; });
}

}  // namespace ui::host
