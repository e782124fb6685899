/*
 * Checks which characters the class escapes accept in Unicode and ASCII mode, and how Regex
 * reports positions: byte offsets into the text for matches and groups, and npos for a group that
 * took no part or a name that does not exist.
 */
#include "regex/regex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using regex::Classes;
using regex::Regex;

TEST(Regex, ClassesFollowTheChosenMode) {
  struct Case {
    const char* pattern;
    std::string text;
    bool unicode;
    bool ascii;
  };
  const Case cases[] = {
      {"^\\d+$", "\u0663\u0664", true, false},  // Arabic-Indic digits
      {"^\\d+$", "34", true, true},
      {"^\\w+$", "caf\u00e9", true, false},
      {"^a\\sb$", "a\u00a0b", true, false},       // no-break space
      {"\\bt\\b", "\u00e9t\u00e9", false, true},  // ASCII \b sees é as a non-word character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern).matches(c.text), c.unicode) << c.pattern << " " << c.text;
    EXPECT_EQ(Regex(c.pattern, Classes::Ascii).matches(c.text), c.ascii)
        << c.pattern << " " << c.text;
  }
}

TEST(Regex, OffsetsAreBytesAndGroupsMayBeUnset) {
  Regex re("(a)|(\u00e9)");
  Regex::Match m;
  ASSERT_TRUE(re.find("x\u00e9", 0, m));
  // The x takes byte 0 and é two bytes in UTF-8, so the match runs from 1 to 3.
  EXPECT_EQ(m.start, 1u);
  EXPECT_EQ(m.end, 3u);
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].first, std::string_view::npos);
  EXPECT_EQ(m.groups[1].first, 1u);
  // An empty pattern steps over whole characters, never inside one.
  EXPECT_EQ(Regex("").find_all("\u00e9a").size(), 3u);
}

TEST(Regex, NamedGroupsGiveTheirPositions) {
  Regex re("(?P<first>a)(b)?(?P<third>c)");
  EXPECT_EQ(re.group_index("first"), 0u);
  // Indexes start at zero with the first group, and the unnamed (b) still takes one.
  EXPECT_EQ(re.group_index("third"), 2u);
  EXPECT_EQ(re.group_index("missing"), std::string_view::npos);
}

}  // namespace
