/*
 * Checks html_to_text, which renders HTML as plain text with Markdown-like marks, wrapped at 110
 * columns. Input nested more than 1,000 levels deep isn't rendered but comes back as it was, so
 * the nesting tests tell the two outcomes apart by comparing the result with the input. The other
 * tests compare exact text, or split it with lines_of and measure it with columns.
 */
#include "model/html_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/unicode.hpp"

namespace {

using ::testing::HasSubstr;

// Splits at newlines. Blank lines inside the text are kept, but a final newline adds no empty
// line: "a\n\nb\n" gives "a", "" and "b". The wrapping test relies on this when it takes the last
// two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Width is summed over code points, not bytes, because a wide character takes two columns and
// three bytes in UTF-8.
int columns(const std::string& line) {
  int w = 0;
  size_t pos = 0;
  while (pos < line.size()) w += util::column_width(util::next_code_point(line, pos));
  return w;
}

TEST(HtmlToText, Decorations) {
  EXPECT_EQ(
      model::html_to_text("<p>Some <b>bold</b>, <strong>strong</strong>, <em>emphasis</em> and "
                          "<code>x = 1</code>.</p>"),
      "Some **bold**, **strong**, *emphasis* and `x = 1`.\n");
  EXPECT_EQ(model::html_to_text("<dl><dt>Term</dt><dd>Meaning</dd></dl>"), "*Term*\n  Meaning\n");
}

TEST(HtmlToText, WrapsAt110Columns) {
  std::string para;
  for (int i = 0; i < 60; ++i) para += "word" + std::to_string(i) + " ";
  // The second paragraph is one word of 2 + 200 = 202 columns. It can't fit in 110, so it must be
  // cut and fills the last two lines.
  std::string text = model::html_to_text("<html><body><p>" + para + "</p><p>\xE4\xB8\xAD" +
                                         std::string(200, 'x') + "</p></body></html>");
  auto lines = lines_of(text);
  // An ASSERT, since the checks below index lines[1] and the last two lines.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 12), "word0 word1 ");
  for (const auto& line : lines) EXPECT_LE(columns(line), 110) << line;
  // Greedy: the first line takes as many words as fit.
  EXPECT_GT(columns(lines[0]) + 1 + static_cast<int>(lines[1].find(' ')), 110);
  // A word wider than the line is cut, and wide characters count two columns.
  EXPECT_EQ(columns(lines.back()) + columns(lines[lines.size() - 2]), 202);
}

TEST(HtmlToText, BlocksLinksAndLists) {
  // One document with most block kinds, to pin the blank lines between them. The head leaves no
  // text, the link target moves to a numbered list at the end, the inner list keeps its start
  // number 3, and the pre block keeps its spacing.
  const char* html =
      "<head><title>Hidden</title><style>p{color:red}</style><script>var x;</script></head>"
      "<h2>Title</h2><p>See <a href=\"https://example.com/a\">the page</a><br>and more.</p>"
      "<ul><li>one</li><li>two<ol start=\"3\"><li>three</li></ol></li></ul>"
      "<blockquote><p>quoted</p><p>again</p></blockquote>"
      "<pre>  keep   this\n    layout</pre>"
      "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
      "<div>x &amp; y</div><img src=\"p.png\" alt=\"logo\">";
  EXPECT_EQ(model::html_to_text(html),
            "## Title\n"
            "\n"
            "See [the page][1]\n"
            "and more.\n"
            "\n"
            "* one\n"
            "* two\n"
            "  3. three\n"
            "\n"
            "> quoted\n"
            ">\n"
            "> again\n"
            "\n"
            "  keep   this\n"
            "    layout\n"
            "\n"
            "a | b\n"
            "c | d\n"
            "\n"
            "x & y\n"
            "[logo]\n"
            "\n"
            "[1]: https://example.com/a\n");
}

TEST(HtmlToText, EmptyAndPlainInput) {
  // Empty input gives an empty string, while rendered text ends in a newline.
  EXPECT_EQ(model::html_to_text(""), "");
  EXPECT_EQ(model::html_to_text("just   text\n here"), "just text here\n");
  // Invalid UTF-8 comes out repaired.
  EXPECT_TRUE(
      util::is_valid_utf8(model::html_to_text("<p>a\xFF"
                                              "b</p>")));
}

std::string nested(const std::string& open, const std::string& close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += "deep";
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST(HtmlToText, DeepNestingComesBackUnchanged) {
  // HTML ignores the slash in "<div/>", so that entry nests like an open div even though it has no
  // end tag.
  for (const auto& [open, close] :
       std::vector<std::pair<std::string, std::string>>{{"<div>", "</div>"},
                                                        {"<b>", "</b>"},
                                                        {"<blockquote>", "</blockquote>"},
                                                        {"<div/>", ""},
                                                        {"<ul><li>", "</li></ul>"}}) {
    std::string html = nested(open, close, 100000);
    EXPECT_EQ(model::html_to_text(html), html) << open;
  }
  // Nesting the parser builds on its own: HTML tags that leave SVG, and
  // distinct formatting elements it reopens in every paragraph.
  std::string breakout = "<svg>";
  std::string reopened;
  for (int i = 0; i < 100000; ++i) {
    breakout += "<div/>";
    // A new <p> closes the last one, but the open font elements are reopened inside it, so depth
    // grows with every round. The colors must differ, because the parser keeps at most three
    // identical formatting elements to reopen.
    reopened += "<p><font color=\"#" + std::to_string(i) + "\">x";
  }
  EXPECT_EQ(model::html_to_text(breakout), breakout);
  EXPECT_EQ(model::html_to_text(reopened), reopened);
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The depth check at its edge of 1,000 levels: what closes elements, what
// doesn't, and what hides tags from it.
TEST(HtmlToText, NestingIsCountedAsTheParserBuildsIt) {
  struct Case {
    const char* what;
    std::string html;
    bool refused;
  };
  // The limit is inclusive, so the cases sit just around it. 501 pairs of ul and li make 1,002
  // levels. A section with 999 divs makes 1,000, and its end tag brings the depth back to zero,
  // leaving room for 1,000 more; with the tag misspelt the depth reaches 2,000. In the SVG case
  // the div closes the svg and its 999 g elements, then stands with 999 i elements at exactly
  // 1,000.
  const Case cases[] = {
      {"1,000 levels", repeated("<div>", 1000) + "deep", false},
      {"1,001 levels", repeated("<div>", 1001) + "deep", true},
      {"paragraphs in a cell close each other", "<table><td>" + repeated("<p>x", 2000), false},
      {"list items close each other", "<ul>" + repeated("<li>x", 2000), false},
      {"lists in list items nest", repeated("<ul><li>", 501) + "deep", true},
      {"end tags matching nothing close nothing", repeated("<div></span>", 1001) + "deep", true},
      {"balanced siblings", repeated("<div></div>", 3000) + "deep", false},
      {"an ancestor's end tag closes all above it",
       "<section>" + repeated("<div>", 999) + "</section>" + repeated("<div>", 1000) + "deep",
       false},
      {"a misspelt end tag closes nothing",
       "<section>" + repeated("<div>", 999) + "</sectio>" + repeated("<div>", 1000) + "deep", true},
      {"tags in a style sheet", "<style>" + repeated("<div>", 2000) + "</STYLE>deep", false},
      {"tags in a comment", "<!--" + repeated("<div>", 2000) + "-->deep", false},
      {"an HTML tag leaves SVG",
       "<svg>" + repeated("<g>", 999) + "<div>" + repeated("<i>", 999) + "deep", false},
  };
  for (const auto& c : cases) {
    const std::string text = model::html_to_text(c.html);
    // A refused text equals its input. For the others a difference is enough, since rendering
    // drops the tags.
    if (c.refused)
      EXPECT_EQ(text, c.html) << c.what;
    else
      EXPECT_NE(text, c.html) << c.what;
  }
}

TEST(HtmlToText, ManyUnclosedSiblingsAreNotNesting) {
  std::string html;
  // Nothing here piles up: <li> closes the earlier <li>, <td> outside a table is ignored, <br>
  // holds nothing, and <path/> closes itself because it is inside SVG. The unclosed <b> is
  // reopened three times at most.
  for (int i = 0; i < 20000; ++i) html += "<p><b>para<li>item<td>cell<br><svg><path/></svg>";
  std::string text = model::html_to_text(html);
  EXPECT_NE(text, html);
  EXPECT_THAT(text, HasSubstr("para"));
}

TEST(HtmlToText, ModerateNestingRenders) {
  std::string html = nested("<blockquote>", "</blockquote>", 300);
  std::string text = model::html_to_text(html);
  EXPECT_THAT(text, HasSubstr("deep"));
  // A quote level adds "> ", two columns, so 300 levels may add 600 to the 110 allowed for text.
  for (const auto& line : lines_of(text)) EXPECT_LE(columns(line), 110 + 2 * 300);
}

}  // namespace
