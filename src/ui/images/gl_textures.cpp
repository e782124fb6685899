// Uploads decoded pictures as OpenGL textures, names them for debugging tools where the context
// can, and counts each creation and deletion. The texture's GL id travels as the uint64_t handle
// that free later takes back. All of it needs the GL context current on the calling thread, and
// the counter is a plain integer for that reason.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <optional>
#include <string_view>

#include "ui/images/textures.hpp"

namespace ui::images {

namespace {

uint64_t g_changes = 0;  // the GL thread's only

// Labels came with GL 4.3 and KHR_debug; an older context has neither.
bool takes_labels() {
  // A context too old to know these queries leaves the zeros in place, so it falls through to the
  // extension list.
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major > 4 || (major == 4 && minor >= 3)) return true;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (name && std::string_view(name) == "GL_KHR_debug") return true;
  }
  return false;
}

class GlTextureMaker : public TextureMaker {
 public:
  uint64_t make(const Rgba& picture) override {
    GLuint id = 0;
    ++g_changes;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed without gaps. Under an alignment of 8 left by other code, a 3-pixel row of
    // 12 bytes would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.pixels.data());
    return id;
  }
  uint64_t make_named(const Rgba& picture, std::string_view name) override {
    const uint64_t id = make(picture);
    // Asked at the first named texture, when a context must exist, and remembered because the
    // extension scan is long.
    if (!labels_) labels_ = takes_labels();
    // The length is passed along because a string_view need not end in a zero byte.
    if (*labels_ && !name.empty())
      glObjectLabel(GL_TEXTURE, static_cast<GLuint>(id), static_cast<GLsizei>(name.size()),
                    name.data());
    return id;
  }
  void free(uint64_t texture) override {
    const GLuint id = static_cast<GLuint>(texture);
    ++g_changes;
    glDeleteTextures(1, &id);
  }
  int max_side() override {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // Before a context exists the answer is 0; 4096 is what every GL 3 has.
    return side > 0 ? side : 4096;
  }

 private:
  std::optional<bool> labels_;
};

}  // namespace

std::unique_ptr<TextureMaker> gl_texture_maker() { return std::make_unique<GlTextureMaker>(); }

uint64_t gl_texture_changes() { return g_changes; }

}  // namespace ui::images
