// The rich document view: draws the blocks of a Document with the toolkit,
// every frame, from the App. Running text is one label per paragraph, laid
// out once per width; links, addresses and copyable items in it are found by
// character position. Also the pieces the reading pane shares with it: the
// toolkit helpers for frames, sized fonts and wrapping rows.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/doc/document.hpp"
#include "ui/mod/app.hpp"
#include "ui/reading/inline_text.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::richview {

// The fonts views draw with; set by whoever runs the frame. Without them the
// toolkit's default font stands in.
void use_fonts(const theme::Fonts* fonts, theme::FontAtlas* atlas);
// Notes characters the atlas may lack.
void note_text(std::string_view text);

// Reports where labelled controls and clickable stretches of text were drawn
// in a frame, so a test can drive the window by name.
using ItemProbe = std::function<void(const std::string& label, ImVec2 min, ImVec2 max)>;
void set_item_probe(ItemProbe probe);
void probe(const std::string& label, ImVec2 min, ImVec2 max);
// The item drawn last.
void probe_item(const std::string& label);

// The palette under the names the reading pane uses.
struct Roles {
  theme::Color window, panel, card, border, text, text_secondary, text_muted, accent, accent_alt,
      accent_strong, tint, hover, danger, flag, success, code_bg;
};
Roles roles(const theme::Palette& p);

// The identity of a drawn block: its scroll areas and grids take their ids
// from it.
struct BlockKey {
  std::string document;
  uint64_t number = 0;
};

void show_document(mod::App& app, const doc::Block& block, const BlockKey& key, theme::Color color);
void show_inline_text(mod::App& app, const std::vector<doc::Span>& spans,
                      const reading::BaseStyle& base, theme::Color color);
void copy_and_toast(mod::App& app, std::string_view label, const std::string& text);

// Draws the document's blocks through the per-document memo of layouts and
// quick-copy items while the scope lives.
class DocumentScope {
 public:
  explicit DocumentScope(const std::shared_ptr<const doc::Document>& document);
  ~DocumentScope();
  DocumentScope(const DocumentScope&) = delete;
  DocumentScope& operator=(const DocumentScope&) = delete;

 private:
  void* previous_;
};

// --- toolkit helpers shared with the reading pane ---

ImFont* font_for(reading::Family family, float size);
// Pushes a font at a size in points for the scope.
class SizedFont {
 public:
  SizedFont(reading::Family family, float size);
  ~SizedFont();
  SizedFont(const SizedFont&) = delete;
  SizedFont& operator=(const SizedFont&) = delete;

 private:
  ImFont* font_;
  float saved_scale_;
};

struct Margins {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// A box drawn behind its content once the content's height is known.
class Frame {
 public:
  Frame(float width, Margins margins, theme::Color fill, float radius,
        theme::Color stroke = theme::Color{}, float stroke_width = 0);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  float inner_width() const;
  ImVec2 min() const { return start_; }
  // The frame's bottom once drawn; valid after end().
  void end();
  float height() const { return height_; }

 private:
  ImDrawListSplitter split_;
  ImVec2 start_;
  float width_;
  Margins margins_;
  theme::Color fill_, stroke_;
  float radius_, stroke_width_;
  float height_ = 0;
  bool ended_ = false;
};

// The width content may use: the innermost frame's, else the window's.
float available_width();
class WidthScope {
 public:
  explicit WidthScope(float width);
  ~WidthScope();
  WidthScope(const WidthScope&) = delete;
  WidthScope& operator=(const WidthScope&) = delete;
};

// A row of items that wrap to a new line when the next doesn't fit.
class WrapRow {
 public:
  explicit WrapRow(float spacing_x = 6, float spacing_y = 6);
  // Place the next item of this width: on this line or the next.
  void next(float item_width);

 private:
  float left_, right_, spacing_x_, spacing_y_;
  float bottom_ = 0;  // the lowest item edge of the current line
  bool first_ = true;
};

// A button in a font and size with its own colours.
struct ButtonLook {
  reading::Family family = reading::Family::Proportional;
  float size = 12;
  theme::Color text;
  std::optional<theme::Color> fill, stroke;
  float radius = 6;
  bool frame_on_hover_only = false;
};
float button_width(const std::string& label, const ButtonLook& look);
bool styled_button(const std::string& label, const ButtonLook& look);
void colored_text(const std::string& text, reading::Family family, float size, theme::Color color,
                  bool wrap = false);
void tooltip(const std::string& text);

}  // namespace ui::richview
