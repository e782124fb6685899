/*
 * Checks the helpers that turn names, dates, recipient lists and byte counts into the text and
 * colours the mail window shows. Nearly every test walks a table of inputs with the exact output
 * wanted, and prints the input on failure so the bad row can be found. Tests that read a clock
 * time run on the LocalDates fixture, which sets the zone first, and they build their instants
 * with local_time. The rest need no zone and no shared state.
 */
#include "ui/mod/format.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/mod/local_time.hpp"

namespace ui::mod {
namespace {

using testing::local_time;

// The expected texts name wall-clock hours and weekdays, so the zone has to be set before a test
// makes its first instant. One row also relies on a zone whose clocks go forward on 9 March 2025.
class LocalDates : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_zone(); }
};

// A piece counts as a word only if it starts with a letter: "1st", "-x" and "(y)" are dropped
// whole, not trimmed. A name without such a piece gives an empty list.
TEST(NameWords, CutsAtBlanksStopsAndAtSigns) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"john.smith", {"john", "smith"}},
      {"john@smith", {"john", "smith"}},
      {"john smith", {"john", "smith"}},
      {"john\u3000smith", {"john", "smith"}},  // ideographic space is white space too
      {"smith, john", {"smith,", "john"}},     // a comma doesn't split
      {"jean-luc", {"jean-luc"}},
      {"1st place", {"place"}},
      {"-x (y) zoe", {"zoe"}},
      {"\u00C9mile z", {"\u00C9mile", "z"}},
      {"\u5F20\u4F1F", {"\u5F20\u4F1F"}},  // CJK letters are alphabetic
      {" .@ 12 3.4 ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(name_words(c.name), c.words) << c.name;
}

// One word gives its first two letters, or one if that is all it has. Several words give the first
// letter of the first and of the last, and no word at all gives "?".
TEST(Avatar, InitialsFromTheWords) {
  struct Case {
    const char* name;
    const char* initials;
  };
  const Case cases[] = {
      {"", "?"},
      {"123 456", "?"},
      {"a", "A"},
      {"madonna", "MA"},
      {"ada lovelace byron", "AB"},
      {"john.smith@example.com", "JC"},  // four words: first and last
      {"\u00E9mile zola", "\u00C9Z"},
      {"\u00DF", "SS"},  // full upper-casing, not one code point for one
  };
  for (const auto& c : cases) EXPECT_EQ(avatar_for(c.name).initials, c.initials) << c.name;
}

TEST(Avatar, Colours) {
  // The empty name leaves FNV-1a at its starting value 0x811C9DC5, and 0xC5 mod 8 is 5.
  EXPECT_EQ(avatar_for("").first_index, 5);
  // FNV-1a of "a" is 0xE40C292C; 0x2C mod 8 is 4.
  const Avatar a = avatar_for("a");
  EXPECT_EQ(a.first_index, 4);
  EXPECT_EQ(a.first, (Rgba8{0x4F, 0x46, 0xE5, 255}));

  // The second end comes from the name with "~" appended: #E11D48 here.
  EXPECT_EQ(a.second, (Rgba8{0xE1, 0x1D, 0x48, 255}));
  // The ends must differ here too, or the avatar would be one flat colour.
  EXPECT_NE(avatar_for("").second, avatar_for("").first);
}

// The values fit 0.5 + (x + y) / (4 * r), with x and y measured from the centre and the result
// held at 1: (100, 100, 10) would otherwise give 5.5.
TEST(Avatar, MixFactorRunsDiagonally) {
  EXPECT_FLOAT_EQ(avatar_mix(0, 0, 10), 0.5f);
  EXPECT_FLOAT_EQ(avatar_mix(-10, -10, 10), 0.0f);
  EXPECT_FLOAT_EQ(avatar_mix(10, 10, 10), 1.0f);
  EXPECT_FLOAT_EQ(avatar_mix(10, -10, 10), 0.5f);
  EXPECT_FLOAT_EQ(avatar_mix(100, 100, 10), 1.0f);
}

