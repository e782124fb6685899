// Which parts of the window a frame draws differently from the frame
// before: a frame that changes the status line alone then redraws the
// status line, not the whole window (software GL spends a core's tenth of
// a second on a whole 1440 x 900 frame).
#pragma once

#include <cstdint>
#include <vector>

struct ImDrawData;

namespace ui::host {

// A rectangle in framebuffer pixels, top left origin, [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

class FrameDamage {
 public:
  static constexpr int kTile = 32;

  // The rectangles where `data` may draw other pixels than the last frame
  // compared did; the whole framebuffer when `everything` (a texture's
  // pixels changed), on the first frame, after a resize and for draw data
  // this can't follow (draw callbacks). Empty when nothing changed. Each
  // pixel's colour follows from the ordered triangles over it with their
  // textures and clip rectangles, so a tile whose triangles are the same
  // shows the same.
  std::vector<PixelRect> compare(const ImDrawData& data, bool everything);

 private:
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  std::vector<uint64_t> tiles_;
};

}  // namespace ui::host
