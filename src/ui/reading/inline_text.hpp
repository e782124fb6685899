// A run of spans as one wrapped text: the pieces it is drawn from (each with
// its own font, size, colour, background and underline), the clickable
// targets counted in characters of the whole text, and a word-wrapping layout
// that remembers where every character stands, so the view finds the
// character and target under the pointer without a widget per piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/doc/document.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/theme/palette.hpp"

namespace ui::reading {

enum class Family { Proportional, Monospace, Medium, Bold };

struct BaseStyle {
  Family family = Family::Proportional;
  float size = 14;
};

struct TextFormat {
  Family family = Family::Proportional;
  float size = 14;
  theme::Color color;
  std::optional<theme::Color> background;
  bool italic = false;
  std::optional<theme::Color> underline;  // a 1-point line in this colour
  bool centred = false;                   // set on the small copy glyph
  bool operator==(const TextFormat&) const = default;
};

// WCAG 2 contrast ratio of two opaque colours.
double contrast_ratio(theme::Color a, theme::Color b);

// A span's format: size clamped to 0.72 to 1.8 of the base, code in
// monospace a point smaller on the code background, bold in "bold", and the
// mail's colour only where it stays readable on the background.
TextFormat span_style(const doc::Span& span, const BaseStyle& base, theme::Color default_color,
                      theme::Color background, theme::Color code_background);

struct InlineTarget {
  enum class Kind { Link, Email, Copy };
  size_t begin = 0, end = 0;  // characters of the laid-out text
  Kind kind = Kind::Link;
  std::string text;  // address, mail address, or text to copy
  doc::QuickCopyKind copy_kind = doc::QuickCopyKind::Code;
  bool operator==(const InlineTarget&) const = default;
};

struct Piece {
  std::string text;
  TextFormat format;
};

struct InlineRun {
  std::vector<Piece> pieces;
  std::vector<InlineTarget> targets;
};

struct InlineColors {
  theme::Color text, link, muted, tint, card, code_background;
};

// The items found in a span's text (detect_quick_copies or a cache of it).
using SpanItems = std::function<const std::vector<doc::QuickCopy>&(const doc::Span&)>;

InlineRun build_inline_run(const std::vector<doc::Span>& spans, const BaseStyle& base,
                           const InlineColors& colors, const SpanItems& items);

// What the layout needs of the fonts.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual float advance(const TextFormat& format, char32_t c) const = 0;
  virtual float line_height(const TextFormat& format) const = 0;
};

struct LaidChar {
  float x = 0, width = 0;
  uint32_t line = 0;
  uint32_t piece = 0;
  uint32_t byte = 0;  // offset in the piece's text
  uint32_t bytes = 0;
};

struct LaidLine {
  float y = 0, height = 0;
};

struct TextLayout {
  std::vector<LaidChar> chars;
  std::vector<LaidLine> lines;
  float width = 0, height = 0;
  float wrap_width = 0;
};

// Breaks at blanks (a word wider than the line is cut between characters);
// "\n" starts a new line.
TextLayout layout_run(const InlineRun& run, float wrap_width, const TextMeasure& measure);

// The character under a point (relative to the text's top left): within the
// text's bounds grown by 1 on every side; left of a character's middle gives
// the character before it.
std::optional<size_t> char_at(const TextLayout& layout, float x, float y);
const InlineTarget* target_at(const InlineRun& run, size_t character);

}  // namespace ui::reading
