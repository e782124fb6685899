#include "ui/images/textures.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "model/digest.hpp"
#include "util/thread.hpp"

namespace ui::images {

std::string texture_key(std::string_view picture_key) {
  std::string key = "bytes://img/";
  model::to_hex(key, model::sha256(picture_key));
  return key;
}

// The bytes the decoders may have in flight. Decoders wait in take(); the
// interface thread only gives back, so it never waits here.
class TextureCache::Allowance {
 public:
  explicit Allowance(size_t capacity) : capacity_(capacity) {}

  // Waits until `bytes` more fit, or until nothing is held: a picture larger
  // than the whole allowance is still decoded, alone. False once closed.
  bool take(size_t bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || held_ == 0 || held_ + bytes <= capacity_; });
    if (closed_) return false;
    held_ += bytes;
    return true;
  }
  void give_back(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
    }
    room_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
  }
  size_t held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  const size_t capacity_;
  size_t held_ = 0;
  bool closed_ = false;
};

TextureCache::Held& TextureCache::Held::operator=(Held&& o) noexcept {
  if (this != &o) {
    if (from) from->give_back(bytes);
    from = std::move(o.from);
    bytes = o.bytes;
  }
  return *this;
}

TextureCache::Held::~Held() {
  if (from) from->give_back(bytes);
}

void TextureCache::Held::shrink_to(size_t n) {
  if (!from || n >= bytes) return;
  from->give_back(bytes - n);
  bytes = n;
}

TextureCache::TextureCache(std::unique_ptr<TextureMaker> maker, engine::Repaint repaint,
                           TextureOptions options)
    : maker_(std::move(maker)),
      options_(options),
      allowance_(std::make_shared<Allowance>(options.in_flight_bytes)) {
  options_.limits.max_texture_side = maker_->max_side();
  auto [job_tx, job_rx] = util::make_channel<Job>();
  auto [done_tx, done_rx] = util::make_channel<Done>();
  for (int i = 0; i < std::max(1, options_.decoders); ++i) {
    (void)util::spawn_named(
        "img-decode-" + std::to_string(i),
        [jobs = job_rx, done = done_tx, repaint, allowance = allowance_,
         limits = options_.limits]() mutable {
          while (auto job = jobs.recv()) {
            util::Result<Rgba> picture = util::Error("The picture can't be decoded");
            Held held;
            try {
              const size_t need = decoded_bytes(*job->bytes, limits);
              if (!allowance->take(need)) continue;  // the cache is gone
              held = Held(allowance, need);
              picture = decode_picture(*job->bytes, limits);
              // Scaled down, or refused after all.
              held.shrink_to(picture ? picture->pixels.size() : 0);
            } catch (const std::exception&) {
              // An allocation that failed: shown as a picture without bytes.
            }
            done.send({std::move(job->key), std::move(picture), std::move(held)});
            if (repaint) repaint();
          }
        });
  }
  jobs_ = std::move(job_tx);
  done_ = std::move(done_rx);
}

TextureCache::~TextureCache() {
  allowance_->close();
  for (auto& [key, e] : entries_)
    if (e.texture.kind == Texture::Kind::Ready) maker_->free(e.texture.id);
}

size_t TextureCache::texture_count() const {
  return std::count_if(entries_.begin(), entries_.end(), [](const auto& kv) {
    return kv.second.texture.kind == Texture::Kind::Ready;
  });
}

size_t TextureCache::in_flight_bytes() const { return allowance_->held(); }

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

bool TextureCache::make_room(size_t bytes) {
  if (resident_ + bytes <= options_.budget_bytes) return true;
  // Least recently drawn first; what this frame drew stays.
  std::vector<std::pair<uint64_t, std::string>> order;
  size_t freeable = 0;
  for (const auto& [key, e] : entries_)
    if (e.texture.kind == Texture::Kind::Ready && e.drawn < frame_) {
      order.emplace_back(e.drawn, key);
      freeable += e.bytes;
    }
  if (resident_ - freeable + bytes > options_.budget_bytes) return false;
  std::sort(order.begin(), order.end());
  for (const auto& [drawn, key] : order) {
    if (resident_ + bytes <= options_.budget_bytes) break;
    auto it = entries_.find(key);
    maker_->free(it->second.texture.id);
    resident_ -= it->second.bytes;
    entries_.erase(it);
  }
  return true;
}

void TextureCache::end_frame() {
  for (auto d = done_.try_recv(); d.has_value(); d = done_.try_recv())
    waiting_.push_back(std::move(*d.value));
  for (auto w = waiting_.begin(); w != waiting_.end();) {
    auto it = entries_.find(w->key);
    if (it == entries_.end() || it->second.texture.kind != Texture::Kind::Decoding) {
      w = waiting_.erase(w);
      continue;
    }
    Entry& e = it->second;
    const size_t bytes = w->picture ? w->picture->pixels.size() : 0;
    if (!w->picture || bytes > options_.budget_bytes) {
      e.texture.kind = Texture::Kind::Broken;
      w = waiting_.erase(w);
      continue;
    }
    // Only what this frame drew may evict; a picture out of sight takes
    // free room or lets its allowance go, and is decoded again when drawn.
    const bool drawn = e.drawn == frame_;
    if (drawn ? !make_room(bytes) : resident_ + bytes > options_.budget_bytes) {
      if (drawn) {
        ++w;
      } else {
        entries_.erase(it);
        w = waiting_.erase(w);
      }
      continue;
    }
    const Rgba& picture = *w->picture;
    e.texture = {Texture::Kind::Ready, maker_->make(picture), picture.width, picture.height};
    e.bytes = bytes;
    resident_ += bytes;
    w = waiting_.erase(w);
  }
  ++frame_;
}

}  // namespace ui::images
