/*
 * Pins down how from_html() turns mail HTML into blocks, by comparing the dumped text of small
 * snippets with exact strings. In those strings a bracket pair is one span, with its styles after
 * a bar, and \\n is a line break within it. The tests go from text and inline styles over
 * pictures, lists and tables to the parts that a mail adds: quoted history and signatures.
 */
#include <gtest/gtest.h>

#include "dump.hpp"
#include "ui/doc/html.hpp"

namespace ui::doc {
namespace {

std::string doc(std::string_view html) { return testing::dump(from_html(html)); }

TEST(FromHtml, EmptyAndTextless) {
  for (const char* in : {"", "   ", "<p> </p><div><br></div>", "<img src='' alt='x'>", "not html at all <"}) {
    Document d = from_html(in);
    // The last input does have text, so it skips the checks for emptiness and is compared after
    // the loop; a lone "<" stays as text.
    if (std::string_view(in).starts_with("not")) continue;
    EXPECT_TRUE(d.blocks.empty()) << in;
    EXPECT_TRUE(d.history.empty());
    EXPECT_FALSE(d.signature_at);
    EXPECT_TRUE(d.summary.empty());
  }
  EXPECT_EQ(doc("not html at all <"), "P [not html at all <]\n");
}

TEST(FromHtml, ParagraphsAndLines) {
  // Neighbouring divs are lines of one paragraph, while each p starts its own, except with class
  // MsoNormal, where they join like divs. A div holding only a br splits the paragraph. Runs of
  // spaces, non-breaking ones included, shrink to one, and neighbouring spans of equal style
  // merge.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<p>one</p><p>two</p>", "P [one]\nP [two]\n"},
      {"<div>one</div><div>two</div>", "P [one\\ntwo]\n"},
      {"<div>one</div><div><br></div><div>two</div>", "P [one]\nP [two]\n"},
      {"a &nbsp; &nbsp; b", "P [a b]\n"},
      {"<b>x</b><b>y</b>", "P [xy|b]\n"},
      {"word   <br>   next", "P [word\\nnext]\n"},
      {"<p class=MsoNormal>a</p><p class=MsoNormal>b</p>", "P [a\\nb]\n"},
      {"<span>same</span> <i></i><span>style</span>", "P [same style]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc(c.in), c.out) << c.in;
}

TEST(FromHtml, RulesAtTheEdgesAreDropped) {
  EXPECT_EQ(doc("<hr><p>text</p><hr>"), "P [text]\n");
  Document d = from_html("<hr><hr><p>first</p><div id=Signature>sig</div>");
  ASSERT_TRUE(d.signature_at);
  // The index counts the blocks that are kept. Counting the two dropped rules, the signature would
  // stand at 3; without them it is at 1, right after "first".
  EXPECT_EQ(*d.signature_at, 1u);
  EXPECT_EQ(testing::dump_blocks(d.blocks), "P [first]\nP [sig]\n");
}

TEST(FromHtml, InlineStyles) {
  // Nested sizes multiply: 1.5em around 120% gives 1.5 × 1.2 = 1.80. An inner font-weight:normal
  // ends the bold of the b around it, property names match in any case, and a size of 0px leaves
  // the span without a size.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<span style='font-size:36pt'>big</span>", "P [big| size=2.40]\n"},
      {"<span style='font-size:1.5em'><span style='font-size:120%'>x</span></span>", "P [x| size=1.80]\n"},
      {"<font size='+1'>x</font>", "P [x| size=0.70]\n"},
      {"<font size='-1'>x</font>", "P [x]\n"},
      {"<font size=9 color=navy>x</font>", "P [x| size=2.40 #000080]\n"},
      {"<b>a<span style='font-weight:normal'>b</span></b>", "P [a|b][b]\n"},
      {"<span style='font-weight:700;font-style:italic;COLOR : Red !important'>x</span>",
       "P [x|bi #ff0000]\n"},
      {"<kbd>k</kbd><tt>t</tt>", "P [kt|c]\n"},
      {"<span style='font-size:0px'>x</span>", "P [x]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc(c.in), c.out) << c.in;
}

TEST(FromHtml, Links) {
  // Spaces around the address are trimmed.
  EXPECT_EQ(doc("<a href=' https://x.example/a '>go</a>"), "P [go| ->https://x.example/a]\n");
  EXPECT_EQ(doc("<a href='#top'>top</a>"), "P [top]\n");
  // The scheme is matched in any case. As with "#top" and an empty href, the link goes but its
  // text stays.
  EXPECT_EQ(doc("<a href='JavaScript:alert(1)'>js</a>"), "P [js]\n");
  EXPECT_EQ(doc("<a href=''>none</a>"), "P [none]\n");
  // Kept as written: which schemes may open is decided where links are opened.
  EXPECT_EQ(doc("<a href='file:///etc/passwd'>f</a>"), "P [f| ->file:///etc/passwd]\n");
  // A line break inside a link carries no link.
  EXPECT_EQ(doc("<a href='https://a.example'>x<br>y</a>"),
            "P [x| ->https://a.example][\\n][y| ->https://a.example]\n");
}

TEST(FromHtml, DroppedContent) {
  // Hidden in five ways, with mixed case and spaces around the colon, plus a button and a
  // noscript; only "a" may remain.
  EXPECT_EQ(doc("<p>a</p><div hidden>b</div><div style='DISPLAY: none'>c</div>"
                "<span style='mso-hide:all'>d</span><p style='visibility : hidden'>e</p>"
                "<button>f</button><noscript>g</noscript>"),
            "P [a]\n");
}

TEST(FromHtml, Pictures) {
  // A picture of 1 by 1 leaves nothing behind, and neither does one without a source, even if it
  // has an alt text.
  EXPECT_EQ(doc("<img src='https://t.example/p.gif' width=1 height=1>"), "");
  EXPECT_EQ(doc("<img alt='no source'>"), "");
  // Width and height may come from attributes or from the style, and both are read for the same
  // picture.
  EXPECT_EQ(doc("<img src='cid:logo' alt=' Logo ' width='120px' style='height:40px'>"),
            "IMG cid:logo alt=Logo w=120 h=40\n");
  // Within a line of text the small picture turns into its alt text at size 0.82 and keeps the
  // link. The space before it is a span of its own, as it has the link but not the size.
  EXPECT_EQ(doc("<p>Follow<a href='https://s.example'><img src='i.png' width=24 height=24 alt='us'></a></p>"),
            "P [Follow][ | ->https://s.example][us| size=0.82 ->https://s.example]\n");
  // The same 24 by 24 picture stays an image when it stands alone.
  EXPECT_EQ(doc("<img src='i.png' width=24 height=24 alt='icon'>"), "IMG i.png alt=icon w=24 h=24\n");
  EXPECT_EQ(doc("<ul><li>a <img src='x.png' alt='pic'></li></ul>"), "UL\n  0 [a ][pic| size=0.82]\n");
}

TEST(FromHtml, Headings) {
  EXPECT_EQ(doc("<h2>Title <i>here</i></h2><p>body</p>"), "H2 [Title ][here|i]\nP [body]\n");
  EXPECT_EQ(doc("<h3> </h3>"), "");
  // List items hold spans, not blocks, so the heading survives only as bold text.
  EXPECT_EQ(doc("<ul><li><h1>in list</h1></li></ul>"), "UL\n  0 [in list|b]\n");
}

TEST(FromHtml, Lists) {
  // Text after an inner list can't rejoin "a", which is already finished, so "c" becomes another
  // item at depth 0.
  EXPECT_EQ(doc("<ul><li>a<ul><li>b</li></ul>c</li><li>d</li></ul>"),
            "UL\n  0 [a]\n  1 [b]\n  0 [c]\n  0 [d]\n");
  EXPECT_EQ(doc("<ol><li><p>one</p><p>more</p></li><li>two</li></ol>"), "OL\n  0 [one\\nmore]\n  0 [two]\n");
  // Stray text in a list counts as an item. The inner ol only adds depth: the whole stays one UL,
  // so its own numbering isn't kept.
  EXPECT_EQ(doc("<ul> stray <li>x</li><ol><li>y</li></ol></ul>"), "UL\n  0 [stray]\n  0 [x]\n  1 [y]\n");
  EXPECT_EQ(doc("<ul><li> </li></ul>"), "");
}

TEST(FromHtml, PreformattedText) {
  // Blank lines at both ends and the trailing spaces go, but the first line keeps its two spaces
  // of indent, hence three spaces after CODE.
  EXPECT_EQ(doc("<pre>\n\n  line 1\n    line 2  \n\n</pre>"), "CODE   line 1\\n    line 2\n");
  EXPECT_EQ(doc("<pre>   </pre>"), "");
  // The div starts a new line but doesn't end one, so "c" follows "b" directly.
  EXPECT_EQ(doc("<pre>a<div>b</div>c<br>d</pre>"), "CODE a\\nbc\\nd\n");
}

TEST(FromHtml, QuotesAndHistory) {
  EXPECT_EQ(doc("<p>new</p><blockquote><p>old</p><p>older</p></blockquote>"),
            "P [new]\nQUOTE\n  P [old]\n  P [older]\n");
  // type=cite is what makes this quote history; the plain blockquote above stays a QUOTE block.
  EXPECT_EQ(doc("<p>new</p><blockquote type=cite><p>old</p></blockquote>"),
            "P [new]\nHISTORY\n  P [old]\nSUMMARY old\n");
  EXPECT_EQ(doc("<p>new</p><div class='gmail_quote'>quoted</div>"),
            "P [new]\nHISTORY\n  P [quoted]\nSUMMARY quoted\n");
  // History needs some content before it.
  EXPECT_EQ(doc("<div class='gmail_quote'>quoted</div>"), "P [quoted]\n");
  // The rule doesn't count as content before the quote. The class is found in any case and among
  // other classes.
  EXPECT_EQ(doc("<hr><div class='GMAIL_QUOTE x'>quoted</div>"), "P [quoted]\n");
  // The marker line moves into the history along with all that follows, and serves as the summary.
  EXPECT_EQ(doc("<p>new</p><p>On Mon, Jan 6 Ann wrote:</p><p>old</p>"),
            "P [new]\nHISTORY\n  P [On Mon, Jan 6 Ann wrote:]\n  P [old]\nSUMMARY On Mon, Jan 6 Ann wrote:\n");
  // "On" and "wrote:" alone don't make a marker.
  EXPECT_EQ(doc("<p>new</p><p>On abc wrote:</p>"), "P [new]\nP [On abc wrote:]\n");
  // The summary is put together from the From and Sent lines.
  EXPECT_EQ(doc("<p>new</p><p>From: Ann<br>Sent: today<br>To: Bo</p>"),
            "P [new]\nHISTORY\n  P [From: Ann\\nSent: today\\nTo: Bo]\nSUMMARY From: Ann \u00B7 today\n");
  // Here the marker says nothing about the message, so the summary comes from the text after it.
  EXPECT_EQ(doc("<p>new</p><p>-----Original Message-----</p><p>x</p>"),
            "P [new]\nHISTORY\n  P [-----Original Message-----]\n  P [x]\nSUMMARY x\n");
  // A marker rule adds no Rule; a nested quote never finds history.
  EXPECT_EQ(doc("<p>a</p><blockquote><p>b</p><div class=gmail_quote>c</div></blockquote>"),
            "P [a]\nQUOTE\n  P [b]\n  P [c]\n");
}

TEST(FromHtml, Signatures) {
  EXPECT_EQ(doc("<p>Hello</p><div id='Signature'>Ann</div>"), "P [Hello]\nP [Ann]\nSIGNATURE AT 1\n");
  // A signature that opens the message, with text after it, leaves signature_at unset.
  EXPECT_EQ(doc("<div id='Signature'>Ann</div><p>after</p>"), "P [Ann]\nP [after]\n");
  EXPECT_EQ(doc("<p>Hi</p><div class='gmail_signature'>G</div>"), "P [Hi]\nP [G]\nSIGNATURE AT 1\n");
  // The empty anchor marks the place, and the signature is what follows it.
  EXPECT_EQ(doc("<p>Hi</p><a name='_mailautosig'></a><p>S</p>"), "P [Hi]\nP [S]\nSIGNATURE AT 1\n");
  EXPECT_EQ(doc("<p>Hi</p><div id='signature'>S</div>"), "P [Hi]\nP [S]\nSIGNATURE AT 1\n");
  // An id that is only the tail of "signature" doesn't match, so the two divs join as ordinary
  // lines.
  EXPECT_EQ(doc("<div>Hi</div><div id='nature'>S</div>"), "P [Hi\\nS]\n");
  // A signature with nothing after it is no signature block.
  EXPECT_EQ(doc("<p>Hi</p><div id='Signature'> </div>"), "P [Hi]\n");
}

TEST(FromHtml, TablesBecomeDataColumnsOrContent) {
  // Two rows of short plain cells are data, and the second column is marked numeric.
  EXPECT_EQ(doc("<table><tr><td>a</td><td>1</td></tr><tr><td>b</td><td>2</td></tr></table>"),
            "TABLE -N\n  row: a | 1\n  row: b | 2\n");
  // A single row whose cells hold paragraphs is layout, so each cell becomes a column of blocks.
  EXPECT_EQ(doc("<table><tr><td><p>left</p></td><td><p>right</p></td></tr></table>"),
            "COLUMNS\n  COLUMN\n    P [left]\n  COLUMN\n    P [right]\n");
  // With one cell there is nothing to set side by side, and its content is taken out as ordinary
  // blocks.
  EXPECT_EQ(doc("<table><tr><td>only</td></tr></table><p>next</p>"), "P [only]\nP [next]\n");
  // In a list item a table is read in place.
  EXPECT_EQ(doc("<ul><li><table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table></li></ul>"),
            "UL\n  0 [a\\nb\\nc\\nd]\n");
}

}  // namespace
}  // namespace ui::doc