// "%-" drops the leading zero, and both midnight and noon show hour 12. An unknown code such as
// "%q" and a lone "%" at the end come through as written.
TEST_F(LocalDates, FormatLocalCodes) {
  struct Case {
    int64_t when;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {local_time(2025, 3, 9, 0, 5), "%A %a %-I:%M %p", "Sunday Sun 12:05 AM"},
      {local_time(2025, 3, 8, 12, 0), "%A %-I %p", "Saturday 12 PM"},
      {local_time(2025, 3, 4, 9, 5), "%m/%d %I|%-m/%-d %-I", "03/04 09|3/4 9"},
      {local_time(2025, 3, 4, 9, 5), "100%% %q %", "100% %q %"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_local(local_date(c.when), c.format), c.text);
}

TEST_F(LocalDates, FullDateText) {
  EXPECT_EQ(full_date_text(local_time(2025, 3, 4, 9, 5)), "Tue 3/4/2025 9:05 AM");
  EXPECT_EQ(full_date_text(local_time(2025, 12, 25, 23, 59)), "Thu 12/25/2025 11:59 PM");
}

// The same day shows the time, one to six days back the weekday and time, other days of this year
// the weekday and date, and another year the full date. Days are counted by calendar date, so
// 23:59 last night already gets its weekday.
TEST_F(LocalDates, ListDateText) {
  const int64_t now = local_time(2025, 3, 5, 10, 0);  // a Wednesday
  struct Case {
    int64_t when;
    int64_t now;
    const char* text;
  };
  const Case cases[] = {
      {local_time(2025, 3, 5, 0, 0), now, "12:00 AM"},
      {local_time(2025, 3, 5, 13, 7), now, "1:07 PM"},
      {local_time(2025, 3, 4, 23, 59), now, "Tue 11:59 PM"},
      {local_time(2025, 2, 27, 8, 0), now, "Thu 8:00 AM"},  // six days back
      {local_time(2025, 2, 26, 8, 0), now, "Wed 2/26"},     // seven days back
      {local_time(2025, 3, 6, 8, 0), now, "Thu 3/6"},       // tomorrow
      {local_time(2024, 12, 31, 8, 0), now, "12/31/2024"},
      {local_time(2026, 1, 1, 0, 30), local_time(2025, 12, 31, 22, 0), "1/1/2026"},
      // Across the clocks going forward (9 March 2025): still calendar days.
      {local_time(2025, 3, 8, 23, 0), local_time(2025, 3, 10, 0, 30), "Sat 11:00 PM"},
      // Beyond what a local date can hold: counts as now.
      {int64_t{1} << 62, now, "10:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_date_text(c.when, c.now), c.text) << c.when;
}

TEST(Recipients, JoinNamesAndBareAddresses) {
  EXPECT_EQ(join_recipients({{"Ann Lee", "ann@x.org"}, {"", "bob@x.org"}}),
            "Ann Lee <ann@x.org>; bob@x.org");
  EXPECT_EQ(join_recipients({}), "");
}

// Commas and semicolons both separate, and empty pieces between them are skipped. Text holding no
// address parses to an empty list and isn't an error.
TEST(Recipients, ParseTypedText) {
  using R = model::Recipient;
  struct Case {
    std::string text;
    std::vector<R> want;
  };
  const Case cases[] = {
      {"bob@x.org", {{"", "bob@x.org"}}},
      {"a@x.org;; ,b@x.org", {{"", "a@x.org"}, {"", "b@x.org"}}},
      {"a@x.org, \"Ann Lee\" <ann@x.org>", {{"", "a@x.org"}, {"Ann Lee", "ann@x.org"}}},
      {"Ann < ann@x.org > ", {{"Ann", "ann@x.org"}}},
      {"<a@x.org>>", {{"", "a@x.org>"}}},  // the last ">" closes the address
      {"  ;  ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto got = parse_recipients(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().full();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// One bad piece fails the whole text, even between good addresses, and is quoted with its outer
// blanks trimmed. Control characters are refused in the name as well as the address, since a line
// break there could begin a new header or SMTP line.
TEST(Recipients, FirstInvalidPieceIsQuoted) {
  struct Case {
    std::string text;
    std::string piece;
  };
  const Case cases[] = {
      {"a@x.org, nobody , c@x.org", "nobody"},
      {"Ann <>", "Ann <>"},
      {"x>y <a @x.org", "x>y <a @x.org"},  // its ">" comes first: a bare address with a blank
      {"a@x.org\r\nRCPT TO:<evil@y.org>", "a@x.org\r\nRCPT TO:<evil@y.org>"},
      {"Ann <a@x.org\nBcc: e@y.org>", "Ann <a@x.org\nBcc: e@y.org>"},
      {"Ann\r\nBcc: e@y.org <a@x.org>", "Ann\r\nBcc: e@y.org <a@x.org>"},
      {std::string("a@x.org\0b", 9), std::string("a@x.org\0b", 9)},
      {"a\x7F@x.org", "a\x7F@x.org"},
      {"a\x1B@x.org", "a\x1B@x.org"},
  };
  for (const auto& c : cases) {
    auto got = parse_recipients(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message(), "\"" + c.piece + "\" isn't a valid email address");
  }
}

// The unit is picked from the exact count before rounding, so 1048575 stays in KB and reads "1024
// KB". KB has no decimals, MB one and GB two. GB is the largest unit, and negative counts stay in
// bytes.
TEST(FormatSize, Table) {
  struct Case {
    int64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 B"},
      {-5, "-5 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // 1.5 ties to even
      {2560, "2 KB"},  // 2.5 too
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {int64_t{5} << 40, "5120.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace ui::mod
