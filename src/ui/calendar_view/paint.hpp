// What the Calendar view's drawing files share: fonts by family and size,
// painted texts that tests can find, calendar colours and opacities.
#pragma once

#include <imgui.h>

#include <string>

#include "model/event.hpp"
#include "ui/mod/app.hpp"
#include "ui/reading/inline_text.hpp"
#include "ui/theme/palette.hpp"

namespace ui::calendar::paint {

using theme::Color;

inline constexpr const char* kChevronLeft = "\xee\x81\xae";   // U+E06E chevron-left
inline constexpr const char* kChevronRight = "\xee\x81\xaf";  // U+E06F chevron-right
inline constexpr const char* kMapPin = "\xee\x84\x91";        // U+E111 map-pin

ImFont* font(reading::Family family, float size);
// The colour with every premultiplied channel scaled to p %.
Color at_opacity(Color c, int percent);
Color event_colour(const mod::App& app, int64_t mailbox_id);
// A single line painted at a point, cut with "…" at the width (4 at least);
// noted for tests as a text.
void text(ImDrawList* dl, reading::Family family, float size, ImVec2 at, Color colour,
          const std::string& s, float width);
// The same, centred vertically on `mid`.
void text_mid(ImDrawList* dl, reading::Family family, float size, float x, float mid, Color colour,
              const std::string& s, float width);
ImVec2 text_size(reading::Family family, float size, const std::string& s);
// An invisible button over a rectangle, under `id`; true when clicked. With
// `overlap`, items submitted later over it take the pointer first.
bool area(const std::string& id, ImVec2 min, ImVec2 max, bool overlap = false);
int64_t now(const mod::App& app);

}  // namespace ui::calendar::paint
