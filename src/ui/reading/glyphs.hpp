// The icon font's glyphs the reading pane writes into its label texts.
#pragma once

#include <string>

namespace ui::reading {

// The constants below are code points, not text; this turns one into the UTF-8 bytes a label
// needs.
std::string glyph(char32_t code_point);

// build_inline_run writes this code point out in a string literal, so both must change together.
inline constexpr char32_t kCopyGlyph = 0xE09E;
inline constexpr char32_t kHiddenPictureGlyph = 0xE0F6;
inline constexpr char32_t kLoadingPictureGlyph = 0xE0B2;
inline constexpr char32_t kTableGlyph = 0xE17D;
inline constexpr char32_t kCodeGlyph = 0xE093;
inline constexpr char32_t kHistoryGlyph = 0xE0B6;
// Shares its value with kHistoryGlyph.
inline constexpr char32_t kMenuGlyph = 0xE0B6;
inline constexpr char32_t kQuickCopyGlyph = 0xE412;
inline constexpr char32_t kBrowserGlyph = 0xE0B9;
inline constexpr char32_t kAttachmentGlyph = 0xE12D;
inline constexpr char32_t kTagGlyph = 0xE17F;
inline constexpr char32_t kRemoveTagGlyph = 0xE1B2;
inline constexpr char32_t kAddTagGlyph = 0xE13D;

}  // namespace ui::reading
