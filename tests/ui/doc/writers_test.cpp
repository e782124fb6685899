/*
 * Documents are built by hand and written as HTML, plain text, Markdown, CSV and TSV, with the
 * exact output compared, so even a changed space or attribute order fails. One block list goes
 * through both to_html and to_text, which shows what each form keeps or loses. The last test
 * covers fold_history, which reduces earlier mail to a one-line summary.
 */
#include <gtest/gtest.h>

#include "ui/doc/history.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/writers.hpp"

namespace ui::doc {
namespace {

// The values are picked for their written form: 18, 52, 171 is #1234ab in hex, and 1.2 times the
// 11 pt base gives 13.2pt.
Span styled() {
  Span s{"x"};
  s.color = Rgb{18, 52, 171};
  s.size = 1.2f;
  s.bold = true;
  s.link = "https://a.example/?a=1&b=2";
  return s;
}

TEST(Writers, EscapeAndSpans) {
  // An ampersand is escaped even when it already begins an entity, so "&lt;" in a text survives as
  // those four characters. The apostrophe is left alone.
  EXPECT_EQ(escape_html("&lt; \"it's\" <b>"), "&amp;lt; &quot;it's&quot; &lt;b&gt;");
  EXPECT_EQ(span_to_html({Span{"a\nb"}}), "a<br>b");
  EXPECT_EQ(span_to_html({styled()}),
            "<a href=\"https://a.example/?a=1&amp;b=2\"><b><span style=\"color:#1234ab;font-size:13.2pt\">x"
            "</span></b></a>");
  Span all{"y"};
  all.bold = all.italic = all.code = true;
  // A size of 1.0 still writes a font size; only an unset one leaves it out.
  all.size = 1.0f;
  EXPECT_EQ(span_to_html({all}), "<code><i><b><span style=\"font-size:11.0pt\">y</span></b></i></code>");
}

TEST(Writers, BlocksToHtml) {
  std::vector<Block> blocks;
  blocks.push_back(Paragraph{{Span{"p"}}});
  blocks.push_back(Heading{{Span{"h"}}, 3});
  // The second item is one level deeper. HTML writes it as a plain sibling, while text indents it
  // by two spaces; the numbering runs on through both levels, 1, 2, 3.
  blocks.push_back(List{true, {ListItem{0, {Span{"first"}}}, ListItem{1, {Span{"second"}}}, ListItem{0, {Span{"third"}}}}});
  blocks.push_back(Table{{{"1", "<2>"}}, {true, false}, std::vector<std::string>{"a", "b"}});
  blocks.push_back(Code{"x < y\nz"});
  blocks.push_back(Quote{{Paragraph{{Span{"q"}}}}});
  blocks.push_back(Rule{});
  // The width is written as a whole number, 120, and the unset height leaves no attribute. Text
  // output keeps only the alt text.
  blocks.push_back(Image{"cid:logo", "Logo", std::string("https://l.example"), 120.4f, std::nullopt});
  blocks.push_back(Columns{{{Paragraph{{Span{"l"}}}}, {Paragraph{{Span{"r"}}}}}});
  EXPECT_EQ(to_html(blocks),
            "<p style=\"margin:0\">p</p><h3>h</h3><ol><li>first</li><li>second</li><li>third</li></ol>"
            "<table cellpadding=\"4\" style=\"border-collapse:collapse\"><tr><th align=\"left\">a</th>"
            "<th align=\"left\">b</th></tr><tr><td>1</td><td>&lt;2&gt;</td></tr></table>"
            "<pre>x &lt; y\nz</pre><blockquote><p style=\"margin:0\">q</p></blockquote><hr>"
            "<p style=\"margin:0\"><a href=\"https://l.example\"><img src=\"cid:logo\" alt=\"Logo\" width=\"120\">"
            "</a></p><table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td valign=\"top\" "
            "style=\"padding-right:14px\"><p style=\"margin:0\">l</p></td><td valign=\"top\" "
            "style=\"padding-right:14px\"><p style=\"margin:0\">r</p></td></tr></table>");
  EXPECT_EQ(to_text(blocks),
            "p\n\nh\n\n1. first\n  2. second\n3. third\n\na\tb\n1\t<2>\n\nx < y\nz\n\n> q\n\n---\n\nLogo\n\nl\nr");
  EXPECT_EQ(to_html({}), "");
  EXPECT_EQ(to_text({}), "");
  EXPECT_EQ(to_html({Image{"a.png", "", std::nullopt, std::nullopt, std::nullopt}}),
            "<p style=\"margin:0\"><img src=\"a.png\" alt=\"\"></p>");
}

TEST(Writers, HugePictureSizesStayInRange) {
  Document d = from_html("<img src=\"a.png\" width=\"1e30\" height=\"3e38\">");
  EXPECT_EQ(to_html(d.blocks),
            "<p style=\"margin:0\"><img src=\"a.png\" alt=\"\" width=\"16384\" height=\"16384\"></p>");
}

TEST(Writers, QuoteText) {
  Block q = Quote{{Paragraph{{Span{"a"}}}, Paragraph{{Span{"b"}}}}};
  // The blank line between the two paragraphs is prefixed too, so the quote isn't broken in two.
  EXPECT_EQ(block_to_text(q), "> a\n> \n> b");
}

TEST(Writers, TableForms) {
  Table t{{{"1,5", "say \"hi\""}, {"a|b", "tab\there\nnl"}}, {false, false}, std::nullopt};
  // Without a header the first row takes its place, since Markdown needs one above the dashes. A
  // pipe is escaped and a line feed becomes a space, as either would break the row.
  EXPECT_EQ(table_to_markdown(t), "| 1,5 | say \"hi\" |\n| --- | --- |\n| a\\|b | tab\there nl |");
  // CSV quotes cells holding a comma, a quote or a line feed and doubles inner quotes. TSV has no
  // quoting here, so it turns tabs and line feeds into spaces.
  EXPECT_EQ(table_to_csv(t), "\"1,5\",\"say \"\"hi\"\"\"\na|b,\"tab\there\nnl\"");
  EXPECT_EQ(table_to_tsv(t), "1,5\tsay \"hi\"\na|b\ttab here nl");
  Table headed{{{"1", "2", "3"}}, {}, std::vector<std::string>{"x", "y", "z"}};
  EXPECT_EQ(table_to_markdown(headed), "| x | y | z |\n| --- | --- | --- |\n| 1 | 2 | 3 |");
  Table empty;
  EXPECT_EQ(table_to_markdown(empty), "");
  EXPECT_EQ(table_to_csv(empty), "");
  EXPECT_EQ(table_to_tsv(empty), "");
}

std::vector<Block> paragraphs(std::initializer_list<const char*> texts) {
  std::vector<Block> out;
  for (const char* t : texts) out.push_back(Paragraph{{Span{t}}});
  return out;
}

TEST(FoldHistory, Summaries) {
  EXPECT_EQ(fold_history(paragraphs({"From: Ann Lee\nSent: Monday 9:00\nTo: Bo"})), "From: Ann Lee \u00B7 Monday 9:00");
  // The sender comes first whatever the order of the lines, and spare blanks are trimmed.
  EXPECT_EQ(fold_history(paragraphs({"Date: Monday", "From:  Ann "})), "From: Ann \u00B7 Monday");
  EXPECT_EQ(fold_history(paragraphs({"Sent: Monday\nhello"})), "Sent: Monday");
  EXPECT_EQ(fold_history(paragraphs({"-----Original Message-----\nFrom: A\nSent: B"})), "From: A \u00B7 B");
  // When only separator lines are found, a fixed text stands in.
  EXPECT_EQ(fold_history(paragraphs({"-----Original Message-----", "---"})), "Earlier messages");
  // A From line in the fourth paragraph comes too late, so the first line is used.
  EXPECT_EQ(fold_history(paragraphs({"a", "b", "c", "From: late"})), "a");
  std::string eighty(80, 'e');
  EXPECT_EQ(fold_history(paragraphs({eighty.c_str()})), eighty);
  std::string accents;
  // Each é takes two bytes in UTF-8, so the limit of 80 counts characters: 81 are cut to 80, or
  // 160 bytes, plus an ellipsis.
  for (int i = 0; i < 81; ++i) accents += "\u00E9";
  std::string cut;
  for (int i = 0; i < 80; ++i) cut += "\u00E9";
  EXPECT_EQ(fold_history(paragraphs({accents.c_str()})), cut + "\u2026");
}

}  // namespace
}  // namespace ui::doc
