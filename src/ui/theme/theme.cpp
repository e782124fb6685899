/*
 * Builds the whole toolkit style from a palette in a local object and installs it in one
 * assignment, then offers painters for gradient shapes. Three of the painters collect an outline
 * with one colour per point and pass both to add_fan, which joins them to a coloured centre.
 * Palette colours are premultiplied, so they go through im or im4 on their way to the toolkit.
 */
#include "ui/theme/theme.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::theme {

// Starting from a fresh ImGuiStyle means nothing of the previous theme survives a switch. Colours
// not set below keep the toolkit's stock dark or light values, so the flag has to agree with the
// palette.
void apply_theme(const Palette& p, bool dark) {
  ImGuiStyle style;
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  ImVec4* c = style.Colors;
  const Color inactive = dark ? rgb(0x1C1C25) : rgb(0xF0F0F6);
  c[ImGuiCol_Text] = im4(p.text);
  c[ImGuiCol_TextDisabled] = im4(p.text_faint);
  c[ImGuiCol_WindowBg] = im4(p.window);
  c[ImGuiCol_ChildBg] = im4(p.window);
  c[ImGuiCol_PopupBg] = im4(p.window);
  c[ImGuiCol_Border] = im4(p.border);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  // The light palette's field is the window's own white, which hid empty
  // fields, unticked boxes and slider tracks: they take a grey between
  // hover and border, darker under the pointer.
  c[ImGuiCol_FrameBg] = im4(dark ? p.code : mix(p.hover, p.border, 0.5f));
  c[ImGuiCol_FrameBgHovered] = im4(dark ? p.hover : p.border);
  c[ImGuiCol_FrameBgActive] = im4(p.accent_bg_strong);
  c[ImGuiCol_Button] = im4(inactive);
  c[ImGuiCol_ButtonHovered] = im4(p.hover);
  c[ImGuiCol_ButtonActive] = im4(p.accent_bg_strong);
  c[ImGuiCol_Header] = im4(p.hover);
  c[ImGuiCol_HeaderHovered] = im4(p.hover);
  c[ImGuiCol_HeaderActive] = im4(p.accent_bg_strong);
  c[ImGuiCol_MenuBarBg] = im4(p.panel);
  c[ImGuiCol_TitleBg] = im4(p.background);
  c[ImGuiCol_TitleBgActive] = im4(p.background);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Separator] = im4(p.border);
  // Translucent, so the field shows through the selection: 90/255 is about 35% in dark, 60/255
  // about 24% in light.
  c[ImGuiCol_TextSelectedBg] = im4(with_alpha(p.accent, dark ? 90 : 60));
  c[ImGuiCol_CheckMark] = im4(p.accent);
  c[ImGuiCol_SliderGrab] = im4(p.accent);
  style.ItemSpacing = ImVec2(8, 6);
  style.FramePadding = ImVec2(10, 5);
  style.WindowPadding = ImVec2(16, 16);
  style.WindowRounding = 12;
  style.PopupRounding = 10;
  style.FrameRounding = 7;
  style.ChildRounding = 7;
  style.GrabRounding = 7;
  style.ScrollbarSize = 8;
  style.ScrollbarRounding = 4;
  style.GrabMinSize = 12;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 0;
  ImGui::GetStyle() = style;
}

namespace {

// Needs one colour per rim point, with the points in order around the centre. The vertices all sit
// on the atlas's white pixel, so their own colours show unchanged and are blended across each
// triangle.
void add_fan(ImDrawList* dl, const ImVec2& centre, ImU32 centre_col, const std::vector<ImVec2>& rim,
             const std::vector<ImU32>& cols) {
  const int n = static_cast<int>(rim.size());
  if (n < 2) return;
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  dl->PrimReserve(n * 3, n + 1);
  // Read after PrimReserve, which may restart the vertex numbering, and before the first vertex is
  // written, which advances it.
  const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  dl->PrimWriteVtx(centre, uv, centre_col);
  for (int i = 0; i < n; ++i)
    dl->PrimWriteVtx(rim[static_cast<size_t>(i)], uv, cols[static_cast<size_t>(i)]);
  // The centre is vertex 0 and the rim is 1 to n. With n = 4 the last triangle is 0, 4, 1, which
  // closes the ring.
  for (int i = 1; i <= n; ++i) {
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + (i == n ? 1 : i + 1)));
  }
}

}  // namespace

void fill_rounded_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, Color a, Color b,
                       bool horizontal) {
  const float w = max.x - min.x, h = max.y - min.y;
  // At most half the shorter side: a 10 by 4 rectangle asked for 7 gets 2. The inner max keeps the
  // upper bound from going below zero on an inverted rectangle, which std::clamp does not allow.
  radius = std::clamp(radius, 0.0f, std::max(0.0f, std::min(w / 2, h / 2)));
  const int n = radius >= 1 ? 6 : 1;
  const float pi = 3.14159265f;
  const ImVec2 corners[4] = {{max.x - radius, min.y + radius},
                             {max.x - radius, max.y - radius},
                             {min.x + radius, max.y - radius},
                             {min.x + radius, min.y + radius}};
  std::vector<ImVec2> rim;
  std::vector<ImU32> cols;
  // Clockwise from the top right, as y points down: the first arc runs from -90 to 0 degrees. Six
  // steps give 7 points a corner, 28 in all.
  for (int k = 0; k < 4; ++k) {
    const float start = -pi / 2 + k * pi / 2;
    for (int i = 0; i <= n; ++i) {
      const float t = start + (pi / 2) * i / n;
      ImVec2 pt(corners[k].x + radius * std::cos(t), corners[k].y + radius * std::sin(t));
      rim.push_back(pt);
      const float g =
          horizontal ? (pt.x - min.x) / std::max(w, 1.0f) : (pt.y - min.y) / std::max(h, 1.0f);
      cols.push_back(im(mix(a, b, g)));
    }
  }
  add_fan(dl, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), im(mix(a, b, 0.5f)), rim, cols);
}

void gradient_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, Color left, Color right) {
  dl->AddRectFilledMultiColor(min, max, im(left), im(right), im(right), im(left));
}

void gradient_disc(ImDrawList* dl, ImVec2 centre, float radius, Color a, Color b) {
  std::vector<ImVec2> rim;
  std::vector<ImU32> cols;
  for (int i = 0; i < 40; ++i) {
    const float t = i * 2 * 3.14159265f / 40;
    ImVec2 pt(centre.x + radius * std::cos(t), centre.y + radius * std::sin(t));
    rim.push_back(pt);
    // Runs diagonally from the top left to the bottom right. The rightmost point gets 0.75, and
    // the extremes are about 0.15 and 0.85, so neither pure colour is reached.
    cols.push_back(im(mix(
        a, b, ((pt.y - centre.y) + (pt.x - centre.x)) / (4 * std::max(radius, 0.001f)) + 0.5f)));
  }
  add_fan(dl, centre, im(mix(a, b, 0.5f)), rim, cols);
}

void fill_circle(ImDrawList* dl, ImVec2 centre, float rx, float ry, Color c) {
  std::vector<ImVec2> rim;
  std::vector<ImU32> cols;
  for (int i = 0; i < 48; ++i) {
    const float t = i * 2 * 3.14159265f / 48;
    rim.emplace_back(centre.x + rx * std::cos(t), centre.y + ry * std::sin(t));
    // Colour 0 is fully transparent, so the ellipse fades from its centre to nothing at the edge.
    cols.push_back(0);
  }
  add_fan(dl, centre, im(c), rim, cols);
}

}  // namespace ui::theme
