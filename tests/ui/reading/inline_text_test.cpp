/*
 * Follows message text from styled spans to characters on lines. span_style() picks font and
 * colours for one span, and build_inline_run() cuts spans into formatted pieces and records what
 * can be clicked as ranges of characters. layout_run() then gives each character a line and a
 * position, and char_at() leads from a point back to a character. Detection and character widths
 * are passed in, so no real fonts are needed.
 */
#include "ui/reading/inline_text.hpp"

#include <gtest/gtest.h>

#include "util/unicode.hpp"

namespace ui::reading {
namespace {

using theme::Color;
using theme::rgb;

const Color kWhite = rgb(0xFFFFFF), kText = rgb(0x111111), kCode = rgb(0xF3F4F6);

TEST(SpanStyle, ContrastDecidesTheColour) {
  doc::Span s{"x"};
  // A colour with a contrast below 3 gives way to the normal text colour, one between 3 and 4.5 is
  // mixed with it, and a stronger one is used as it is.
  s.color = doc::Rgb{255, 255, 255};  // ratio 1 on white
  EXPECT_EQ(span_style(s, {}, kText, kWhite, kCode).color, kText);
  s.color = doc::Rgb{0x88, 0x88, 0x88};  // between 3 and 4.5
  const double r = contrast_ratio(rgb(0x888888), kWhite);
  // These two make sure that the sample grey lies in the mixing range; outside it the expectation
  // below would test another rule.
  ASSERT_GE(r, 3);
  ASSERT_LT(r, 4.5);
  // 0x88 × 0.65 + 0x11 × 0.35 = 94.35
  EXPECT_EQ(span_style(s, {}, kText, kWhite, kCode).color, (Color{94, 94, 94, 255}));
  s.color = doc::Rgb{0, 0, 0};
  EXPECT_EQ(span_style(s, {}, kText, kWhite, kCode).color, rgb(0x000000));
}

TEST(SpanStyle, SizesFamiliesAndCode) {
  doc::Span s{"x"};
  // The span's size multiplies the base size and is held between 0.72 and 1.8, so 3.0 gives 14 ×
  // 1.8 = 25.2.
  s.size = 3.0f;
  EXPECT_FLOAT_EQ(span_style(s, {Family::Proportional, 14}, kText, kWhite, kCode).size, 14 * 1.8f);
  s.size = 0.5f;
  EXPECT_FLOAT_EQ(span_style(s, {Family::Proportional, 14}, kText, kWhite, kCode).size, 14 * 0.72f);
  s.size = std::nullopt;
  s.code = true;
  s.bold = true;
  // Code wins over bold: the family is monospace, and the size is 13 beside text of 14.
  const auto code = span_style(s, {Family::Proportional, 14}, kText, kWhite, kCode);
  EXPECT_EQ(code.family, Family::Monospace);
  EXPECT_FLOAT_EQ(code.size, 13);
  EXPECT_EQ(code.background, kCode);
  s.code = false;
  s.italic = true;
  const auto bold = span_style(s, {Family::Proportional, 14}, kText, kWhite, kCode);
  EXPECT_EQ(bold.family, Family::Bold);
  EXPECT_TRUE(bold.italic);
}

const InlineColors kColors{kText, rgb(0x2563EB), rgb(0x888888), rgb(0xEEF2FF), kWhite, kCode};

// The detector returns a reference, so the list has to outlive the call; it sits in a vector
// shared by all copies of the lambda. The next call overwrites it, so a result must be used before
// another span is examined.
SpanItems detect() {
  return [cache = std::make_shared<std::vector<doc::QuickCopy>>()](
             const doc::Span& s) -> const std::vector<doc::QuickCopy>& {
    *cache = doc::detect_quick_copies(s.text);
    return *cache;
  };
}

TEST(InlineRun, CodesLinksAndAddresses) {
  const std::vector<doc::Span> spans{
      {"Your code is 483920, see www.example.com or write ann@example.com"}};
  const auto run = build_inline_run(spans, {}, kColors, detect());
  ASSERT_EQ(run.targets.size(), 3u);
  EXPECT_EQ(run.targets[0].kind, InlineTarget::Kind::Copy);
  EXPECT_EQ(run.targets[0].text, "483920");
  // Positions count characters from the start of the run, and the words before the code take 13.
  EXPECT_EQ(run.targets[0].begin, 13u);
  // The code and its copy glyph with thin spaces: 6 + 3 characters.
  EXPECT_EQ(run.targets[0].end, 22u);
  EXPECT_EQ(run.targets[1].kind, InlineTarget::Kind::Link);
  EXPECT_EQ(run.targets[1].text, "https://www.example.com");
  EXPECT_EQ(run.targets[2].kind, InlineTarget::Kind::Email);
  EXPECT_EQ(run.targets[2].text, "ann@example.com");
  // The code piece sits on the tint; the link is underlined.
  bool tinted = false, underlined = false;
  for (const auto& p : run.pieces) {
    tinted = tinted || (p.text == "483920" && p.format.background == kColors.tint);
    underlined = underlined || (p.text == "www.example.com" && p.format.underline.has_value());
  }
  EXPECT_TRUE(tinted);
  EXPECT_TRUE(underlined);
}

TEST(InlineRun, ALinkIsOneTargetWhateverItHolds) {
  doc::Span link{"Call 555-123-4567 code 483920"};
  link.link = "https://example.com/x";
  const auto run = build_inline_run({link}, {}, kColors, detect());
  ASSERT_EQ(run.targets.size(), 1u);
  EXPECT_EQ(run.targets[0].begin, 0u);
  // The code inside would be a target of its own in plain text. Here nothing is added to the text
  // either, so the range ends at its own length in characters.
  EXPECT_EQ(run.targets[0].end, util::char_count(link.text));
}

// Every character 10 wide, lines 20 high.
class FixedMeasure : public TextMeasure {
 public:
  float advance(const TextFormat&, char32_t) const override { return 10; }
  float line_height(const TextFormat&) const override { return 20; }
};

TEST(Layout, WrapsAtWordsAndFindsCharacters) {
  InlineRun run;
  run.pieces.push_back({"aaa bbb ccccccccccccc", {}});
  // A width of 65 holds six characters. The second line takes "bbb", the space and two letters of
  // the long word, characters 4 to 9; the next takes 10 to 15 and the last 16 to 20.
  const auto layout = layout_run(run, 65, FixedMeasure());
  ASSERT_EQ(layout.chars.size(), 21u);
  EXPECT_EQ(layout.chars[4].line, 1u);  // "bbb" moved down whole
  EXPECT_EQ(layout.chars[4].x, 0);
  // A word wider than the line is cut where the line ends.
  EXPECT_EQ(layout.chars[9].line, 1u);
  EXPECT_EQ(layout.chars[10].line, 2u);
  EXPECT_EQ(layout.chars[10].x, 0);
  EXPECT_EQ(layout.chars[16].line, 3u);
  EXPECT_EQ(layout.lines.size(), 4u);
  EXPECT_EQ(layout.height, 80);
  EXPECT_EQ(char_at(layout, 25, 5), 2u);
  EXPECT_EQ(char_at(layout, 5, 25), 4u);
  // Points beside or above the text give no character instead of the nearest one.
  EXPECT_FALSE(char_at(layout, 200, 5));
  EXPECT_FALSE(char_at(layout, 10, -3));
  InlineRun lines;
  lines.pieces.push_back({"ab\ncd", {}});
  const auto two = layout_run(lines, 500, FixedMeasure());
  // The line break keeps an entry of its own at index 2, so indexes still match the text and "c"
  // is 3.
  EXPECT_EQ(two.chars[3].line, 1u);
  EXPECT_EQ(two.chars[3].x, 0);
}

}  // namespace
}  // namespace ui::reading
