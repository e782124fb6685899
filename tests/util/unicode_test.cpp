#include "util/unicode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeLower, FullDefaultMapping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Hello World 42!", "hello world 42!"},
      {"\xC3\x84rger", "\xC3\xA4rger"},         // Ärger
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ -> i + U+0307
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},          // ΟΔΟΣ -> οδος (final)
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},      // ΣΑ: sigma not final
      {"\xCE\x91\xCE\xA3 x", "\xCE\xB1\xCF\x82 x"},  // final before a blank
      {"I", "i"},                                    // no Turkish dotless rule
      {"a\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},  // bad byte lowered as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(util::to_lower(c.in), c.out) << c.in;
}

TEST(UnicodeLower, LongTextThenShortAndExpandingText) {
  // The work buffers are kept between calls: a long text, each İ growing
  // by a unit, then a short one that must not see what the long one left.
  std::string long_in, long_out;
  for (int i = 0; i < 700; ++i) {
    long_in += "\xC4\xB0\xC3\x84";      // İÄ
    long_out += "i\xCC\x87\xC3\xA4";  // i + U+0307, ä
  }
  EXPECT_EQ(util::to_lower(long_in), long_out);
  EXPECT_EQ(util::to_lower("\xC3\x84"), "\xC3\xA4");
  EXPECT_EQ(util::to_lower(long_in + "\xCE\xA3"), long_out + "\xCF\x82");  // final sigma
}

TEST(UnicodeAscii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(util::ascii_lower("VIP \xC3\x84"), "vip \xC3\x84");
  EXPECT_TRUE(util::ascii_iequals("ViP", "vip"));
  EXPECT_FALSE(util::ascii_iequals("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(util::ascii_iequals("vip", "vips"));
}

TEST(UnicodeRepair, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA4", "\xC3\xA4"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated 3-byte sequence: one
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::repair_utf8(c.in), c.out);
    EXPECT_EQ(util::is_valid_utf8(c.in), c.in == c.out);
    EXPECT_TRUE(util::is_valid_utf8(util::repair_utf8(c.in)));
  }
}

TEST(UnicodeWhiteSpace, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(util::trim_white_space("  \t\nx y\r\n"), "x y");
  EXPECT_EQ(util::trim_white_space("\xC2\xA0\xE2\x80\x83z\xE3\x80\x80"),
            "z");  // NBSP, em space, ideographic
  EXPECT_EQ(util::trim_white_space("\xE2\x80\x8Bz"),
            "\xE2\x80\x8Bz");  // zero width space is not white space
  EXPECT_EQ(util::trim_white_space("   "), "");
  EXPECT_EQ(util::trim_white_space("x\xFF"), "x\xFF");
}

TEST(UnicodeColumns, Widths) {
  EXPECT_EQ(util::column_width(U'a'), 1);
  EXPECT_EQ(util::column_width(U'\u0301'), 0);
  EXPECT_EQ(util::column_width(U'\u4E2D'), 2);
}

}  // namespace
