/*
 * Hashes the triangles that reach each tile of the framebuffer and reports the tiles whose hash
 * differs from the previous call's, joined into rectangles. The helpers fold vertices, texture and
 * clip rectangle into one number per triangle, and compare folds that into every tile the triangle
 * may touch. The hashes stay in the object as the baseline for the next call, so compare has to
 * see the drawn frames in order, once each.
 */
#include "ui/host/damage.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::host {

namespace {

// The result depends on the order of the calls, so two overlapping triangles that swap places
// change the hash, as they may change the blended pixel.
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// The upper 32 bits stay zero, which lets callers pack a second float above the first.
uint64_t bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

uint64_t vertex_hash(const ImDrawVert& v) {
  uint64_t h = bits(v.pos.x) | (bits(v.pos.y) << 32);
  h = mix(h, bits(v.uv.x) | (bits(v.uv.y) << 32));
  return mix(h, v.col);
}

// Most rectangles a frame is redrawn in before one around them all is cheaper.
constexpr size_t kMostRects = 8;

}  // namespace

std::vector<PixelRect> FrameDamage::compare(const ImDrawData& data, bool everything) {
  const float sx = data.FramebufferScale.x, sy = data.FramebufferScale.y;
  const int width = static_cast<int>(data.DisplaySize.x * sx);
  const int height = static_cast<int>(data.DisplaySize.y * sy);
  // Returns before any member changes, so the next frame with a size is still compared with the
  // last one that had one.
  if (width <= 0 || height <= 0) return {};
  const bool resized = width != width_ || height != height_;
  if (resized) {
    width_ = width;
    height_ = height;
    // Rounded up, so a partial tile at the edge counts: a height of 900 gives 931 / 32 = 29 rows,
    // the last only 4 pixels high.
    columns_ = (width + kTile - 1) / kTile;
    rows_ = (height + kTile - 1) / kTile;
  }
  std::vector<uint64_t> tiles(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 0);
  bool followed = true;
  for (int l = 0; l < data.CmdListsCount && followed; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        followed = false;
        break;
      }
      const float cx0 = std::max(0.0f, (cmd.ClipRect.x - data.DisplayPos.x) * sx);
      const float cy0 = std::max(0.0f, (cmd.ClipRect.y - data.DisplayPos.y) * sy);
      const float cx1 = std::min(float(width), (cmd.ClipRect.z - data.DisplayPos.x) * sx);
      const float cy1 = std::min(float(height), (cmd.ClipRect.w - data.DisplayPos.y) * sy);
      if (cx1 <= cx0 || cy1 <= cy0) continue;  // the renderer skips it too
      // The texture counts by its id alone; new pixels under the same id show up only through
      // `everything`.
      uint64_t base =
          mix(reinterpret_cast<uintptr_t>(cmd.TextureId), bits(cx0) | (bits(cy0) << 32));
      base = mix(base, bits(cx1) | (bits(cy1) << 32));
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert& a = vtx[idx[i]];
        const ImDrawVert& b = vtx[idx[i + 1]];
        const ImDrawVert& c = vtx[idx[i + 2]];
        // The bounding box stands in for the triangle's shape, so a long diagonal one also marks
        // tiles it never covers: more is redrawn, never less.
        float x0 = (std::min({a.pos.x, b.pos.x, c.pos.x}) - data.DisplayPos.x) * sx;
        float y0 = (std::min({a.pos.y, b.pos.y, c.pos.y}) - data.DisplayPos.y) * sy;
        float x1 = (std::max({a.pos.x, b.pos.x, c.pos.x}) - data.DisplayPos.x) * sx;
        float y1 = (std::max({a.pos.y, b.pos.y, c.pos.y}) - data.DisplayPos.y) * sy;
        x0 = std::max(x0, cx0);
        y0 = std::max(y0, cy0);
        x1 = std::min(x1, cx1);
        y1 = std::min(y1, cy1);
        if (x1 <= x0 || y1 <= y0) continue;
        const uint64_t h = mix(mix(mix(base, vertex_hash(a)), vertex_hash(b)), vertex_hash(c));
        // A pixel at the edge of a tile may be touched by a triangle that
        // ends there: the tiles reach one pixel further each way.
        const int tx0 = std::max(0, static_cast<int>(std::floor(x0 - 1)) / kTile);
        // With y from 64 to 96, 63 / 32 = 1 and 97 / 32 = 3, so rows 1 to 3 take the hash, not row
        // 2 alone.
        const int ty0 = std::max(0, static_cast<int>(std::floor(y0 - 1)) / kTile);
        const int tx1 = std::min(columns_ - 1, static_cast<int>(std::ceil(x1 + 1)) / kTile);
        const int ty1 = std::min(rows_ - 1, static_cast<int>(std::ceil(y1 + 1)) / kTile);
        for (int ty = ty0; ty <= ty1; ++ty)
          for (int tx = tx0; tx <= tx1; ++tx) {
            uint64_t& t = tiles[static_cast<size_t>(ty) * static_cast<size_t>(columns_) +
                                static_cast<size_t>(tx)];
            t = mix(t, h);
          }
      }
    }
  }
  // The size test catches the frame after one that wasn't followed, whose hashes were cleared.
  const bool whole = everything || resized || !followed || tiles_.size() != tiles.size();
  std::swap(tiles_, tiles);  // tiles_: this frame's; tiles: the last one's
  // A frame that can't be followed is drawn whole, and so is the next one.
  if (!followed) tiles_.clear();
  if (whole) return {PixelRect{0, 0, width, height}};
  auto changed = [&](int tx, int ty) {
    const size_t i =
        static_cast<size_t>(ty) * static_cast<size_t>(columns_) + static_cast<size_t>(tx);
    return tiles_[i] != tiles[i];
  };

  // Runs of changed tiles along each row, joined with the run above when
  // they span the same columns.
  std::vector<PixelRect> rects;
  // Indices rather than pointers, because push_back may move the rectangles.
  std::vector<size_t> open;  // rects that ended on the row above
  for (int ty = 0; ty < rows_; ++ty) {
    std::vector<size_t> now;
    for (int tx = 0; tx < columns_;) {
      if (!changed(tx, ty)) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < columns_ && changed(end, ty)) ++end;
      const PixelRect run{tx * kTile, ty * kTile, std::min(width, end * kTile),
                          std::min(height, (ty + 1) * kTile)};
      // Only an exact match of both sides joins: columns 2 to 4 changed in rows 3 and 4 give one
      // rectangle, x 64 to 160 and y 96 to 160.
      auto above = std::find_if(open.begin(), open.end(), [&](size_t r) {
        return rects[r].x0 == run.x0 && rects[r].x1 == run.x1;
      });
      if (above != open.end()) {
        rects[*above].y1 = run.y1;
        now.push_back(*above);
      } else {
        rects.push_back(run);
        now.push_back(rects.size() - 1);
      }
      tx = end;
    }
    // A rectangle not extended on this row drops out here, so a later run can't join it across a
    // gap.
    open = std::move(now);
  }
  // No changes also leave here, with an empty list, so front() below has an element.
  if (rects.size() <= kMostRects) return rects;
  PixelRect all = rects.front();
  for (const PixelRect& r : rects) {
    all.x0 = std::min(all.x0, r.x0);
    all.y0 = std::min(all.y0, r.y0);
    all.x1 = std::max(all.x1, r.x1);
    all.y1 = std::max(all.y1, r.y1);
  }
  return {all};
}

}  // namespace ui::host
