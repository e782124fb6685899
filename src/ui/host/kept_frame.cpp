// Draws the changed rectangles of a frame into a picture that lasts from frame to frame, then puts
// it on the screen. The constructor settles which of two pictures show works with: the window's
// back buffer, copied out in parts, or a texture, blitted whole and swapped. Both ways paint
// through draw_rects, which draws into whatever framebuffer and viewport its caller has set. The
// stored size and back_known_ tell whether old pixels can be built on; when they can't, the
// caller's rectangles are widened to the whole window.
#define GL_GLEXT_PROTOTYPES 1
#include "ui/host/kept_frame.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>

#include "ui/host/x11.hpp"

namespace ui::host {

KeptFrame::KeptFrame(GLFWwindow* window)
    : window_(window), copies_back_(x11::can_copy_back_buffer(window)) {}

KeptFrame::~KeptFrame() { release(); }

// Only the size is recorded, not a texture: ensure still builds one at the next show, and the back
// buffer path draws that frame whole because back_known_ is false.
void KeptFrame::show_first(ImDrawData& data, int width, int height) {
  draw_to_window(data, width, height);
  glfwSwapBuffers(window_);
  width_ = width;
  height_ = height;
  back_known_ = false;  // a swap leaves the back buffer undefined
}

void KeptFrame::draw_to_window(ImDrawData& data, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

// Zeroing the names lets a second call delete nothing.
void KeptFrame::release() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  framebuffer_ = texture_ = 0;
  width_ = height_ = 0;
}

bool KeptFrame::ensure(int width, int height, bool& fresh) {
  fresh = false;
  // One incomplete framebuffer settles it for good: from then on show draws whole frames straight
  // to the window.
  if (failed_) return false;
  // The framebuffer is tested too, since show_first stores a matching size without making one.
  if (framebuffer_ && width == width_ && height == height_) return true;
  release();
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    release();
    failed_ = true;
    return false;
  }
  width_ = width;
  height_ = height;
  // The new texture's contents are undefined, so the caller must draw all of it.
  fresh = true;
  return true;
}

// Cuts the clips inside `data` itself and puts them back at the end, so the caller gets its draw
// data unchanged.
void KeptFrame::draw_rects(ImDrawData& data, const std::vector<PixelRect>& rects, int height) {
  glClearColor(0, 0, 0, 1);
  // Each rectangle is drawn with every command's clip cut down to it.
  std::vector<ImVec4> clips;
  for (int l = 0; l < data.CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) clips.push_back(cmd.ClipRect);
  const float sx = data.FramebufferScale.x > 0 ? data.FramebufferScale.x : 1;
  const float sy = data.FramebufferScale.y > 0 ? data.FramebufferScale.y : 1;
  for (const PixelRect& r : rects) {
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom: with height 600, a rectangle from y0 100 to y1 150 starts at
    // row 450 and is 50 high.
    glScissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    // The clear keeps to the scissor. Without it, translucent parts would blend over the last
    // frame's pixels and grow denser.
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Clips are in the toolkit's units, not pixels: at scale 2 and display position 0, pixel 100
    // becomes 50.
    const ImVec4 cut(data.DisplayPos.x + float(r.x0) / sx, data.DisplayPos.y + float(r.y0) / sy,
                     data.DisplayPos.x + float(r.x1) / sx, data.DisplayPos.y + float(r.y1) / sy);
    size_t i = 0;
    for (int l = 0; l < data.CmdListsCount; ++l)
      for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
        // Cut from the saved clip, not the last result: after a rectangle at x 0 to 50, one at 100
        // to 150 would otherwise have nothing left.
        const ImVec4& c = clips[i++];
        cmd.ClipRect = ImVec4(std::max(c.x, cut.x), std::max(c.y, cut.y), std::min(c.z, cut.z),
                              std::min(c.w, cut.w));
      }
    ImGui_ImplOpenGL3_RenderDrawData(&data);
  }
  size_t i = 0;
  for (int l = 0; l < data.CmdListsCount; ++l)
    for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) cmd.ClipRect = clips[i++];
}

bool KeptFrame::show_in_back_buffer(ImDrawData& data, std::vector<PixelRect> rects, int width,
                                    int height, bool exposed) {
  // The GL learns the window's new size at a swap: until one, its back buffer
  // and the copies out of it keep the old size.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    show_first(data, width, height);
    return true;
  }
  const PixelRect whole{0, 0, width, height};
  if (!back_known_) {
    rects = {whole};
    exposed = true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  draw_rects(data, rects, height);
  // Comes after the drawing on purpose: an uncovered window needs all its pixels copied, but only
  // the changed ones redrawn.
  if (exposed) rects = {whole};
  // A frame that changed nothing still reaches the screen, as one pixel:
  // what watches the window for its frames (the window tests) sees each.
  if (rects.empty()) rects = {PixelRect{0, 0, 1, 1}};
  std::vector<x11::Area> areas;
  for (const PixelRect& r : rects)
    areas.push_back(x11::Area{r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0});
  back_known_ = true;
  // A size the window took since the last swap: the whole back buffer,
  // which holds the whole picture, is shown by one.
  if (!x11::copy_back_buffer(window_, areas)) {
    glfwSwapBuffers(window_);
    back_known_ = false;
  }
  return true;
}

bool KeptFrame::show(ImDrawData& data, std::vector<PixelRect> rects, int width, int height,
                     bool exposed) {
  // Nothing was drawn, so these changes are missing from the picture; false makes the next frame a
  // whole one.
  if (width <= 0 || height <= 0) return false;  // minimised: nothing to draw in
  if (copies_back_) return show_in_back_buffer(data, std::move(rects), width, height, exposed);
  bool fresh = false;
  if (!ensure(width, height, fresh)) {
    draw_to_window(data, width, height);
    glfwSwapBuffers(window_);
    return false;
  }
  if (fresh) rects = {PixelRect{0, 0, width, height}};
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  draw_rects(data, rects, height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Copies everything, even for a small change, since the swap leaves the back buffer undefined.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glfwSwapBuffers(window_);
  return true;
}

}  // namespace ui::host
