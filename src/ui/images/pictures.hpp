// What the window holds of pictures, and the one call a view makes to show
// one. The view hands over what the message's HTML says (`src`, the picture's
// place among its "cid:" pictures, whether web pictures are allowed) and gets
// back the state of its bytes; with Ready bytes it asks texture_for.
//
//   auto state = images::picture_for(app.pictures, {message_id, attachments,
//                                     src, cid_position, remote_allowed}, fast);
//   if (!state) -> no picture behind this address: the placeholder
//   else if (state->ready()) {
//     auto t = images::texture_for(app.pictures, *images::picture_key(ref), *state);
//     Ready: ImGui::Image((ImTextureID)(intptr_t)t.id, size)
//     Decoding: the placeholder's space, drawn again on the repaint
//     Broken: the placeholder for a picture without bytes
//   } else if (state->failed()) -> the placeholder; Pending -> its space
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/messages.hpp"
#include "model/message.hpp"
#include "ui/images/loader.hpp"
#include "ui/images/textures.hpp"

namespace ui::images {

struct Pictures {
  ImageLoader loader;
  // Made on the first draw, where the GL context is current.
  std::unique_ptr<TextureCache> textures;
  engine::Repaint repaint;
  TextureOptions texture_options;
};

Pictures start_pictures(const std::filesystem::path& data_dir, engine::Repaint repaint);

// Once a frame before drawing: worker results into the map, finished decodes
// into textures, textures past the budget dropped.
void frame_step(Pictures& pictures);
// Frees the textures while the GL context still exists.
void close_pictures(Pictures& pictures);

struct PictureRef {
  std::string_view message_id;
  const std::vector<model::Attachment>& attachments;
  std::string_view src;     // as written in the HTML
  size_t cid_position = 0;  // among the document's "cid:" pictures, from 0
  bool remote_allowed = false;
};

// The key the bytes of `ref` are kept under; nothing when the address names
// no picture (an unknown "cid:", a web picture not allowed, another scheme).
std::optional<std::string> picture_key(const PictureRef& ref);
// The state of the picture at `ref`, asking for its bytes when they are new;
// nothing when the address names no picture.
std::optional<PictureState> picture_for(Pictures& pictures, const PictureRef& ref,
                                        const util::Sender<engine::FastCommand>& fast);
// The texture of a Ready picture (call from drawing code only).
Texture texture_for(Pictures& pictures, std::string_view key, const PictureState& state);

}  // namespace ui::images
