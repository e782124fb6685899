#include "ui/widgets/widgets.hpp"

#include <imgui_internal.h>

#include <cmath>

#include "ui/probe/probe.hpp"
#include "ui/theme/icons.hpp"

namespace ui::widgets {

namespace {

thread_local DrawLog* current_log = nullptr;

using theme::icon::kChevronDown;

ImVec4 to_vec(theme::Color c) { return ImGui::ColorConvertU32ToFloat4(theme::straight(c)); }

void note(DrawnItem::Kind kind, std::string_view shown, std::string_view hover,
          std::optional<bool> checked = std::nullopt) {
  const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
  probe::note(shown, hover, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), disabled, checked);
  if (!current_log) return;
  current_log->items.push_back({kind, std::string(shown), std::string(hover), disabled,
                                ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

// Pushes the font at the size asked for; pops on destruction.
class FontAt {
 public:
  FontAt(ImFont* font, float size) : font_(font) {
    if (font_) ImGui::PushFont(font_);
    if (size > 0) {
      ImGui::SetWindowFontScale(size / ImGui::GetFont()->FontSize);
      scaled_ = true;
    }
  }
  ~FontAt() {
    if (scaled_) ImGui::SetWindowFontScale(1.0f);
    if (font_) ImGui::PopFont();
  }

 private:
  ImFont* font_;
  bool scaled_ = false;
};

}  // namespace

void hover_text(std::string_view hover) {
  if (!hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
}

void note_last_item(DrawnItem::Kind kind, std::string_view shown, std::string_view hover) {
  note(kind, shown, hover);
}

void note_item(DrawnItem::Kind kind, std::string_view shown, std::string_view hover, ImVec2 min,
               ImVec2 max) {
  probe::note(shown, hover, min, max, false);
  if (!current_log) return;
  current_log->items.push_back({kind, std::string(shown), std::string(hover), false, min, max});
}

DrawLog::DrawLog() : outer_(current_log) { current_log = this; }
DrawLog::~DrawLog() { current_log = outer_; }

const DrawnItem* DrawLog::find(std::string_view text) const {
  for (const auto& i : items)
    if (i.text == text) return &i;
  return nullptr;
}

std::vector<std::string> DrawLog::texts() const {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.text);
  return out;
}

void text(std::string_view s, std::optional<theme::Color> colour, ImFont* font, float size) {
  FontAt f(font, size);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, to_vec(*colour));
  ImGui::TextUnformatted(s.data(), s.data() + s.size());
  if (colour) ImGui::PopStyleColor();
  note(DrawnItem::Kind::Text, s, {});
}

namespace {

// The button in the look's colours and face.
bool look_button(std::string_view label, const ButtonLook& look) {
  FontAt f(look.font, look.size);
  int colours = 0;
  if (look.fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, to_vec(*look.fill));
    ++colours;
  } else if (look.frame_on_hover_only) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ++colours;
  }
  if (look.text_colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec(*look.text_colour));
    ++colours;
  }
  const std::string id(label);
  const bool clicked = ImGui::Button(id.c_str(), look.min_size);
  ImGui::PopStyleColor(colours);
  return clicked;
}

}  // namespace

bool button(std::string_view label, std::string_view hover, const ButtonLook& look) {
  const bool clicked = look_button(label, look);
  // In the window's face, once the look's is popped: the button's face may
  // lack what the hover text holds.
  hover_text(hover);
  note(DrawnItem::Kind::Button, label, hover);
  return clicked;
}

namespace {
// A step every 0.35 s: the sign moves, and a window showing it still has
// quiet spells between frames instead of drawing all the time.
constexpr double kSpinnerStep = 0.35;
bool g_spinner_drawn = false;  // the frame loop's thread only
}  // namespace

std::optional<std::chrono::milliseconds> take_spinner_due() {
  if (!g_spinner_drawn) return std::nullopt;
  g_spinner_drawn = false;
  const double t = ImGui::GetTime();
  const double left = kSpinnerStep - std::fmod(t, kSpinnerStep);
  return std::chrono::milliseconds(static_cast<int>(left * 1000) + 5);
}

void spinner(float size, theme::Color colour) {
  g_spinner_drawn = true;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float r = size / 2 - 1;
  const ImVec2 centre(at.x + size / 2, at.y + ImGui::GetTextLineHeight() / 2);
  const double step = std::floor(ImGui::GetTime() / kSpinnerStep);
  const float start = static_cast<float>(std::fmod(step, 8.0)) * IM_PI / 4;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, r, start, start + IM_PI * 1.5f, 16);
  dl->PathStroke(theme::straight(colour), 0, 2);
  ImGui::Dummy(ImVec2(size, ImGui::GetTextLineHeight()));
}

bool selectable(std::string_view label, bool selected, bool padded) {
  const std::string id(label);
  // The chosen one in the accent's tint and colour: the theme's selected
  // fill is its hover colour, which on the ribbon's band hardly shows.
  if (selected) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Header, style.Colors[ImGuiCol_HeaderActive]);
    ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_CheckMark]);
  }
  // Padded on both sides, the text in the middle: choices side by side on
  // the ribbon ("Day Work Week Week Month") read as one run of words
  // without it.
  const ImVec2 text = ImGui::CalcTextSize(id.c_str(), nullptr, true);
  const float pad = padded ? ImGui::GetStyle().FramePadding.x : 0.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
  const bool clicked =
      ImGui::Selectable(id.c_str(), selected, 0, ImVec2(text.x + 2 * pad, text.y));
  ImGui::PopStyleVar();
  if (selected) ImGui::PopStyleColor(2);
  note(DrawnItem::Kind::Button, label, {});
  return clicked;
}

bool radio(std::string_view label, bool active) {
  const std::string id(label);
  const bool clicked = ImGui::RadioButton(id.c_str(), active);
  note(DrawnItem::Kind::Button, label, {}, active);
  return clicked;
}

bool check_box(std::string_view label, bool& value) {
  const std::string id(label);
  const bool changed = ImGui::Checkbox(id.c_str(), &value);
  note(DrawnItem::Kind::Button, label, {}, value);
  return changed;
}

bool icon_button(const char* glyph, std::string_view label, std::string_view shortcut,
                 bool icons_only) {
  if (label.empty()) return button(glyph, shortcut, {.size = 15});
  if (icons_only) {
    std::string hover(label);
    if (!shortcut.empty()) hover.append("  (").append(shortcut).append(")");
    // The label keeps the id apart from other buttons with the same glyph.
    ImGui::PushID(hover.c_str());
    const bool clicked = button(glyph, hover, {.size = 15});
    ImGui::PopID();
    return clicked;
  }
  return button(std::string(glyph) + "  " + std::string(label), shortcut);
}

void menu_button(const char* glyph, std::string_view name, std::string_view hover,
                 const std::function<void()>& body) {
  const std::string title = std::string(glyph) + "  " + std::string(name) + " " + kChevronDown;
  const std::string popup = "menu:" + std::string(name);
  if (ImGui::Button(title.c_str())) ImGui::OpenPopup(popup.c_str());
  hover_text(hover);
  note(DrawnItem::Kind::Menu, title, hover);
  if (ImGui::BeginPopup(popup.c_str())) {
    if (body) body();
    ImGui::EndPopup();
  }
}

Disabled::Disabled(bool disabled) : on_(disabled) {
  if (on_) ImGui::BeginDisabled();
}
Disabled::~Disabled() {
  if (on_) ImGui::EndDisabled();
}

}  // namespace ui::widgets
