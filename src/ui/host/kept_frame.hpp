// The window's picture kept between frames, so a frame redraws only what
// changed (FrameDamage). Where the window can copy part of its back buffer
// to the screen, the back buffer itself is the picture: it is never swapped,
// so it keeps what was drawn, and only the changed rectangles are drawn and
// copied out. Elsewhere the picture is a texture of its own, copied whole to
// the window before each swap, whatever the window's buffers hold after one.
#pragma once

#include <vector>

#include "ui/host/damage.hpp"

struct GLFWwindow;
struct ImDrawData;

namespace ui::host {

class KeptFrame {
 public:
  // `window`'s context must be current, here and in every call.
  explicit KeptFrame(GLFWwindow* window);
  KeptFrame(const KeptFrame&) = delete;
  KeptFrame& operator=(const KeptFrame&) = delete;
  // Deletes its GL objects.
  ~KeptFrame();

  // The first frame, whole, straight to the window and swapped: nothing
  // kept is made for it, so it isn't held back.
  void show_first(ImDrawData& data, int width, int height);
  // Draws `data` in `rects` of the picture (all of it when the picture is
  // new, its size changed or it can't be trusted) and shows the frame: in
  // the back buffer the rectangles drawn, or all of it when `exposed` (the
  // window was uncovered); a texture is always copied whole and swapped.
  // False when the next frame must be drawn whole (no picture is kept).
  bool show(ImDrawData& data, std::vector<PixelRect> rects, int width, int height, bool exposed);
  // Whether the back buffer is the picture.
  bool in_back_buffer() const { return copies_back_; }

 private:
  static void draw_to_window(ImDrawData& data, int width, int height);
  static void draw_rects(ImDrawData& data, const std::vector<PixelRect>& rects, int height);
  bool show_in_back_buffer(ImDrawData& data, std::vector<PixelRect> rects, int width, int height,
                           bool exposed);
  bool ensure(int width, int height, bool& fresh);
  void release();
  GLFWwindow* window_;
  bool copies_back_ = false;
  bool back_known_ = false;  // the back buffer holds the last frame shown
  unsigned framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  bool failed_ = false;
};

}  // namespace ui::host
