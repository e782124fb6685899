// The window's picture kept between frames in a texture of its own, so a
// frame can redraw only what changed (FrameDamage) and copy the whole
// picture to the window, whatever the window's own buffers hold after a
// swap.
#pragma once

#include <vector>

#include "ui/host/damage.hpp"

struct ImDrawData;

namespace ui::host {

class KeptFrame {
 public:
  KeptFrame() = default;
  KeptFrame(const KeptFrame&) = delete;
  KeptFrame& operator=(const KeptFrame&) = delete;
  // Deletes its GL objects: the window's context must be current.
  ~KeptFrame();

  // Draws `data` in `rects` of the kept picture (all of it when the picture
  // is new or its size changed), then copies the picture to the window's
  // framebuffer. Where the GL has no room for a picture of its own, draws
  // the whole frame to the window. False when the next frame must be drawn
  // whole (the picture couldn't be kept).
  bool draw(ImDrawData& data, std::vector<PixelRect> rects, int width, int height);
  // The whole frame straight to the window's framebuffer.
  static void draw_to_window(ImDrawData& data, int width, int height);

 private:
  bool ensure(int width, int height, bool& fresh);
  void release();
  unsigned framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  bool failed_ = false;
};

}  // namespace ui::host
