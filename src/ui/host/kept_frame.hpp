// The main window's frames are drawn into a picture kept between frames, and
// only the pixels whose triangles changed since the last frame are shaded
// again before the picture is copied to the window. An idle window that a
// sync's status line or busy mark redraws shades a few thousand pixels, not
// all of them: under a software renderer a whole frame cost some 50 ms of
// CPU over its threads.
#pragma once

#include <cstdint>
#include <vector>

struct ImDrawData;

namespace ui::host {

// Whole pixels, top-down: [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  void add(const PixelRect& o);
  PixelRect meet(const PixelRect& o) const;
  bool operator==(const PixelRect&) const = default;
};

// A frame's triangles as the comparison reads them: for each draw list, in
// drawing order, a key of each triangle (its vertices, texture and scissor)
// and the pixels it may touch.
struct FrameTriangles {
  struct List {
    std::vector<uint64_t> keys;
    std::vector<PixelRect> bounds;
  };
  std::vector<List> lists;
  bool readable = true;  // false: a command draws by a callback, or pixels aren't whole
};

// Sets each command's clip rectangle to the whole pixels the renderer's
// scissor takes from it (so a narrower one later cuts exactly), then reads
// the triangles.
FrameTriangles read_triangles(ImDrawData& data);

// The pixels two frames may draw differently: where the triangles differ,
// between the runs each draw list begins and ends with alike. The whole
// frame when the lists don't pair up or a frame can't be read.
PixelRect changed_pixels(const FrameTriangles& before, const FrameTriangles& now,
                         const PixelRect& whole);

// Narrows every command's clip rectangle to `area`.
void clip_commands(ImDrawData& data, const PixelRect& area);

class KeptFrame {
 public:
  KeptFrame() = default;
  ~KeptFrame();
  KeptFrame(const KeptFrame&) = delete;
  KeptFrame& operator=(const KeptFrame&) = delete;

  // Draws `data` into the kept picture, all of it when `everything` (new
  // fonts or pictures: a texture may hold other pixels under the same
  // name), else only what changed, then copies the picture to the bound
  // window's back buffer.
  void draw(ImDrawData& data, int width, int height, bool everything);

 private:
  bool make(int width, int height);
  void drop();

  unsigned framebuffer_ = 0, colour_ = 0;
  int width_ = 0, height_ = 0;
  FrameTriangles last_;
  bool valid_ = false;
  bool copy_refused_ = false;
};

}  // namespace ui::host
