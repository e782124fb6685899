// The toolkit helpers the rich view and the reading pane share.
#include <algorithm>
#include <vector>

#include "ui/richview/view.hpp"
#include "ui/theme/theme.hpp"

namespace ui::richview {

namespace {

const theme::Fonts* g_fonts = nullptr;
theme::FontAtlas* g_atlas = nullptr;
// The last entry is the innermost scope and the one available_width() reads. WidthScope and Frame
// both push and pop here, so they must close in reverse order of opening.
std::vector<float> g_rights;  // right edges of the width scopes, screen x
ItemProbe g_probe;

}  // namespace

void set_item_probe(ItemProbe p) { g_probe = std::move(p); }

void probe(const std::string& label, ImVec2 min, ImVec2 max) {
  if (g_probe) g_probe(label, min, max);
}

void probe_item(const std::string& label) {
  if (g_probe) g_probe(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Keeps the bare pointers, so both objects must outlive the drawing that uses them. A null fonts
// pointer makes font_for() fall back to the toolkit's current font.
void use_fonts(const theme::Fonts* fonts, theme::FontAtlas* atlas) {
  g_fonts = fonts;
  g_atlas = atlas;
}

void note_text(std::string_view text) {
  if (g_atlas) g_atlas->note(text);
}

// Filled by position, so a field moved in Roles must move here too or colours land under the wrong
// role.
Roles roles(const theme::Palette& p) {
  // The palette's fields in the order of the table, by the reading pane's names.
  return Roles{p.background, p.panel,  p.window,     p.border,      p.text, p.text_muted,
               p.text_faint, p.accent, p.accent_alt, p.accent_text, p.tint, p.hover,
               p.red,        p.red_2,  p.green,      p.code};
}

ImFont* font_for(reading::Family family, float size) {
  if (!g_fonts || !g_fonts->body) return ImGui::GetFont();
  switch (family) {
    case reading::Family::Medium:
      return g_fonts->medium ? g_fonts->medium : g_fonts->body;
    case reading::Family::Bold:
      // Bold has two faces split by size: the subject line at 17 takes the heading face, while
      // bold text at 14 takes the bold one.
      if (size >= 16.5f && g_fonts->heading) return g_fonts->heading;
      return g_fonts->bold ? g_fonts->bold : g_fonts->body;
    case reading::Family::Monospace:
      // Noted even when no monospace face is loaded yet; this call then falls through to the small
      // or body face.
      if (g_atlas) g_atlas->note_code();
      if (g_fonts->mono) return g_fonts->mono;
      break;
    case reading::Family::Proportional:
      break;
  }
  if (size <= 12.0f && g_fonts->small) return g_fonts->small;
  return g_fonts->body;
}

namespace {

// The atlas is baked at the window's zoom: its body face is 13.5 points.
float zoom() {
  if (!g_fonts || !g_fonts->body) return 1.0f;
  return g_fonts->body->FontSize / 13.5f;
}

}  // namespace

SizedFont::SizedFont(reading::Family family, float size) : font_(font_for(family, size)) {
  saved_scale_ = font_->Scale;
  // FontSize is the baked size and ignores Scale, so nesting two scopes on one face still works.
  // With a body face baked at 27 the zoom is 2, and a size of 13 gives 26 pixels. The scale must
  // be set before PushFont, which works out the current size from it.
  font_->Scale = size * zoom() / font_->FontSize;
  ImGui::PushFont(font_);
}

SizedFont::~SizedFont() {
  // Restored before PopFont, which recomputes the size of the font it returns to; that may be this
  // same face under an outer scope.
  font_->Scale = saved_scale_;
  ImGui::PopFont();
}

float available_width() {
  const float window = ImGui::GetContentRegionAvail().x;
  if (g_rights.empty()) return std::max(window, 1.0f);
  // Measured from the cursor, so the result shrinks along a line. With a right edge at 500 and the
  // cursor at 380 the scope leaves 120, and a window with 90 left makes it 90.
  const float scope = g_rights.back() - ImGui::GetCursorScreenPos().x;
  return std::max(std::min(scope, window), 1.0f);
}

WidthScope::WidthScope(float width) {
  g_rights.push_back(ImGui::GetCursorScreenPos().x + std::max(width, 1.0f));
}
WidthScope::~WidthScope() { g_rights.pop_back(); }

Frame::Frame(float width, Margins margins, theme::Color fill, float radius, theme::Color stroke,
             float stroke_width)
    : width_(width),
      margins_(margins),
      fill_(fill),
      stroke_(stroke),
      radius_(radius),
      stroke_width_(stroke_width) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  start_ = ImGui::GetCursorScreenPos();
  // The height is unknown until the content is laid out, so content goes to channel 1 and end()
  // paints the fill and border into channel 0, which merges underneath.
  split_.Split(dl, 2);
  split_.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start_.x + margins.left, start_.y + margins.top));
  ImGui::BeginGroup();
  g_rights.push_back(start_.x + width_ - margins_.right);
}

