// The few drawing calls the mail groups, the sender card rows and the contact
// header share: text in a colour and size, glyph buttons with their hover
// texts, menu buttons. Each drawn item can be noted in a DrawLog, so a test
// window can find an item by its text, see whether it was greyed and click it
// through the toolkit's own input.
#pragma once

#include <imgui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme/palette.hpp"

namespace ui::widgets {

struct DrawnItem {
  enum class Kind { Text, Button, Menu };
  Kind kind = Kind::Text;
  std::string text;   // as shown
  std::string hover;  // the hover text; empty for none
  bool disabled = false;
  ImVec2 min, max;
};

// Notes what is drawn on this thread while it lives.
class DrawLog {
 public:
  DrawLog();
  ~DrawLog();
  DrawLog(const DrawLog&) = delete;
  DrawLog& operator=(const DrawLog&) = delete;

  std::vector<DrawnItem> items;
  const DrawnItem* find(std::string_view text) const;
  // The texts in drawing order.
  std::vector<std::string> texts() const;

 private:
  DrawLog* outer_;
};

// Notes an item a view drew by other means (an invisible button with text
// painted over it): the last item's rectangle, or the one given.
void note_last_item(DrawnItem::Kind kind, std::string_view shown, std::string_view hover = {});
void note_item(DrawnItem::Kind kind, std::string_view shown, std::string_view hover, ImVec2 min,
               ImVec2 max);

// The last item's hover text, shown while the pointer is over it; nothing
// for an empty text.
void hover_text(std::string_view hover);

// Text at `size` points (0: the font's own), in `colour` when given.
void text(std::string_view s, std::optional<theme::Color> colour = std::nullopt,
          ImFont* font = nullptr, float size = 0);

// A button showing a glyph and a label. With `icons_only` the glyph alone,
// the label and the shortcut "(…)" going to the hover text; otherwise the
// glyph, two spaces and the label, with the shortcut as hover text. Without
// a label, the glyph alone with the shortcut as hover text.
bool icon_button(const char* glyph, std::string_view label, std::string_view shortcut,
                 bool icons_only = false);

struct ButtonLook {
  std::optional<theme::Color> fill;  // the button colour
  bool frame_on_hover_only = false;
  std::optional<theme::Color> text_colour;
  ImFont* font = nullptr;
  float size = 0;
  ImVec2 min_size{0, 0};
};
bool button(std::string_view label, std::string_view hover, const ButtonLook& look = {});

// The busy sign: an arc turning by eighths, `size` points across, at the
// cursor on a line of text. It turns a step a frame at a few frames a
// second: after a frame, take_spinner_due() tells when the next step is due
// if one was drawn (and forgets it), so the loop asks for that frame alone.
void spinner(float size, theme::Color colour);
std::optional<std::chrono::milliseconds> take_spinner_due();

// A label that shows as selected while `selected`; true when clicked.
// `padded` gives it a frame's padding on both sides, for choices that stand
// side by side.
bool selectable(std::string_view label, bool selected, bool padded = false);
// A radio button shown chosen while `active`; true when clicked.
bool radio(std::string_view label, bool active);
// A check box bound to `value`; true in the frame the user changes it.
bool check_box(std::string_view label, bool& value);

// A button titled "{glyph}  {name} {chevron-down}" that opens a menu drawn
// by `body` while it is open.
void menu_button(const char* glyph, std::string_view name, std::string_view hover,
                 const std::function<void()>& body);

// Everything drawn inside is greyed and ignores clicks while `disabled`.
class Disabled {
 public:
  explicit Disabled(bool disabled);
  ~Disabled();
  Disabled(const Disabled&) = delete;
  Disabled& operator=(const Disabled&) = delete;

 private:
  bool on_;
};

}  // namespace ui::widgets
