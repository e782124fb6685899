#include <GL/gl.h>

#include "ui/images/textures.hpp"

namespace ui::images {

namespace {

class GlTextureMaker : public TextureMaker {
 public:
  uint64_t make(const Rgba& picture) override {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.pixels.data());
    return id;
  }
  void free(uint64_t texture) override {
    const GLuint id = static_cast<GLuint>(texture);
    glDeleteTextures(1, &id);
  }
  int max_side() override {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // Before a context exists the answer is 0; 4096 is what every GL 3 has.
    return side > 0 ? side : 4096;
  }
};

}  // namespace

std::unique_ptr<TextureMaker> gl_texture_maker() { return std::make_unique<GlTextureMaker>(); }

}  // namespace ui::images
