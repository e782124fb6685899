// Enter in lists and quotes, blocks put in with blank lines, and line
// markers; positions are characters.
#include <gtest/gtest.h>

#include "ui/format/markdown_edit.hpp"

namespace ui::format {
// Must stay in the namespace of TextEdit, because GoogleTest finds it by argument-dependent
// lookup. Printing the text through PrintToString escapes line feeds, which keeps a failure
// readable on one line.
void PrintTo(const TextEdit& e, std::ostream* os) {
  *os << ::testing::PrintToString(e.text) << " [" << e.start << ", " << e.end << ")";
}
}  // namespace ui::format

namespace {

using ui::format::MarkerKind;
using ui::format::TextEdit;

// In each case indent, marker and rest joined together give the line back, so nothing is lost when
// there is no marker. A tab is not taken as indentation, numbers have at most four digits, and a
// task box needs a space after it: "- [ ]" alone is a bullet whose rest is "[ ]".
TEST(ParseListMarker, Lines) {
  struct Case {
    const char* line;
    const char* indent;
    const char* marker;
    const char* rest;
    MarkerKind kind;
  };
  const Case cases[] = {
      {"  - item", "  ", "- ", "item", MarkerKind::Bullet},
      {"\t- item", "", "", "\t- item", MarkerKind::None},
      {"- [x] done", "", "- [x] ", "done", MarkerKind::Task},
      {"- [X] ", "", "- [X] ", "", MarkerKind::Task},
      {"- []", "", "- ", "[]", MarkerKind::Bullet},
      {"- [ ]", "", "- ", "[ ]", MarkerKind::Bullet},
      {"* a", "", "* ", "a", MarkerKind::Bullet},
      {"+ a", "", "+ ", "a", MarkerKind::Bullet},
      {"1234. a", "", "1234. ", "a", MarkerKind::Numbered},
      {"12345. a", "", "", "12345. a", MarkerKind::None},
      {"3) a", "", "3) ", "a", MarkerKind::Numbered},
      {"1.a", "", "", "1.a", MarkerKind::None},
      {"# Title", "", "# ", "Title", MarkerKind::Heading},
      {"###### six", "", "###### ", "six", MarkerKind::Heading},
      {"####### seven", "", "", "####### seven", MarkerKind::None},
      {"#tag", "", "", "#tag", MarkerKind::None},
      {"   ", "   ", "", "", MarkerKind::None},
      {"-", "", "", "-", MarkerKind::None},
  };
  for (const auto& c : cases) {
    const auto m = ui::format::parse_list_marker(c.line);
    EXPECT_EQ(m.indent, c.indent) << c.line;
    EXPECT_EQ(m.marker, c.marker) << c.line;
    EXPECT_EQ(m.rest, c.rest) << c.line;
    EXPECT_EQ(m.kind, c.kind) << c.line;
  }
}

// An empty optional means the edit doesn't apply, as in headings, inside an open fence, or with
// the cursor before the item's text. Otherwise the result holds the whole new text and the cursor.
// For "9. x" the cursor moves from 4 past the five characters of "\n10. " to 9.
TEST(ContinueList, EnterInItems) {
  struct Case {
    const char* what;
    std::string text;
    // Counted in characters, not bytes: "- é\n- ü" has 7 characters but 9 bytes, so a byte offset
    // would miss the end. A cursor past the end is taken as the end.
    size_t cursor;
    std::optional<TextEdit> want;
  };
  const Case cases[] = {
      {"bullet", "- a", 3, TextEdit{"- a\n- ", 6, 6}},
      {"indented numbered", "  3) a", 6, TextEdit{"  3) a\n  4) ", 12, 12}},
      {"9 then 10", "9. x", 4, TextEdit{"9. x\n10. ", 9, 9}},
      {"leading zeros dropped", "007. x", 6, TextEdit{"007. x\n8. ", 10, 10}},
      {"ticked task continues unticked", "- [x] a", 7, TextEdit{"- [x] a\n- [ ] ", 14, 14}},
      {"middle of an item", "- ab", 3, TextEdit{"- a\n- b", 6, 6}},
      {"quote", "> said", 6, TextEdit{"> said\n> ", 9, 9}},
      {"after non-ASCII", "- é\n- ü", 7, TextEdit{"- é\n- ü\n- ", 10, 10}},
      {"cursor past the end", "- a", 50, TextEdit{"- a\n- ", 6, 6}},
      {"second line of a CRLF text", "x\r\n* a", 6, TextEdit{"x\r\n* a\n* ", 9, 9}},
      {"empty last item leaves the list", "- a\n-   ", 8, TextEdit{"- a\n\n", 5, 5}},
      {"empty first item is removed", "- \nnext", 2, TextEdit{"\nnext", 0, 0}},
      {"empty item after a blank line", "a\n\n- ", 5, TextEdit{"a\n\n", 3, 3}},
      {"bare quote mark ends the quote", "> a\n>", 5, TextEdit{"> a\n\n", 5, 5}},
      {"cursor in the indentation", "  - a", 1, std::nullopt},
      {"cursor in the marker", "- a", 1, std::nullopt},
      {"heading", "# Title", 7, std::nullopt},
      {"no marker", "text", 4, std::nullopt},
      {"inside a fence", "```\n- a", 7, std::nullopt},
      {"indented fence", "  ```js\n- a", 11, std::nullopt},
      {"after a closed fence", "```\nx\n```\n- a", 13, TextEdit{"```\nx\n```\n- a\n- ", 16, 16}},
      {"empty text", "", 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::format::continue_list(c.text, c.cursor), c.want) << c.what;
}

// Line feeds already around the spot count towards the blank lines, so only the missing ones are
// added. At the start of the text none go before the block, and at its end a single one follows.
TEST(InsertBlock, BlankLinesAround) {
  struct Case {
    const char* what;
    std::string text;
    // Also in characters, and cut to the text's length, so 9 in "ab" means 2.
    size_t start, end;
    TextEdit want;
  };
  const std::string block = "---";
  const Case cases[] = {
      {"empty text", "", 0, 0, {"---\n", 1, 2}},
      {"middle of a line", "abcd", 2, 2, {"ab\n\n---\n\ncd", 5, 6}},
      {"after a blank line", "a\n\n", 3, 3, {"a\n\n---\n", 4, 5}},
      {"after one line feed, before two", "a\n\n\nb", 2, 2, {"a\n\n---\n\nb", 4, 5}},
      {"replaces the selection", "a xyz b", 2, 5, {"a \n\n---\n\n b", 5, 6}},
      {"before a single line feed", "a\nb", 1, 1, {"a\n\n---\n\nb", 4, 5}},
      {"after non-ASCII", "ü€\n", 3, 3, {"ü€\n\n---\n", 5, 6}},
      {"selection past the end", "ab", 9, 9, {"ab\n\n---\n", 5, 6}},
  };
  // The final 1 and 2 mark a selection inside the block and are shifted to where it lands. In
  // "ab\n\n---" the block begins at 4, which gives 5 and 6.
  for (const auto& c : cases)
    EXPECT_EQ(ui::format::insert_block(c.text, c.start, c.end, block, 1, 2), c.want) << c.what;
}

}  // namespace
