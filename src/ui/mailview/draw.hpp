// Drawing helpers the mail view's files share: text on one line, glyphs,
// sizes the user drags, and the message drag payload.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "ui/mod/app.hpp"
#include "ui/reading/inline_text.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/paint.hpp"

namespace ui::mail::draw {

using mod::App;
using reading::Family;
using theme::Color;
using theme::im;
using theme::with_alpha;

// The drag payload's type: message ids joined by newlines.
inline constexpr const char* kMessagesPayload = "TV_MESSAGES";

// The atlas the window draws with, set each frame by the folder panel.
void use_fonts(theme::FontAtlas& fonts);
const theme::Fonts* fonts();
theme::FontAtlas* atlas();

ImFont* font(Family family, float size);
ImFont* icon_font();
ImVec2 text_size(ImFont* f, const std::string& s);
// Text on one line at a point, newlines shown as blanks, cut to a width.
using widgets::draw_text;
// Centred vertically on `mid`.
float text_mid(ImDrawList* dl, ImFont* f, float x, float mid, Color c, const std::string& s,
               float width = 0);
void glyph_centre(ImDrawList* dl, ImVec2 centre, Color c, char32_t code);
// A size the user drags, kept in the App by key.
float stored_size(App& app, const std::string& key, float fallback);
// A handle along one edge: `at` its top-left, dragging moves the size.
void drag_handle(App& app, const std::string& key, float minimum, ImVec2 at, ImVec2 size,
                 bool horizontal);
std::vector<std::string> payload_ids(const ImGuiPayload* payload);
// Vertical room in the current window.
void space(float h);

}  // namespace ui::mail::draw
