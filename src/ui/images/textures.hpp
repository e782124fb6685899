// Decoded pictures as textures, for the views that draw them.
//
// A view asks with a picture key and the picture's Ready bytes; the first
// ask sends the bytes to a decoding thread, later frames find the texture.
// Textures are made on the interface thread (GL has one context there) from
// the RGBA the decoders hand back, and are keyed by "bytes://img/" and the
// hex SHA-256 of the picture key, so one picture in two messages is decoded
// once. They are kept under a memory budget: past it, the least recently
// drawn go first, and are decoded again from the shared bytes when next
// drawn. A picture that can't be decoded, whose header declares too many
// pixels, or that is larger than the whole budget, is Broken: the view shows
// its placeholder for a picture without bytes.
//
// A message of many pictures near the decode limit must not take the window
// past its budget, so what is in flight is bounded too. A decoder waits, before
// it starts, until the pixels it will make fit an allowance of bytes that
// covers decodes under way and decoded pictures not yet made into textures. A
// texture is made only when it fits the budget, after evicting what wasn't
// drawn this frame; one that doesn't fit keeps its place in the allowance while
// it is still drawn, and is dropped, to be decoded again when next drawn, once
// it isn't.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
  // The same, named for GL debuggers where the context takes labels.
  virtual uint64_t make_named(const Rgba& picture, std::string_view name) {
    (void)name;
    return make(picture);
  }
  virtual void free(uint64_t texture) = 0;
  // The longest side a texture may have; larger pictures are scaled down.
  virtual int max_side() = 0;
};

// Textures through the current GL context.
std::unique_ptr<TextureMaker> gl_texture_maker();
// How many GL textures were made or freed so far: a frame after a change
// can't take the last frame's pixels for a texture's (its name may be
// reused for another picture).
uint64_t gl_texture_changes();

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
  // Decoded RGBA in flight: one picture at the default decode limit. A
  // larger picture is still decoded, alone.
  size_t in_flight_bytes = static_cast<size_t>(DecodeLimits{}.max_pixels) * 4;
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
  // that fit the budget, freeing the least recently drawn ones to make room.
  void end_frame();

  size_t resident_bytes() const { return resident_; }
  size_t texture_count() const;
  // Decoded RGBA that isn't a texture yet, with the decodes under way.
  size_t in_flight_bytes() const;

  class Allowance;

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
  // Bytes of the allowance, given back when the decoded picture holding them
  // goes.
  struct Held {
    std::shared_ptr<Allowance> from;
    size_t bytes = 0;
    Held() = default;
    Held(std::shared_ptr<Allowance> a, size_t n) : from(std::move(a)), bytes(n) {}
    Held(Held&& o) noexcept : from(std::move(o.from)), bytes(o.bytes) {}
    Held& operator=(Held&& o) noexcept;
    ~Held();
    void shrink_to(size_t n);
  };
  struct Done {
    std::string key;
    util::Result<Rgba> picture;
    Held held;
  };

  // Frees the least recently drawn textures not drawn this frame until
  // `bytes` more fit the budget; frees nothing and answers false when even
  // all of them wouldn't make room.
  bool make_room(size_t bytes);

  std::unique_ptr<TextureMaker> maker_;
  TextureOptions options_;
  std::shared_ptr<Allowance> allowance_;
  util::Sender<Job> jobs_;
  util::Receiver<Done> done_;
  std::deque<Done> waiting_;  // decoded, for want of room in the budget
  std::unordered_map<std::string, Entry> entries_;
  size_t resident_ = 0;
  uint64_t frame_ = 1;
};

}  // namespace ui::images
