/*
 * Turns a mail's styled spans into one drawable text and finds what lies under the pointer.
 * build_inline_run formats each span with span_style and gathers pieces and click targets;
 * layout_run then places the run's characters one by one. A click goes the other way: char_at
 * turns a point into a character index, and target_at looks that index up in the run. A layout
 * must therefore be used with the run it was made from.
 */
#include "ui/reading/inline_text.hpp"

#include <algorithm>
#include <cmath>

#include "util/unicode.hpp"

namespace ui::reading {

namespace {

// Undoes the sRGB curve, since luminance is a sum of linear light. The curve is a straight line
// near black, hence the two cases.
double channel_luminance(uint8_t byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(theme::Color c) {
  return 0.2126 * channel_luminance(c.r) + 0.7152 * channel_luminance(c.g) +
         0.0722 * channel_luminance(c.b);
}

uint8_t blend(uint8_t c, uint8_t d) {
  return static_cast<uint8_t>(std::clamp(std::lround(c * 0.65 + d * 0.35), 0L, 255L));
}

}  // namespace

double contrast_ratio(theme::Color a, theme::Color b) {
  double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so argument order doesn't matter and the result runs from 1 to
  // 21 (white and black: 1.05 / 0.05).
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

TextFormat span_style(const doc::Span& span, const BaseStyle& base, theme::Color default_color,
                      theme::Color background, theme::Color code_background) {
  TextFormat f;
  float size = base.size;
  // A size that isn't a number counts as none, so it can't spread into the
  // layout.
  if (span.size && std::isfinite(*span.size))
    size = base.size * std::clamp(*span.size, 0.72f, 1.8f);
  f.size = size;
  f.family = base.family;
  // Code wins over bold. The point comes off after scaling: a size of 0.5 on a base of 14 is
  // raised to 0.72, or 10.08, and drawn at 9.08.
  if (span.code) {
    f.family = Family::Monospace;
    f.size = size - 1;
    f.background = code_background;
  } else if (span.bold) {
    f.family = Family::Bold;
  }
  f.italic = span.italic;
  f.color = default_color;
  if (span.color) {
    const theme::Color c{span.color->r, span.color->g, span.color->b, 255};
    const theme::Color against = span.code ? code_background : background;
    const double ratio = contrast_ratio(c, theme::Color{against.r, against.g, against.b, 255});
    // From 4.5 up the mail's colour stands, from 3 it is mixed 65 to 35 with the default, and
    // below 3 the default set above stays.
    if (ratio >= 4.5)
      f.color = c;
    else if (ratio >= 3)
      f.color = {blend(c.r, default_color.r), blend(c.g, default_color.g),
                 blend(c.b, default_color.b), blend(c.a, default_color.a)};
  }
  return f;
}

InlineRun build_inline_run(const std::vector<doc::Span>& spans, const BaseStyle& base,
                           const InlineColors& colors, const SpanItems& items) {
  InlineRun run;
  size_t chars = 0;
  // Text in the same format as the last piece joins that piece, so targets can't refer to pieces;
  // they use chars, the running count over the whole run.
  auto append = [&](std::string_view text, const TextFormat& format) {
    if (text.empty()) return;
    chars += util::char_count(text);
    if (!run.pieces.empty() && run.pieces.back().format == format)
      run.pieces.back().text += text;
    else
      run.pieces.push_back({std::string(text), format});
  };
  const theme::Color underline = theme::with_alpha(colors.link, 90);

  for (const auto& span : spans) {
    if (span.link) {
      TextFormat f = span_style(span, base, colors.link, colors.card, colors.code_background);
      f.underline = underline;
      const size_t begin = chars;
      append(span.text, f);
      run.targets.push_back({begin, chars, InlineTarget::Kind::Link, *span.link});
      continue;
    }
    const TextFormat plain =
        span_style(span, base, colors.text, colors.card, colors.code_background);
    const std::string_view text = span.text;
    size_t at = 0;
    for (const auto& item : items(span)) {
      // Offsets are bytes of span.text. An item that is empty, runs past the end or starts inside
      // the last accepted one gets no target.
      if (item.start < at || item.end > text.size() || item.end <= item.start) continue;
      append(text.substr(at, item.start - at), plain);
      TextFormat f = span_style(span, base, colors.link, colors.card, colors.code_background);
      const size_t begin = chars;
      const std::string_view item_text = text.substr(item.start, item.end - item.start);
      if (item.kind == doc::QuickCopyKind::Link || item.kind == doc::QuickCopyKind::Email) {
        f.underline = underline;
        append(item_text, f);
        std::string target(item_text);
        if (item.kind == doc::QuickCopyKind::Link && target.starts_with("www."))
          target = "https://" + target;
        run.targets.push_back({begin, chars,
                               item.kind == doc::QuickCopyKind::Link ? InlineTarget::Kind::Link
                                                                     : InlineTarget::Kind::Email,
                               std::move(target)});
      } else {
        f.background = colors.tint;
        append(item_text, f);
        TextFormat glyph_format = plain;
        glyph_format.family = Family::Proportional;
        glyph_format.size = base.size * 0.82f;
        glyph_format.color = colors.muted;
        glyph_format.background.reset();
        glyph_format.italic = false;
        glyph_format.centred = true;
        // The thin spaces aren't ' ', so layout_run treats the glyph as part of the item's last
        // word. The target's range takes the glyph in, making it clickable: a 4-character item at
        // 3 gets 3 to 10, but only the item is copied.
        append("\u2009\uE09E\u2009", glyph_format);
        run.targets.push_back(
            {begin, chars, InlineTarget::Kind::Copy, std::string(item_text), item.kind});
      }
      at = item.end;
    }
    append(text.substr(std::min(at, text.size())), plain);
  }
  return run;
}

TextLayout layout_run(const InlineRun& run, float wrap_width, const TextMeasure& measure) {
  TextLayout out;
  out.wrap_width = wrap_width;
  const float limit = std::max(wrap_width, 1.0f);

  // Every character with its width first, so a word's whole width is known
  // before it is placed.
  std::vector<char32_t> codes;
  std::vector<float> heights_of;
  for (uint32_t p = 0; p < run.pieces.size(); ++p) {
    const Piece& piece = run.pieces[p];
    const float height = measure.line_height(piece.format);
    size_t pos = 0;
    while (pos < piece.text.size()) {
      const size_t begin = pos;
      char32_t c = util::next_code_point(piece.text, pos);
      if (c == '\t') c = ' ';
      LaidChar ch;
      ch.piece = p;
      ch.byte = static_cast<uint32_t>(begin);
      ch.bytes = static_cast<uint32_t>(pos - begin);
      ch.width = c == '\n' ? 0 : measure.advance(piece.format, c);
      out.chars.push_back(ch);
      codes.push_back(c);
      heights_of.push_back(height);
    }
  }

  std::vector<float> heights(1, 0);
  float x = 0;
  auto new_line = [&] {
    heights.push_back(0);
    x = 0;
  };
  for (size_t i = 0; i < out.chars.size(); ++i) {
    const char32_t c = codes[i];
    LaidChar& ch = out.chars[i];
    const bool starts_word =
        c != ' ' && c != '\n' && (i == 0 || codes[i - 1] == ' ' || codes[i - 1] == '\n');
    // With characters 10 wide and a limit of 100, "hello " ends at 60 and "world" needs 50 more,
    // so it starts the next line and out.width stays 50.
    if (starts_word && x > 0) {
      float word = 0;
      for (size_t j = i; j < codes.size() && codes[j] != ' ' && codes[j] != '\n'; ++j)
        word += out.chars[j].width;
      // A word that fits on a line of its own goes to the next one whole.
      if (x + word > limit && word <= limit) new_line();
    }
    // Within a word wider than the line: cut between characters.
    if (c != ' ' && c != '\n' && x > 0 && x + ch.width > limit) new_line();
    // A blank doesn't wrap and may stand past the limit. A character wider than the line is still
    // placed once x is 0.
    ch.x = x;
    ch.line = static_cast<uint32_t>(heights.size() - 1);
    heights.back() = std::max(heights.back(), heights_of[i]);
    x += ch.width;
    // The line feed has its own entry on the line it ends, which gives an empty line its height.
    // After a final one comes a last line of height 0.
    if (c == '\n')
      new_line();
    else if (c != ' ')
      out.width = std::max(out.width, x);
  }
  float y = 0;
  for (float h : heights) {
    out.lines.push_back({y, h});
    y += h;
  }
  out.height = y;
  return out;
}

std::optional<size_t> char_at(const TextLayout& layout, float x, float y) {
  if (layout.chars.empty()) return std::nullopt;
  if (x < -1 || y < -1 || x > layout.width + 1 || y > layout.height + 1) return std::nullopt;
  // Takes the last line starting at or above y, then its last character whose left edge is at or
  // before x: with edges at 0, 10 and 20, x = 14 gives the second. A line without characters gives
  // nothing.
  uint32_t line = 0;
  for (uint32_t i = 0; i < layout.lines.size(); ++i)
    if (y >= layout.lines[i].y) line = i;
  std::optional<size_t> best;
  for (size_t i = 0; i < layout.chars.size(); ++i) {
    const LaidChar& c = layout.chars[i];
    if (c.line != line) continue;
    if (!best) best = i;
    if (x >= c.x) best = i;
  }
  return best;
}

// Ranges are half-open, so a link without text is never hit. The pointer is into run.targets and
// lasts only while that vector is unchanged.
const InlineTarget* target_at(const InlineRun& run, size_t character) {
  for (const auto& t : run.targets)
    if (character >= t.begin && character < t.end) return &t;
  return nullptr;
}

}  // namespace ui::reading
