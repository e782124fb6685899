// Shortcuts, first names, fill-ins and shortcut matching.
#include <gtest/gtest.h>

#include "snippets/snippets.hpp"

namespace {

using snippets::Snippet;

TEST(NormalizeShortcut, AsStored) {
  // Letters, digits, hyphens and underscores stay; the rest, semicolons and inner spaces included,
  // is dropped. Digits are meant broadly, since "²" and "Ⅻ" survive. Lower-casing looks at the
  // position in the word: the last sigma of "ΣΑΣ" becomes "ς" and the first "σ".
  const std::pair<const char*, const char*> cases[] = {
      {"; Thanks!", "thanks"}, {";;re-order", "re-order"},
      {"  a b_c  ", "ab_c"},   {"Ünïcode²", "ünïcode²"},
      {"x;y", "xy"},           {";;;", ""},
      {"ΣΑΣ", "σας"},          {"Ⅻ-9", "ⅻ-9"},
  };
  for (const auto& [typed, want] : cases)
    EXPECT_EQ(snippets::normalize_shortcut(typed), want) << typed;
}

TEST(FirstNameOf, GivenNameFirst) {
  // The first word after the first comma wins, or the first word of the whole name when nothing
  // follows the comma. Words end at white space, so "Lee, Ann, PhD" gives "Ann," with its comma,
  // and "Lee,  " gives "Lee,".
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Lee", "Ann"}, {"  Ann  ", "Ann"}, {"Lee, Ann Marie", "Ann"},
      {"Lee,  ", "Lee,"}, {"", ""},           {"Lee, Ann, PhD", "Ann,"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(snippets::first_name_of(name), want) << name;
}

TEST(FillPlaceholders, ValuesInOrder) {
  const util::Zone utc = *util::find_zone("UTC");
  const int64_t monday_march_3 = 1741003200;  // 2025-03-03 12:00 UTC
  // The subject contains a placeholder to pin the order: it is put in before {today} is replaced,
  // so the date appears inside it. The padded values check trimming.
  const snippets::SnippetContext full{"Lee, Ann", " Bo Berg ", " Re {today} "};
  const snippets::SnippetContext empty{};
  struct Case {
    const char* text;
    const snippets::SnippetContext& context;
    const char* want;
  };
  // A placeholder whose value is empty stays in the text instead of leaving a gap, and names match
  // in lower case only.
  const Case cases[] = {
      {"Hi {first_name} ({name}), {my_first_name}/{my_name}: {subject}", full,
       "Hi Ann (Lee, Ann), Bo/Bo Berg: Re Monday, March 3"},
      {"{today}", empty, "Monday, March 3"},
      {"{first_name}{name}{my_first_name}{my_name}{subject}", empty,
       "{first_name}{name}{my_first_name}{my_name}{subject}"},
      {"{FIRST_NAME} {Today}", full, "{FIRST_NAME} {Today}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(snippets::fill_placeholders_at(c.text, c.context, monday_march_3, utc), c.want)
        << c.text;
  // The day is the zone's: 23:30 UTC is already the next day in Tokyo.
  EXPECT_EQ(
      snippets::fill_placeholders_at("{today}", empty, 1741044600, *util::find_zone("Asia/Tokyo")),
      "Tuesday, March 4");
}

TEST(MatchShortcut, TypedWordAndWhiteSpace) {
  const Snippet own{"s1", "Own", "thanks", "", "", "", "own", false};
  const Snippet caps{"s2", "Caps", "Sig", "", "", "", "caps", false};
  const Snippet team{"team:t", "t", "thanks", "", "", "", "team", true};
  // An empty shortcut at the head of the list would answer a semicolon typed alone if empty words
  // were not refused.
  const Snippet none{"s3", "None", "", "", "", "", "none", false};
  const std::vector<Snippet> list{none, own, caps, team};
  struct Case {
    const char* what;
    std::string body;
    size_t cursor;
    std::optional<size_t> position;
    std::string body_of_match;
  };
  // The position is that of the semicolon, and the cursor stands just after the white space that
  // ends the word: in "Hi ;thanks " they are 3 and 11. Offsets don't count bytes: "ü" and "ß" take
  // two each, yet the semicolon after "Grüße " is at 6, not 8. The semicolon must open the text or
  // follow white space. A cursor of 99 is treated as the end of the body.
  const Case cases[] = {
      {"at the start", ";thanks ", 8, 0, "own"},
      {"after text", "Hi ;thanks ", 11, 3, "own"},
      {"stored with capitals", "x ;sig ", 7, 2, "caps"},
      {"typed with capitals", ";SIG\t", 5, 0, "caps"},
      {"a line feed", "a\n;thanks\n", 10, 2, "own"},
      {"non-ASCII before", "Grüße ;thanks ", 14, 6, "own"},
      {"text after the cursor", ";thanks more", 8, 0, "own"},
      {"no white space typed", ";thanks", 7, std::nullopt, ""},
      {"cursor inside the word", ";thanks ", 4, std::nullopt, ""},
      {"semicolon alone", "a ; ", 4, std::nullopt, ""},
      {"unknown word", ";nope ", 6, std::nullopt, ""},
      {"no semicolon", "thanks ", 7, std::nullopt, ""},
      {"a semicolon inside the word", "x;thanks ", 9, std::nullopt, ""},
      {"empty body", "", 0, std::nullopt, ""},
      {"cursor past the end", ";thanks ", 99, 0, "own"},
  };
  for (const auto& c : cases) {
    auto got = snippets::match_shortcut(c.body, c.cursor, list);
    ASSERT_EQ(got.has_value(), c.position.has_value()) << c.what;
    // Past the check above both are set or both are empty, so the lines below can read the
    // expected position too.
    if (!got) continue;
    EXPECT_EQ(got->position, *c.position) << c.what;
    EXPECT_EQ(got->snippet.body, c.body_of_match) << c.what;
  }
  EXPECT_FALSE(snippets::match_shortcut(";thanks ", 8, {}));
  // The team snippet is put first here, so list order decides and not who owns the snippet.
  EXPECT_EQ(snippets::match_shortcut(";thanks ", 8, {team, own})->snippet.body, "team")
      << "the first in the list wins";
}

}  // namespace
