// Brand logos drawn to pixels with librsvg on a cairo surface.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>

#include "ui/brand/logos.hpp"

namespace ui::brand {

namespace {

// The document's own size in pixels: its width and height, else its
// view box; none when it states neither.
std::optional<std::pair<double, double>> document_size(RsvgHandle* handle) {
  double w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0)
    return std::make_pair(w, h);
  gboolean has_w = false, has_h = false, has_box = false;
  RsvgLength lw, lh;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
  if (has_box && box.width > 0 && box.height > 0) return std::make_pair(box.width, box.height);
  return std::nullopt;
}

}  // namespace

std::optional<images::Rgba> rasterize_logo(std::string_view svg) {
  GError* error = nullptr;
  // No base file: the document can refer to nothing outside itself.
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                 svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLogoSide, kLogoSide);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  const auto size = document_size(handle).value_or(std::make_pair(1.0 * kLogoSide, 1.0 * kLogoSide));
  const double scale = kLogoSide / std::max(size.first, size.second);
  const double w = size.first * scale, h = size.second * scale;
  RsvgRectangle viewport{(kLogoSide - w) / 2, (kLogoSide - h) / 2, w, h};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  g_object_unref(handle);

  std::optional<images::Rgba> out;
  if (drawn) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    images::Rgba image{kLogoSide, kLogoSide,
                       images::Pixels::allocate(size_t(kLogoSide) * kLogoSide * 4)};
    uint8_t* px = image.pixels.data();
    // Cairo keeps each pixel as a native-endian 32-bit ARGB word; the
    // canvas is opaque, so premultiplication changes nothing.
    for (int y = 0; y < kLogoSide; ++y)
      for (int x = 0; x < kLogoSide; ++x) {
        uint32_t word;
        std::memcpy(&word, data + size_t(y) * stride + size_t(x) * 4, 4);
        uint8_t* o = px + (size_t(y) * kLogoSide + x) * 4;
        o[0] = (word >> 16) & 0xFF;
        o[1] = (word >> 8) & 0xFF;
        o[2] = word & 0xFF;
        o[3] = (word >> 24) & 0xFF;
      }
    out = std::move(image);
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace ui::brand
