/*
 * Pins the HTML made from mail text, mostly byte for byte with its inline styles. The expected
 * strings are put together from the style constants and from para() and link(), so a changed
 * paragraph or link style is updated in one place. One test covers body_to_html, whose flag
 * chooses between plain text and Markdown; the others feed small sources to to_html or
 * escape_html. The last to_html test compares results with each other instead, to show that bytes
 * behind the input have no influence.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/markdown.hpp"

namespace markdown {
namespace {

const std::string kP = "<p style=\"margin:0 0 10px 0\">";
const std::string kLi = "<li style=\"margin:0 0 3px 0\">";
const std::string kUl = "<ul style=\"margin:0 0 10px 0;padding-left:28px\">";
// Begins with the quote that closes the href value, so link() can append it directly to the
// address.
const std::string kA = "\" style=\"color:#0b57d0\">";

// Neither helper escapes anything: expected text and addresses have to be passed with their
// character references already in place.
std::string para(const std::string& inner) { return kP + inner + "</p>"; }
std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + href + kA + text + "</a>";
}

TEST(BodyToHtml, PlainText) {
  // In plain text each newline becomes a break, the final one included, while the carriage return
  // and the double quotes stay as they are.
  EXPECT_EQ(body_to_html("a < b & \"c\"\r\nd\n", false), "a &lt; b &amp; \"c\"\r<br>d<br>");
  EXPECT_EQ(body_to_html("", false), "");
  EXPECT_EQ(body_to_html("*x*", true), para("<i>x</i>"));
}

TEST(ToHtml, ParagraphsHeadingsLists) {
  EXPECT_EQ(to_html(""), "");
  EXPECT_EQ(to_html("a\nb"), para("a<br>b"));
  // Two spaces before the newline ask for a hard break; it comes out the same as the soft one
  // above, and the spaces are dropped.
  EXPECT_EQ(to_html("line  \nhard"), para("line<br>hard"));
  const std::string h4 = "<h4 style=\"font-size:11pt;font-weight:bold;line-height:1.25;margin:8px 0 6px 0\">";
  // Levels four to six share one tag and one style.
  EXPECT_EQ(to_html("#### a\n##### b\n###### c"), h4 + "a</h4>" + h4 + "b</h4>" + h4 + "c</h4>");
  const std::string h1 = "<h1 style=\"font-size:18pt;font-weight:bold;line-height:1.25;margin:14px 0 6px 0\">";
  // Tabs count like spaces around the heading's text, and a closing run of # is dropped together
  // with the blanks before it. The next check shows that a tab inside the text stays.
  for (const char* heading : {"# t", "# t\t", "#\tt", "# t \t", "# t\t#", "# t\t##\t", "#  t  #"})
    EXPECT_EQ(to_html(heading), h1 + "t</h1>") << heading;
  EXPECT_EQ(to_html("# a\tb"), h1 + "a\tb</h1>");
  EXPECT_EQ(to_html("# **b**\t"), h1 + "<b>b</b></h1>");
  EXPECT_EQ(to_html("1. x"), "<ol style=\"margin:0 0 10px 0;padding-left:28px\">" + kLi + "x</li></ol>");
  // The start attribute is written for a list that begins at 3, but not for the one above that
  // begins at 1.
  EXPECT_EQ(to_html("3. x"), "<ol start=\"3\" style=\"margin:0 0 10px 0;padding-left:28px\">" + kLi + "x</li></ol>");
  // The blank line makes the list loose: each item's text gets a paragraph of its own, with a 4px
  // margin in place of the usual 10px.
  EXPECT_EQ(to_html("- a\n\n- b"), kUl + kLi + "<p style=\"margin:0 0 4px 0\">a</p></li>" + kLi +
                                        "<p style=\"margin:0 0 4px 0\">b</p></li></ul>");
  // Task boxes are written as characters, not as form fields.
  EXPECT_EQ(to_html("- [x] done\n- [ ] todo"),
            kUl + kLi + "&#9745;&nbsp;done</li>" + kLi + "&#9744;&nbsp;todo</li></ul>");
  EXPECT_EQ(to_html("***"), "<hr style=\"border:none;border-top:1px solid #d0d7de;height:1px;margin:12px 0\">");
  EXPECT_EQ(to_html("~~gone~~ **b** _i_"), para("<s>gone</s> <b>b</b> <i>i</i>"));
}

TEST(ToHtml, RawHtmlIsText) {
  EXPECT_EQ(to_html("hi <b>x</b>"), para("hi &lt;b&gt;x&lt;/b&gt;"));
  // An HTML block becomes escaped text with a break for each of its newlines, and it gets no
  // paragraph around it, unlike the inline tags above.
  EXPECT_EQ(to_html("<div>\nblock\n</div>\n\npara"), "&lt;div&gt;<br>block<br>&lt;/div&gt;<br>" + para("para"));
}

TEST(ToHtml, CharacterReferences) {
  std::string out = to_html("&amp; &#0; &copy; &bogus;");
  // Known references are decoded and escaped again where needed, number zero turns into the
  // replacement character, and an unknown name stays as text with its ampersand escaped.
  EXPECT_EQ(out, para("&amp; \uFFFD \u00A9 &amp;bogus;"));
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST(ToHtml, LinksAndPictures) {
  // A relative or ftp address leaves just the link's text. The scheme is matched in any case, and
  // the address is written as it was given.
  EXPECT_EQ(to_html("[rel](foo/bar) [ftp](ftp://x) [caps](HTTPS://X.example) [m](mailto:a@b.example)"),
            para("rel ftp " + link("HTTPS://X.example", "caps") + " " + link("mailto:a@b.example", "m")));
  // The link's title is dropped, while a picture keeps its own, as the next check shows.
  EXPECT_EQ(to_html("[t](https://a.example/?a=1&b=\"2\" \"title\")"),
            para(link("https://a.example/?a=1&amp;b=&quot;2&quot;", "t")));
  EXPECT_EQ(to_html("![alt](https://i.example/a.png \"T\")"),
            para("<img src=\"https://i.example/a.png\" title=\"T\" style=\"max-width:100%;height:auto;border:0\" "
                 "alt=\"alt\">"));
  // Pictures are held to stricter rules than links: HTTPS in capitals, accepted for a link above,
  // reduces a picture to its alternative text, and so does a cid address.
  EXPECT_EQ(to_html("![x](HTTPS://i/a.png) ![y](cid:logo)"), para("x y"));
  // Formatting inside the alternative text is plain escaped text.
  EXPECT_EQ(to_html("![*a* `b` <i>c</i> [d](https://l) ![e](https://f)\nnext](https://x/a.png)"),
            para("<img src=\"https://x/a.png\" title=\"\" style=\"max-width:100%;height:auto;border:0\" "
                 "alt=\"a b &lt;i&gt;c&lt;/i&gt; d e next\">"));
}

TEST(ToHtml, BareAddresses) {
  // The full stop ends the sentence, not the address. In the next two checks a closing parenthesis
  // is left out when nothing inside the address opened it and kept when it has its partner there.
  EXPECT_EQ(to_html("see https://a.example/x."), para("see " + link("https://a.example/x", "https://a.example/x") + "."));
  EXPECT_EQ(to_html("(https://b.example/y)"), para("(" + link("https://b.example/y", "https://b.example/y") + ")"));
  EXPECT_EQ(to_html("https://c.example/(z)"), para(link("https://c.example/(z)", "https://c.example/(z)")));
  // A letter or digit right before the scheme prevents a link, and so does a host of one
  // character; the two characters of the next check are enough.
  EXPECT_EQ(to_html("xhttp://d.example/ 1http://e.example/ http://a"),
            para("xhttp://d.example/ 1http://e.example/ http://a"));
  EXPECT_EQ(to_html("http://ab"), para(link("http://ab", "http://ab")));
  // Addresses in code stay plain text, and one used as a link's text isn't linked again, which
  // would put an anchor inside an anchor.
  EXPECT_EQ(to_html("`https://in.code` [https://in.link](https://l.example)"),
            para("<code style=\"font-family:Consolas,Menlo,'Courier New',monospace;font-size:10pt;"
                 "background:#f0f1f3;padding:1px 4px\">https://in.code</code> " +
                 link("https://l.example", "https://in.link")));
  // A code block is a table with a single cell that carries the background and border. The newline
  // that ends the code isn't written.
  EXPECT_EQ(to_html("    https://indented.example/code\n"),
            "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"100%\" "
            "style=\"margin:0 0 10px 0\"><tr><td style=\"background:#f6f8fa;border:1px solid #d0d7de;"
            "padding:10px 12px\"><pre style=\"margin:0;font-family:Consolas,Menlo,'Courier New',monospace;"
            "font-size:10pt;line-height:1.4;white-space:pre-wrap;word-wrap:break-word\">"
            "https://indented.example/code</pre></td></tr></table>");
}

TEST(ToHtml, Tables) {
  std::string out = to_html("| a | b |\n|:-:|--:|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n| 7 | 8 |");
  EXPECT_TRUE(out.starts_with("<table cellpadding=\"6\" cellspacing=\"0\" border=\"1\" bordercolor=\"#d0d7de\" "
                              "style=\"border-collapse:collapse;border:1px solid #d0d7de;margin:0 0 10px 0;"
                              "font-size:11pt\"><tr><th align=\"center\" style=\"border:1px solid #d0d7de;"
                              "padding:6px 10px;background:#f3f4f6;font-weight:bold;text-align:center\">a</th>"));
  EXPECT_NE(out.find("<td align=\"right\" valign=\"top\" style=\"border:1px solid #d0d7de;padding:6px 10px;"
                     "text-align:right\">2</td>"),
            std::string::npos);
  // Body rows are striped: the second and fourth, which hold 4 and 8, have the background, and the
  // first and third, which hold 2 and 6, don't.
  EXPECT_NE(out.find("text-align:right;background:#fafbfc\">4</td>"), std::string::npos);
  EXPECT_NE(out.find("text-align:right\">6</td>"), std::string::npos);
  EXPECT_NE(out.find("text-align:right;background:#fafbfc\">8</td>"), std::string::npos);
  EXPECT_EQ(out.find("thead"), std::string::npos);
  // A column whose separator has no colon still gets its alignment written out.
  EXPECT_TRUE(to_html("| a |\n|---|\n| 1 |").find("align=\"left\"") != std::string::npos);
}

// What lies in memory after the caller's text never reaches the parser (the
// parser may look a byte past its input).
TEST(ToHtml, ReadsNothingBehindTheText) {
  // Each input stops inside something unfinished, such as a link's address, a character reference
  // or a code span, where a parser is most tempted to look further.
  const std::string inputs[] = {"\x01\r`1 (https://a/b [x *y*](https://&x", "a &amp", "[x](<https://a", "`code"};
  for (const auto& input : inputs) {
    std::string alone = to_html(input);
    for (char c = 1; c < 127; ++c) {
      // The filler and the closing characters after it would complete those constructs if they
      // were read, and the result would differ from the one for the text alone. The view passed
      // below ends before them.
      std::string buffer = input + std::string(64, c) + ";)>`*";
      EXPECT_EQ(to_html(std::string_view(buffer.data(), input.size())), alone) << input << " then " << int(c);
    }
  }
}

// The single quote is left alone, so the result suits text and double-quoted attribute values, but
// not single-quoted ones.
TEST(EscapeHtml, FourCharacters) { EXPECT_EQ(escape_html("&<>\"'"), "&amp;&lt;&gt;&quot;'"); }

}  // namespace
}  // namespace markdown