float Frame::inner_width() const { return std::max(width_ - margins_.left - margins_.right, 1.0f); }

// May be called early to close the box before the scope ends; the destructor calls it again and
// ended_ makes that a no-op. Width scopes opened inside must be closed first, since this pops the
// top of g_rights.
void Frame::end() {
  if (ended_) return;
  ended_ = true;
  g_rights.pop_back();
  ImGui::EndGroup();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bottom =
      std::max(ImGui::GetItemRectMax().y, start_.y + margins_.top) + margins_.bottom;
  height_ = bottom - start_.y;
  split_.SetCurrentChannel(dl, 0);
  const ImVec2 max(start_.x + width_, bottom);
  if (fill_.a) dl->AddRectFilled(start_, max, theme::im(fill_), radius_);
  if (stroke_.a && stroke_width_ > 0)
    dl->AddRect(start_, max, theme::im(stroke_), radius_, 0, stroke_width_);
  split_.Merge(dl);
  // Goes back to the corner and submits one item of the full box size, so code that reads the last
  // item, such as WrapRow::next(), sees the whole frame.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy(ImVec2(width_, height_));
}

Frame::~Frame() { end(); }

WrapRow::WrapRow(float spacing_x, float spacing_y) : spacing_x_(spacing_x), spacing_y_(spacing_y) {
  left_ = ImGui::GetCursorScreenPos().x;
  right_ = left_ + available_width();
}

// Call it right before submitting each item and with nothing drawn since the previous one, because
// it reads the last item's rectangle. The first call leaves the cursor where the row began.
void WrapRow::next(float item_width) {
  if (first_) {
    first_ = false;
    return;
  }
  const ImVec2 last_max = ImGui::GetItemRectMax();
  const ImVec2 last_min = ImGui::GetItemRectMin();
  if (last_max.x + spacing_x_ + item_width <= right_) {
    ImGui::SetCursorScreenPos(ImVec2(last_max.x + spacing_x_, last_min.y));
  } else {
    // The toolkit has already moved down by its own item spacing, so that is taken off again. With
    // spacing_y_ 4 and a style spacing of 2, the cursor moves 2 further.
    ImGui::SetCursorScreenPos(ImVec2(
        left_, ImGui::GetCursorScreenPos().y + spacing_y_ - ImGui::GetStyle().ItemSpacing.y));
  }
}

// Measures with the same font and padding styled_button() draws with, so callers can place buttons
// before drawing them.
float button_width(const std::string& label, const ButtonLook& look) {
  SizedFont font(look.family, look.size);
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

bool styled_button(const std::string& label, const ButtonLook& look) {
  note_text(label);
  SizedFont font(look.family, look.size);
  int colors = 0, vars = 0;
  auto push = [&colors](ImGuiCol which, theme::Color c) {
    ImGui::PushStyleColor(which, theme::im(c));
    ++colors;
  };
  push(ImGuiCol_Text, look.text);
  if (look.frame_on_hover_only) {
    push(ImGuiCol_Button, theme::Color{});
  } else if (look.fill) {
    push(ImGuiCol_Button, *look.fill);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.radius);
  ++vars;
  if (look.stroke) {
    push(ImGuiCol_Border, *look.stroke);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ++vars;
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ++vars;
  }
  // The button stays the last item on return, so a caller can follow with tooltip().
  const bool clicked = ImGui::Button(label.c_str());
  probe_item(label);
  ImGui::PopStyleVar(vars);
  ImGui::PopStyleColor(colors);
  return clicked;
}

void colored_text(const std::string& text, reading::Family family, float size, theme::Color color,
                  bool wrap) {
  note_text(text);
  SizedFont font(family, size);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im(color));
  if (wrap) {
    // The toolkit wants the wrap position in window coordinates, hence the cursor's window x plus
    // the width left.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + available_width());
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
  } else {
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  }
  ImGui::PopStyleColor();
}

// Refers to the item submitted just before the call.
void tooltip(const std::string& text) {
  if (!ImGui::IsItemHovered() || text.empty()) return;
  note_text(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::EndTooltip();
}

}  // namespace ui::richview
