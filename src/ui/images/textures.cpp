#include "ui/images/textures.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "model/digest.hpp"
#include "util/thread.hpp"

namespace ui::images {

std::string texture_key(std::string_view picture_key) {
  std::string key = "bytes://img/";
  model::to_hex(key, model::sha256(picture_key));
  return key;
}

TextureCache::TextureCache(std::unique_ptr<TextureMaker> maker, engine::Repaint repaint,
                           TextureOptions options)
    : maker_(std::move(maker)), options_(options) {
  options_.limits.max_texture_side = maker_->max_side();
  auto [job_tx, job_rx] = util::make_channel<Job>();
  auto [done_tx, done_rx] = util::make_channel<Done>();
  for (int i = 0; i < std::max(1, options_.decoders); ++i) {
    (void)util::spawn_named(
        "img-decode-" + std::to_string(i),
        [jobs = job_rx, done = done_tx, repaint, limits = options_.limits]() mutable {
          while (auto job = jobs.recv()) {
            util::Result<Rgba> picture = util::Error("The picture can't be decoded");
            try {
              picture = decode_picture(*job->bytes, limits);
            } catch (const std::exception&) {
              // An allocation that failed: shown as a picture without bytes.
            }
            done.send({std::move(job->key), std::move(picture)});
            if (repaint) repaint();
          }
        });
  }
  jobs_ = std::move(job_tx);
  done_ = std::move(done_rx);
}

TextureCache::~TextureCache() {
  for (auto& [key, e] : entries_)
    if (e.texture.kind == Texture::Kind::Ready) maker_->free(e.texture.id);
}

size_t TextureCache::texture_count() const {
  return std::count_if(entries_.begin(), entries_.end(), [](const auto& kv) {
    return kv.second.texture.kind == Texture::Kind::Ready;
  });
}

Texture TextureCache::lookup(std::string_view picture_key, const PictureBytes& bytes) {
  std::string key = texture_key(picture_key);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (!bytes) return {Texture::Kind::Broken};
    it = entries_.emplace(key, Entry{}).first;
    jobs_.send({std::move(key), bytes});
  }
  it->second.drawn = frame_;
  return it->second.texture;
}

void TextureCache::end_frame() {
  for (auto d = done_.try_recv(); d.has_value(); d = done_.try_recv()) {
    auto& [key, picture] = *d.value;
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.texture.kind != Texture::Kind::Decoding) continue;
    Entry& e = it->second;
    if (!picture) {
      e.texture.kind = Texture::Kind::Broken;
      continue;
    }
    e.texture = {Texture::Kind::Ready, maker_->make(*picture), picture->width, picture->height};
    e.bytes = picture->pixels.size();
    resident_ += e.bytes;
  }
  if (resident_ > options_.budget_bytes) {
    // Least recently drawn first; what this frame drew stays.
    std::vector<std::pair<uint64_t, std::string>> order;
    for (const auto& [key, e] : entries_)
      if (e.texture.kind == Texture::Kind::Ready && e.drawn < frame_)
        order.emplace_back(e.drawn, key);
    std::sort(order.begin(), order.end());
    for (const auto& [drawn, key] : order) {
      if (resident_ <= options_.budget_bytes) break;
      auto it = entries_.find(key);
      maker_->free(it->second.texture.id);
      resident_ -= it->second.bytes;
      entries_.erase(it);
    }
  }
  ++frame_;
}

}  // namespace ui::images
