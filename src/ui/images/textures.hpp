// Decoded pictures as textures, for the views that draw them.
//
// A view asks with a picture key and the picture's Ready bytes; the first
// ask sends the bytes to a decoding thread, later frames find the texture.
// Textures are made on the interface thread (GL has one context there) from
// the RGBA the decoders hand back, and are keyed by "bytes://img/" and the
// hex SHA-256 of the picture key, so one picture in two messages is decoded
// once. They are kept under a memory budget: past it, the least recently
// drawn go first, and are decoded again from the shared bytes when next
// drawn. A picture that can't be decoded, or whose header declares too many
// pixels, is Broken: the view shows its placeholder for a picture without
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/engine.hpp"
#include "ui/images/decode.hpp"
#include "ui/images/loader.hpp"
#include "util/channel.hpp"

namespace ui::images {

// Where textures are made and freed: GL in the window, a fake in tests.
class TextureMaker {
 public:
  virtual ~TextureMaker() = default;
  virtual uint64_t make(const Rgba& picture) = 0;
  virtual void free(uint64_t texture) = 0;
  // The longest side a texture may have; larger pictures are scaled down.
  virtual int max_side() = 0;
};

// Textures through the current GL context.
std::unique_ptr<TextureMaker> gl_texture_maker();

struct Texture {
  enum class Kind { Decoding, Ready, Broken };
  Kind kind = Kind::Decoding;
  uint64_t id = 0;  // the GL texture name when Ready
  int width = 0, height = 0;
};

// "bytes://img/" and the hex SHA-256 of the picture key.
std::string texture_key(std::string_view picture_key);

struct TextureOptions {
  size_t budget_bytes = 256u << 20;  // decoded RGBA kept at once
  int decoders = 2;
  DecodeLimits limits;  // max_texture_side comes from the maker
};

class TextureCache {
 public:
  TextureCache(std::unique_ptr<TextureMaker> maker, engine::Repaint repaint,
               TextureOptions options = {});
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture of a Ready picture, marked as drawn this frame.
  Texture lookup(std::string_view picture_key, const PictureBytes& bytes);
  // Once per frame, after drawing: makes the textures of finished decodes
  // and frees the least recently drawn ones past the budget.
  void end_frame();

  size_t resident_bytes() const { return resident_; }
  size_t texture_count() const;

 private:
  struct Entry {
    Texture texture;
    size_t bytes = 0;
    uint64_t drawn = 0;  // the frame it was last drawn in
  };
  struct Job {
    std::string key;
    PictureBytes bytes;
  };
  using Done = std::pair<std::string, util::Result<Rgba>>;

  std::unique_ptr<TextureMaker> maker_;
  TextureOptions options_;
  util::Sender<Job> jobs_;
  util::Receiver<Done> done_;
  std::unordered_map<std::string, Entry> entries_;
  size_t resident_ = 0;
  uint64_t frame_ = 1;
};

}  // namespace ui::images
