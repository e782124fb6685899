/*
 * Covers how HTML tables become data tables, side-by-side columns or plain blocks, together with
 * the helpers for CSS values, pixel sizes, preformatted text, span cleanup and numeric columns.
 * The helpers are called directly, while the table tests go through from_html and compare a text
 * dump or inspect the blocks. In the dump, the signs after TABLE stand for the columns: N for a
 * numeric one and a dash for any other. Several limits are tested on both sides, so changing one
 * means changing a pair of inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "ui/doc/html.hpp"

namespace ui::doc {
namespace {

std::string doc(std::string_view html) { return testing::dump(from_html(html)); }

// Property names match in any letter case and with spaces before the colon. An entry without a
// colon is skipped.
TEST(CssProperty, FirstDeclarationWinsImportantIsCut) {
  EXPECT_EQ(css_property("COLOR : Red !important", "color"), "Red");
  EXPECT_EQ(css_property("color:red;color:blue", "color"), "red");
  // A declared but blank value comes back as an empty string, which differs from the empty
  // optional for a property that is absent.
  EXPECT_EQ(css_property("margin;width: ;x:1", "width"), "");
  EXPECT_FALSE(css_property("font-size:12px", "color"));
  EXPECT_EQ(parse_css_color(*css_property("COLOR : Red !important", "color")), (Rgb{255, 0, 0}));
}

// Short hex doubles each digit, so #ABC is AA, BB, CC, or 170, 187, 204. Eight digits lose their
// alpha pair, but the four-digit form is refused. In rgb() the parts are clamped and cut to whole
// numbers: 300, -5, 12.7 become 255, 0, 12. Alpha is ignored, so rgba(0,0,0,0) is plain black,
// while the word transparent gives no colour.
TEST(ParseCssColor, Forms) {
  struct Case {
    const char* in;
    std::optional<Rgb> out;
  } cases[] = {
      {"#ABC", Rgb{170, 187, 204}},     {"#aabbccdd", Rgb{170, 187, 204}}, {"#abcd", std::nullopt},
      {"#12x456", std::nullopt},        {" #102030 ", Rgb{16, 32, 48}},    {"rgb(300, -5, 12.7)", Rgb{255, 0, 12}},
      {"rgba(0,0,0,0)", Rgb{0, 0, 0}},  {"rgb(50%,10%,0%)", std::nullopt}, {"rgb(1,x,2,3)", std::nullopt},
      {"Grey", Rgb{128, 128, 128}},     {"WindowText", Rgb{0, 0, 0}},      {"transparent", std::nullopt},
      {"rg", std::nullopt},             {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_css_color(c.in), c.out) << c.in;
}

// The attribute comes first, but 0 or auto there lets the style decide. Percentages give no pixel
// size from either source. With a repeated attribute the first one counts, and huge values are
// capped at 16384.
TEST(AttrPx, AttributeThenStyle) {
  auto px = [](Attributes a) { return attr_px(a, "width"); };
  EXPECT_EQ(px({{"width", "0"}, {"style", "width:120px"}}), 120.0f);
  EXPECT_EQ(px({{"width", "50%"}}), std::nullopt);
  EXPECT_EQ(px({{"width", "auto"}, {"style", "width: 80px"}}), 80.0f);
  EXPECT_EQ(px({{"style", "width:50%"}}), std::nullopt);
  EXPECT_EQ(px({{"width", " 64px "}}), 64.0f);
  EXPECT_EQ(px({{"width", "64"}, {"width", "10"}}), 64.0f);
  EXPECT_EQ(px({{"width", "1e30"}}), 16384.0f);
  EXPECT_EQ(px({{"style", "width:3e38px"}}), 16384.0f);
}

// Zero margins count in any unit, and so does a small one such as 0.5em. In "0 0 10px" the third
// value is the bottom margin, which is enough to fail.
TEST(CompactParagraph, MarginsAndMsoNormal) {
  EXPECT_TRUE(is_compact_paragraph({{"class", "MsoNormal"}}));
  EXPECT_TRUE(is_compact_paragraph({{"style", "margin:0in 0in 0pt"}}));
  EXPECT_TRUE(is_compact_paragraph({{"style", "margin-top:0.5em"}}));
  EXPECT_TRUE(is_compact_paragraph({{"style", "margin:1px;margin-top:0"}}));
  EXPECT_FALSE(is_compact_paragraph({{"style", "margin:0 0 10px"}}));
  EXPECT_FALSE(is_compact_paragraph({{"style", "margin:"}}));
  EXPECT_FALSE(is_compact_paragraph({}));
}

TEST(PreText, BlocksStartLines) {
  HtmlNode root = parse_html_tree("<pre>a<div>b</div>c<br>d<script>x</script></pre>");
  std::string out;
  pre_text(root.children[0], out);
  // The div opens a new line before b but adds no break after it, so c follows on the same line.
  // The script's text is dropped.
  EXPECT_EQ(out, "a\nbc\nd");
}

TEST(CleanSpans, TrimsLinesAndEnds) {
  auto texts = [](std::vector<Span> in) {
    std::string out;
    for (const auto& s : clean_spans(std::move(in))) out += "[" + s.text + "]";
    return out;
  };
  // Blanks around line feeds go, and a run of line feeds shrinks to two, which leaves at most one
  // empty line here.
  EXPECT_EQ(texts({Span{"a \n  \n\n\n b"}}), "[a\n\nb]");
  Span bold{"x "};
  bold.bold = true;
  // Trimming reaches across spans: the blank spans at both ends vanish, and the bold span loses
  // its trailing space.
  EXPECT_EQ(texts({Span{"  "}, bold, Span{" "}}), "[x]");
  // Neighbours of equal style stay separate spans; only the empty one between them is removed.
  EXPECT_EQ(texts({Span{" a"}, Span{""}, Span{"b "}}), "[a][b]");
  EXPECT_EQ(texts({Span{" \n "}}), "");
}

TEST(NumericColumns, SixtyPerCentOfFilledCells) {
  // Two of three filled cells are about 67 % and pass; one of three in the next check is about 33
  // % and fails.
  EXPECT_EQ(numeric_columns({{"$1,200"}, {"15%"}, {"n/a"}}, 1), std::vector<bool>{true});
  EXPECT_EQ(numeric_columns({{"1"}, {"two"}, {"three"}}, 1), std::vector<bool>{false});
  // A column with no filled cell is not numeric, so there is no share to work out from zero cells.
  EXPECT_EQ(numeric_columns({{""}, {" "}}, 1), std::vector<bool>{false});
  EXPECT_EQ(numeric_columns({{"(12)", "3.5k"}, {"\u2013 4 pts", "12 hrs"}}, 3),
            (std::vector<bool>{true, true, false}));
  // Three amounts out of five filled cells is 60 %; two is not. A row too
  // short for a column doesn't count for it, and blank cells don't count.
  std::vector<std::vector<std::string>> rows = {
      {"Item", "$1,200.00"}, {"Thing", "€ 35"}, {"Other", "(12%)"}, {"x", "words"},
      {"y", "more"},         {"short"},         {"z", "   "}};
  EXPECT_EQ(numeric_columns(rows, 2), (std::vector<bool>{false, true}));
  // Replacing "(12%)" leaves two amounts in five filled cells, or 40 %.
  rows[2][1] = "text";
  EXPECT_EQ(numeric_columns(rows, 2), (std::vector<bool>{false, false}));
  EXPECT_EQ(numeric_columns(rows, 6)[5], false);  // no row that long
  // A number followed by an ordinary word is no amount, although unit words such as hrs and pts
  // are accepted above.
  EXPECT_FALSE(is_numeric_cell("12 apples"));
  EXPECT_TRUE(is_numeric_cell("\u20AC 1 234,50"));
}

TEST(HtmlTable, CellTextAndColumnSpans) {
  EXPECT_EQ(doc("<table><tr><td>two\n   words</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"),
            "TABLE --\n  row: two words | b\n  row: c | d\n");
  // Zero, negative and unreadable spans count as 1, and 99 is cut to 20.
  for (auto [span, cells] : {std::pair{"0", 1}, {"-1", 1}, {"abc", 1}, {" 3 ", 3}, {"99", 20}}) {
    std::string html = std::string("<table border=1><tr><td colspan='") + span +
                       "'>x</td></tr><tr><td>a</td><td>b</td></tr></table>";
    Document d = from_html(html);
    ASSERT_EQ(d.blocks.size(), 1u) << span;
    const Table* t = d.blocks[0].get<Table>();
    ASSERT_TRUE(t) << span;
    // Rows are filled up to the widest one. The second row has two cells, so even a span of 1
    // leaves the first row with two.
    EXPECT_EQ(t->rows[0].size(), static_cast<size_t>(std::max(cells, 2))) << span;
  }
}

TEST(HtmlTable, DataOrNot) {
  auto table = [](const std::string& attrs, size_t chars) {
    std::string cell(chars, 'x');
    return "<table" + attrs + "><tr><td>" + cell + "</td><td>" + cell + "</td></tr><tr><td>" + cell +
           "</td><td>" + cell + "</td></tr></table>";
  };
  // With four equal cells, 60 characters each still read as data without a border and 61 do not. A
  // border lifts that limit.
  EXPECT_TRUE(from_html(table("", 60)).blocks[0].is<Table>());
  EXPECT_FALSE(from_html(table("", 61)).blocks[0].is<Table>());
  EXPECT_TRUE(from_html(table(" border=1", 61)).blocks[0].is<Table>());
  // One row is never a data table; a table holding a table is layout.
  EXPECT_EQ(doc("<table border=1><tr><th>a</th><th>b</th></tr></table>"),
            "COLUMNS\n  COLUMN\n    P [a]\n  COLUMN\n    P [b]\n");
  // With two rows the layout gives no columns either; the cells come out as paragraphs in reading
  // order.
  EXPECT_EQ(doc("<table border=1><tr><th>a</th><th>b</th></tr><tr><td>1</td><td><table><tr><td>x</td>"
                "</tr></table></td></tr></table>"),
            "P [a]\nP [b]\nP [1]\nP [x]\n");
  // Block content inside a cell.
  EXPECT_EQ(doc("<table><tr><td><ul><li>a</li></ul></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"),
            "UL\n  0 [a]\nP [b]\nP [c]\nP [d]\n");
}

TEST(HtmlTable, HeaderAndEmptyRows) {
  // Score is numeric because the header is left out of the count: 12 is one filled cell of one.
  // With the header it would be one of two, 50 %, and fail. The border also keeps the empty row,
  // which the borderless table below drops.
  EXPECT_EQ(doc("<table border=2><tr><th>Name</th><th>Score</th></tr><tr><td></td><td></td></tr>"
                "<tr><td>Ann</td><td>12</td></tr></table>"),
            "TABLE -N\n  head: Name | Score\n  row:  | \n  row: Ann | 12\n");
  EXPECT_EQ(doc("<table><tr><th>Name</th><th>Score</th></tr><tr><td></td><td></td></tr>"
                "<tr><td>Ann</td><td>12</td></tr></table>"),
            "TABLE -N\n  head: Name | Score\n  row: Ann | 12\n");
  // Plain td cells form the header here because their row sits in thead.
  EXPECT_EQ(doc("<table><thead><tr><td>h1</td><td>h2</td></tr></thead><tr><td>a</td><td>b</td></tr></table>"),
            "TABLE --\n  head: h1 | h2\n  row: a | b\n");
  // Rows of a nested table never belong to the outer one.
  HtmlNode root = parse_html_tree("<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>");
  EXPECT_EQ(table_rows(root.children[0]).size(), 1u);
}

TEST(HtmlLayoutTable, ColumnsUpToFifteenHundredCharacters) {
  auto row = [](size_t chars) {
    std::string cell(chars, 'y');
    return "<table><tr><td>" + cell + "</td><td>b</td><td>c</td><td>d</td></tr></table>";
  };
  // The other cells add b, c and d, so 1497 makes exactly 1500 characters and fits. One more makes
  // 1501, and the four cells become separate blocks.
  Document fits = from_html(row(1497));
  ASSERT_EQ(fits.blocks.size(), 1u);
  ASSERT_TRUE(fits.blocks[0].is<Columns>());
  EXPECT_EQ(fits.blocks[0].get<Columns>()->columns.size(), 4u);
  Document over = from_html(row(1498));
  EXPECT_EQ(over.blocks.size(), 4u);
  // Spacer cells give no column; one column is no layout.
  EXPECT_EQ(doc("<table><tr><td>a</td><td>&nbsp;</td><td><img src=s.gif width=1 height=1></td></tr></table>"),
            "P [a]\n");
  // Five cells are not side-by-side columns.
  EXPECT_EQ(doc("<table><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td></tr></table>"),
            "P [a]\nP [b]\nP [c]\nP [d]\nP [e]\n");
  // Text a nested data table drops (its caption) does not count against the
  // columns; text of a table read as plain content does.
  std::string caption(1600, 'c');
  std::string data = "<table><caption>" + caption + "</caption><tr><td>a</td><td>1</td></tr><tr><td>b</td><td>2</td>"
                     "</tr></table>";
  // The caption's 1600 characters alone would break the 1500 limit if they were counted.
  EXPECT_TRUE(from_html("<table><tr><td>" + data + "</td><td>side</td></tr></table>").blocks[0].is<Columns>());
  std::string plain = "<table><caption>" + caption + "</caption></table>";
  EXPECT_FALSE(from_html("<table><tr><td>" + plain + "</td><td>side</td></tr></table>").blocks[0].is<Columns>());
  // The inline state where the table stands carries into its columns.
  EXPECT_EQ(doc("<b><table><tr><td>a</td><td>b</td></tr></table></b>"),
            "COLUMNS\n  COLUMN\n    P [a|b]\n  COLUMN\n    P [b|b]\n");
}

}  // namespace
}  // namespace ui::doc
