/*
 * Plain text is turned into the same kind of document as HTML, and these tests fix where its parts
 * are split. Blocks hold the message itself, history and summary hold the quoted earlier mail, and
 * signature_at is an index into the blocks. Most cases compare a dump; linkify, which splits one
 * text into spans, is tested by itself.
 */
#include <gtest/gtest.h>

#include "dump.hpp"
#include "ui/doc/text.hpp"

namespace ui::doc {
namespace {

std::string doc(std::string_view text) { return testing::dump(from_text(text)); }

TEST(FromText, LineEnds) {
  EXPECT_EQ(from_text("a\r\nb\r\n\r\nc"), from_text("a\nb\n\nc"));
  // A lone carriage return is no line end and stays in the paragraph.
  EXPECT_EQ(doc("a\rb"), "P [a\rb]\n");
  EXPECT_EQ(doc(""), "");
}

TEST(FromText, HistoryMarkers) {
  // A marker on the very first line starts no history, since no message text comes before it.
  EXPECT_EQ(doc("-----Original Message-----\nFrom: x"), "P [-----Original Message-----\\nFrom: x]\n");
  EXPECT_EQ(doc("Sure.\n\nOn Tue, 4 Mar 2025, Ann Lee wrote:\nold text"),
            "P [Sure.]\nHISTORY\n  P [On Tue, 4 Mar 2025, Ann Lee wrote:\\nold text]\n"
            "SUMMARY On Tue, 4 Mar 2025, Ann Lee wrote:\n");
  std::string long_name(241, 'n');
  EXPECT_TRUE(from_text("Sure.\nOn " + long_name + " wrote:\nold").history.empty());
  // Sent may follow From by up to four lines and may be indented; the next case puts it on the
  // fifth and fails.
  EXPECT_FALSE(from_text("Sure.\nFrom: Ann\na\nb\nc\n  Sent: today\nx").history.empty());
  EXPECT_TRUE(from_text("Sure.\nFrom: Ann\na\nb\nc\nd\nSent: today\nx").history.empty());
}

TEST(FromText, QuotedTail) {
  Document d = from_text("Yes, agreed.\n\n> Shall we?\n>\n> > Earlier\n");
  EXPECT_EQ(testing::dump_blocks(d.blocks), "P [Yes, agreed.]\n");
  EXPECT_EQ(testing::dump_blocks(d.history), "P [> Shall we?\\n>\\n> > Earlier]\n");
  EXPECT_EQ(d.summary, "> Shall we?");
  // Text that is nothing but quotes stays in the blocks, so the message is never left empty here.
  EXPECT_TRUE(from_text("> only\n> quotes").history.empty());
}

TEST(FromText, Signature) {
  Document d = from_text("Body\n-- \nAnn\n");
  EXPECT_EQ(testing::dump_blocks(d.blocks), "P [Body]\nP [Ann]\n");
  EXPECT_EQ(d.signature_at, 1u);
  EXPECT_FALSE(from_text("--\nAnn").signature_at);
  EXPECT_FALSE(from_text("Body\n---\nAnn").signature_at);
  EXPECT_FALSE(from_text("Body\n  --\nAnn").signature_at);
  // Blank lines before the delimiter make it count, unlike "--" on the first line. No block
  // precedes it, so the index is 0.
  EXPECT_EQ(from_text("\n\n--\nAnn").signature_at, 0u);
  // Nothing follows the delimiter, yet the index is set, so having one doesn't promise any
  // signature text.
  EXPECT_EQ(from_text("Body\n--").signature_at, 1u);
}

TEST(FromText, HeadingsListsCode) {
  EXPECT_EQ(doc("## Plan\n####### seven\n#word"), "H2 [Plan]\nP [####### seven\\n#word]\n");
  EXPECT_EQ(doc("1) a\n2) b"), "OL\n  0 [a]\n  0 [b]\n");
  // Two spaces make one level and a tab makes two. Changing the bullet sign doesn't start a new
  // list.
  EXPECT_EQ(doc("- a\n  - b\n\t- c\n              - d\n* e"),
            "UL\n  0 [a]\n  1 [b]\n  2 [c]\n  6 [d]\n  0 [e]\n");
  EXPECT_EQ(doc("```sh\nmake   test\n\n  run\n```\nafter"), "CODE make   test\\n\\n  run\nP [after]\n");
  EXPECT_EQ(doc("```\nnever closed\nx"), "CODE never closed\\nx\n");
}

TEST(FromText, Tables) {
  EXPECT_EQ(doc("| a | b |"), "P [| a | b |]\n");
  EXPECT_EQ(doc("| a | b |\n| c | d |"), "TABLE --\n  row: a | b\n  row: c | d\n");
  // The dashed line is dropped and turns the row above it into the header.
  EXPECT_EQ(doc("| a | b |\n|---|---|\n| 1 | 2 |"), "TABLE NN\n  head: a | b\n  row: 1 | 2\n");
  EXPECT_EQ(doc("|a||b|\n|c|d"), "TABLE ---\n  row: a |  | b\n  row: c | d | \n");
  // A tab table ends where the cell count changes, so the three-cell line becomes a paragraph.
  EXPECT_EQ(doc("x\ty\nz\tw\n1\t2\t3"), "TABLE --\n  row: x | y\n  row: z | w\nP [1\\t2\\t3]\n");
}

TEST(Linkify, AddressesAndPunctuation) {
  auto spans = [](std::string_view t) {
    std::string out;
    for (const auto& s : linkify(t)) out += "[" + s.text + (s.link ? "->" + *s.link : "") + "]";
    return out;
  };
  EXPECT_EQ(spans("See https://a.example/x."), "[See ][https://a.example/x->https://a.example/x][.]");
  EXPECT_EQ(spans("(www.a.example)"), "[(][www.a.example->https://www.a.example][)]");
  EXPECT_EQ(spans("WWW.A.EXAMPLE"), "[WWW.A.EXAMPLE->https://WWW.A.EXAMPLE]");
  EXPECT_EQ(spans("www.!"), "[www.!]");
  EXPECT_EQ(spans(""), "");
  EXPECT_EQ(spans("plain"), "[plain]");
}

}  // namespace
}  // namespace ui::doc
