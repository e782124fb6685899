#include "ui/mailview/draw.hpp"

#include <algorithm>
#include <cfloat>

#include "ui/reading/glyphs.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/shell.hpp"

namespace ui::mail::draw {

namespace {
const theme::Fonts* g_fonts = nullptr;
theme::FontAtlas* g_atlas = nullptr;
}  // namespace

void use_fonts(theme::FontAtlas& f) {
  g_fonts = &f.fonts();
  g_atlas = &f;
}
const theme::Fonts* fonts() { return g_fonts; }
theme::FontAtlas* atlas() { return g_atlas; }

ImFont* font(Family family, float size) { return richview::font_for(family, size); }
ImFont* icon_font() {
  return draw::fonts() && draw::fonts()->icons_small ? draw::fonts()->icons_small
                                                     : ImGui::GetFont();
}

ImVec2 text_size(ImFont* f, const std::string& s) {
  return f->CalcTextSizeA(f->FontSize, 1e9f, 0, s.data(), s.data() + s.size());
}
// Centred vertically on `mid`.
float text_mid(ImDrawList* dl, ImFont* f, float x, float mid, Color c, const std::string& s,
               float width) {
  return draw_text(dl, f, ImVec2(x, mid - f->FontSize / 2), c, s, width);
}
void glyph_centre(ImDrawList* dl, ImVec2 centre, Color c, char32_t code) {
  ImFont* f = icon_font();
  const std::string g = reading::glyph(code);
  const ImVec2 size = text_size(f, g);
  dl->AddText(f, f->FontSize, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), im(c),
              g.c_str());
}

// A size the user drags, kept in the App by key.
float stored_size(App& app, const std::string& key, float fallback) {
  auto [it, added] = app.mail_views.sizes.try_emplace(key, fallback);
  return it->second;
}
// A handle along one edge: `at` its top-left, dragging moves the size.
void drag_handle(App& app, const std::string& key, float minimum, ImVec2 at, ImVec2 size,
                 bool horizontal) {
  widgets::drag_handle(key, app.mail_views.sizes[key], minimum, FLT_MAX, at, size, horizontal, 1,
                       with_alpha(app.palette.accent, 90));
}

std::vector<std::string> payload_ids(const ImGuiPayload* payload) {
  std::vector<std::string> ids;
  const std::string data(static_cast<const char*>(payload->Data),
                         static_cast<size_t>(payload->DataSize));
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    if (end > start) ids.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

}  // namespace ui::mail::draw
