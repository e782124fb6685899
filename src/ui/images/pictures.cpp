#include "ui/images/pictures.hpp"

#include <malloc.h>

namespace ui::images {

Pictures start_pictures(const std::filesystem::path& data_dir, engine::Repaint repaint) {
  // Decoded pictures are large, short-lived buffers freed on another thread
  // than the one that made them. After the first such free glibc raises its
  // mmap threshold and keeps later ones in its heaps, so the window would
  // hold on to memory the texture budget had already let go. A fixed
  // threshold hands every large buffer back when it is freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  Pictures p;
  p.loader = start_loader(data_dir, repaint);
  p.repaint = std::move(repaint);
  return p;
}

void frame_step(Pictures& pictures) {
  drain_results(pictures.loader);
  if (pictures.textures) pictures.textures->end_frame();
}

void close_pictures(Pictures& pictures) { pictures.textures.reset(); }

namespace {

// What an address of the HTML names: a "data:" picture, a web picture, an
// inline attachment, or nothing.
struct Named {
  enum class Kind { None, Data, Web, Attachment } kind = Kind::None;
  std::optional<model::Attachment> attachment;
};

Named name_of(const PictureRef& ref) {
  if (ref.src.starts_with("data:")) return {Named::Kind::Data};
  if (ref.src.starts_with("http://") || ref.src.starts_with("https://"))
    return {ref.remote_allowed ? Named::Kind::Web : Named::Kind::None};
  if (ref.src.starts_with("cid:"))
    if (auto a = find_inline_attachment(ref.attachments, ref.src, ref.cid_position))
      return {Named::Kind::Attachment, std::move(a)};
  return {};
}

}  // namespace

std::optional<std::string> picture_key(const PictureRef& ref) {
  auto named = name_of(ref);
  switch (named.kind) {
    case Named::Kind::Data:
    case Named::Kind::Web:
      return std::string(ref.src);
    case Named::Kind::Attachment:
      return attachment_key(ref.message_id, *named.attachment);
    case Named::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<PictureState> picture_for(Pictures& pictures, const PictureRef& ref,
                                        const util::Sender<engine::FastCommand>& fast) {
  auto named = name_of(ref);
  switch (named.kind) {
    case Named::Kind::Data:
      return request_data(pictures.loader, ref.src);
    case Named::Kind::Web:
      return request_remote(pictures.loader, ref.src);
    case Named::Kind::Attachment:
      return request(pictures.loader, ref.message_id, *named.attachment, fast);
    case Named::Kind::None:
      break;
  }
  return std::nullopt;
}

Texture texture_for(Pictures& pictures, std::string_view key, const PictureState& state) {
  if (!state.ready()) return {state.failed() ? Texture::Kind::Broken : Texture::Kind::Decoding};
  if (!pictures.textures)
    pictures.textures = std::make_unique<TextureCache>(gl_texture_maker(), pictures.repaint,
                                                       pictures.texture_options);
  return pictures.textures->lookup(key, state.bytes);
}

}  // namespace ui::images
