#define GL_GLEXT_PROTOTYPES 1
#include "ui/host/kept_frame.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::host {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

uint64_t key_of(const ImDrawVert* const v[3], ImTextureID texture, const PixelRect& scissor) {
  uint64_t h = mix(reinterpret_cast<uintptr_t>(texture), 0);
  h = mix(h, (uint64_t(uint32_t(scissor.x0)) << 32) | uint32_t(scissor.y0));
  h = mix(h, (uint64_t(uint32_t(scissor.x1)) << 32) | uint32_t(scissor.y1));
  for (int i = 0; i < 3; ++i) {
    uint64_t words[3] = {0, 0, 0};
    static_assert(sizeof(ImDrawVert) <= sizeof words);
    std::memcpy(words, v[i], sizeof(ImDrawVert));
    for (uint64_t w : words) h = mix(h, w);
  }
  return h;
}

}  // namespace

void PixelRect::add(const PixelRect& o) {
  if (o.empty()) return;
  if (empty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0);
  y0 = std::min(y0, o.y0);
  x1 = std::max(x1, o.x1);
  y1 = std::max(y1, o.y1);
}

PixelRect PixelRect::meet(const PixelRect& o) const {
  PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  return r.empty() ? PixelRect{} : r;
}

FrameTriangles read_triangles(ImDrawData& data) {
  FrameTriangles out;
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  // The renderer's own arithmetic, which only whole pixels repeat exactly.
  if (scale.x != 1 || scale.y != 1 || off.x != std::floor(off.x) || off.y != std::floor(off.y)) {
    out.readable = false;
    return out;
  }
  const int fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  out.lists.resize(static_cast<size_t>(std::max(data.CmdListsCount, 0)));
  for (int l = 0; l < data.CmdListsCount; ++l) {
    ImDrawList& list = *data.CmdLists[l];
    FrameTriangles::List& read = out.lists[static_cast<size_t>(l)];
    read.keys.reserve(static_cast<size_t>(list.IdxBuffer.Size / 3));
    read.bounds.reserve(static_cast<size_t>(list.IdxBuffer.Size / 3));
    for (ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        out.readable = false;
        continue;
      }
      const float cx0 = cmd.ClipRect.x - off.x, cy0 = cmd.ClipRect.y - off.y;
      const float cx1 = cmd.ClipRect.z - off.x, cy1 = cmd.ClipRect.w - off.y;
      if (cx1 <= cx0 || cy1 <= cy0) continue;  // the renderer skips it
      const int sx = static_cast<int>(cx0), sw = static_cast<int>(cx1 - cx0);
      const int sy = static_cast<int>(fb_height - cy1), sh = static_cast<int>(cy1 - cy0);
      const PixelRect scissor{sx, fb_height - sy - sh, sx + sw, fb_height - sy};
      cmd.ClipRect =
          ImVec4(scissor.x0 + off.x, scissor.y0 + off.y, scissor.x1 + off.x, scissor.y1 + off.y);
      if (scissor.empty()) continue;
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3] = {vtx + idx[i], vtx + idx[i + 1], vtx + idx[i + 2]};
        float lx = v[0]->pos.x, hx = lx, ly = v[0]->pos.y, hy = ly;
        for (int k = 1; k < 3; ++k) {
          lx = std::min(lx, v[k]->pos.x);
          hx = std::max(hx, v[k]->pos.x);
          ly = std::min(ly, v[k]->pos.y);
          hy = std::max(hy, v[k]->pos.y);
        }
        // A pixel more on each side than the corners reach.
        const PixelRect reach{static_cast<int>(std::floor(lx - off.x)) - 1,
                              static_cast<int>(std::floor(ly - off.y)) - 1,
                              static_cast<int>(std::ceil(hx - off.x)) + 1,
                              static_cast<int>(std::ceil(hy - off.y)) + 1};
        read.keys.push_back(key_of(v, cmd.GetTexID(), scissor));
        read.bounds.push_back(reach.meet(scissor));
      }
    }
  }
  return out;
}

PixelRect changed_pixels(const FrameTriangles& before, const FrameTriangles& now,
                         const PixelRect& whole) {
  if (!before.readable || !now.readable || before.lists.size() != now.lists.size()) return whole;
  PixelRect changed;
  for (size_t l = 0; l < now.lists.size(); ++l) {
    const auto& a = before.lists[l];
    const auto& b = now.lists[l];
    const size_t n = a.keys.size(), m = b.keys.size();
    size_t head = 0;
    while (head < n && head < m && a.keys[head] == b.keys[head]) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && a.keys[n - 1 - tail] == b.keys[m - 1 - tail])
      ++tail;
    for (size_t i = head; i < n - tail; ++i) changed.add(a.bounds[i]);
    for (size_t i = head; i < m - tail; ++i) changed.add(b.bounds[i]);
  }
  return changed.meet(whole);
}

void clip_commands(ImDrawData& data, const PixelRect& area) {
  const ImVec2 off = data.DisplayPos;
  const ImVec4 a(area.x0 + off.x, area.y0 + off.y, area.x1 + off.x, area.y1 + off.y);
  for (int l = 0; l < data.CmdListsCount; ++l)
    for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      ImVec4& c = cmd.ClipRect;
      c = ImVec4(std::max(c.x, a.x), std::max(c.y, a.y), std::min(c.z, a.z), std::min(c.w, a.w));
      if (c.z < c.x) c.z = c.x;
      if (c.w < c.y) c.w = c.y;
    }
}

KeptFrame::~KeptFrame() { drop(); }

void KeptFrame::drop() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteRenderbuffers(1, &colour_);
  framebuffer_ = colour_ = 0;
  width_ = height_ = 0;
  valid_ = false;
}

bool KeptFrame::make(int width, int height) {
  drop();
  if (width <= 0 || height <= 0) return false;
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // A window's buffer the picture can't be copied to (one with samples,
    // say) has its frames drawn straight into it from then on.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    copy_refused_ = glGetError() != GL_NO_ERROR;
    complete = !copy_refused_;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    drop();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void KeptFrame::draw(ImDrawData& data, int width, int height, bool everything) {
  FrameTriangles now = read_triangles(data);
  const PixelRect whole{0, 0, width, height};
  if (!copy_refused_ && (!valid_ || width != width_ || height != height_)) {
    valid_ = make(width, height);
    everything = true;
  }
  if (!valid_ || copy_refused_) {
    // No picture to keep: the whole frame straight into the window.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    return;
  }
  const PixelRect area = everything ? whole : changed_pixels(last_, now, whole);
  last_ = std::move(now);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (!area.empty()) {
    if (!(area == whole)) clip_commands(data, area);
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x0, height - area.y1, area.x1 - area.x0, area.y1 - area.y0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace ui::host
