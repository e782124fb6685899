// The signature's text box: the lines it shows for a signature's HTML, and
// the HTML after those lines were edited, which must read back as typed and
// keep the markup of every line the edit left alone.
#include "ui/sigs/text.hpp"

#include <gtest/gtest.h>

#include "ui/sigs/choices.hpp"

namespace ui::sigs {
namespace {

// A std::string copy of the constant, so that the cases can join it and cut it with substr.
const std::string kTemplate(kNewSignatureTemplate);

TEST(SignatureText, LinesAsTheBoxShowsThem) {
  struct Case {
    const char* what;
    std::string html, text;
  };
  // In "blocks inside blocks" the source's line break turns into a space and the space after it
  // stays, hence two between Ann and Lee, while the blanks at the paragraph's ends go. The
  // expected text with \xa9 is split before the A because a hex escape takes in every hex digit
  // that follows it.
  const Case cases[] = {
      {"the new signature", kTemplate,
       "{{displayName}}\n{{jobTitle}} | {{companyName}}\n{{businessPhone}} | {{mail}}"},
      {"breaks and entities", "Ann &amp; Bo&nbsp;Lee<br>&lt;CEO&gt; &#233;&#x41;",
       "Ann & Bo Lee\n<CEO> \xc3\xa9"
       "A"},
      {"a picture's line is empty", "<p><img src=\"cid:logo\"></p><p>Ann</p>", "\nAnn"},
      {"blocks inside blocks", "<div><p> Ann\n Lee </p></div><div><b>CEO</b></div>",
       "Ann  Lee\nCEO"},
      {"an empty paragraph is no line", "<p>A</p><p></p><p style=\"margin:0\"><br></p>", "A\n"},
      {"a style sheet isn't text", "<style>p { color: red }</style><p>A</p>", "A"},
      {"a lone < is text", "<p>1 < 2</p>", "1 < 2"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(signature_text(c.html), c.text) << c.what;
}

TEST(SignatureText, EditsChangeOnlyTheLinesTheyTouch) {
  struct Case {
    const char* what;
    std::string html, text, edited;
  };
  // The opening tag of the template's paragraphs, and also of those made for lines typed into an
  // empty signature.
  const std::string p = "<p style=\"margin:0\">";
  // A removed line leaves its paragraph behind without content, which counts as no line, while an
  // emptied line gets a <br> and so still counts as one. In "several runs become the first" the
  // whole new text goes into the run before <b>, and the bold run stays as an empty element. In
  // "an empty line between" the first <br> ends A's line and the second gives the empty line its
  // place.
  const Case cases[] = {
      {"no change", kTemplate, signature_text(kTemplate), kTemplate},
      {"a line added at the end", kTemplate, signature_text(kTemplate) + "\nKind regards & thanks",
       p + "<b>{{displayName}}</b></p>\n" + p + "{{jobTitle}} | {{companyName}}</p>\n" + p +
           "{{businessPhone}} | {{mail}}<br>Kind regards &amp; thanks</p>"},
      {"the bold name changed stays bold", kTemplate,
       "Ann Lee\n{{jobTitle}} | {{companyName}}\n{{businessPhone}} | {{mail}}",
       p + "<b>Ann Lee</b></p>\n" + p + "{{jobTitle}} | {{companyName}}</p>\n" + p +
           "{{businessPhone}} | {{mail}}</p>"},
      {"a line removed", kTemplate, "{{displayName}}\n{{businessPhone}} | {{mail}}",
       p + "<b>{{displayName}}</b></p>\n" + p + "</p>\n" + p + "{{businessPhone}} | {{mail}}</p>"},
      {"a line first", kTemplate, "Hello\n" + signature_text(kTemplate),
       p + "Hello<br><b>{{displayName}}</b></p>\n" + p + "{{jobTitle}} | {{companyName}}</p>\n" +
           p + "{{businessPhone}} | {{mail}}</p>"},
      {"an empty line between", "<p>A</p><p>B</p>", "A\n\nB", "<p>A<br><br></p><p>B</p>"},
      {"typed into an empty signature", "", "A\n\nB",
       p + "A</p>\n" + p + "<br></p>\n" + p + "B</p>"},
      {"the picture stays", "<p><img src=\"cid:logo\"></p><p><i>Ann</i></p>", "\nAnne",
       "<p><img src=\"cid:logo\"></p><p><i>Anne</i></p>"},
      {"text on a picture's line goes after it", "<p><img src=\"x.png\"></p>", "Logo",
       "<p><img src=\"x.png\">Logo</p>"},
      {"a line emptied keeps its place", "<p>A</p><p>B</p>", "\nB", "<p><br></p><p>B</p>"},
      {"everything removed", "Ann<br>CEO", "", ""},
      {"the last of broken lines removed", "Ann<br>CEO", "Ann", "Ann<br>"},
      {"a line added after a break", "<p>Ann<br>CEO</p>", "Ann\nCTO\nCEO",
       "<p>Ann<br>CTO<br>CEO</p>"},
      {"several runs become the first", "<p>Call <b>me</b> now</p>", "Call me later",
       "<p>Call me later<b></b></p>"},
      {"markup typed stays text", "<p>A</p>", "<b>&", "<p>&lt;b&gt;&amp;</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string edited = edit_signature_text(c.html, c.text);
    EXPECT_EQ(edited, c.edited);
    // Each result is also read back, so the expected HTML and the reader have to agree on where
    // lines begin and end.
    EXPECT_EQ(signature_text(edited), c.text);
  }
}

TEST(SignatureText, TypingOneKeyAtATimeReadsBackEachStep) {
  // What the box hands over as a line is typed after the template, and
  // then taken back again.
  std::string html = kTemplate;
  // The step start + "\n" has an empty last line, which must survive the round trip, or the line
  // break just typed would vanish from the box.
  const std::string start = signature_text(kTemplate);
  const std::vector<std::string> steps = {
      start + "\n",    start + "\nB",  start + "\nBe", start + "\nBes", start + "\nBest",
      start + "\nBes", start + "\nBe", start + "\nB",  start + "\n",    start};
  // html carries over from step to step, so each edit works on the markup the last one left.
  // ASSERT stops at the first mismatch, as later steps would build on it.
  for (const auto& text : steps) {
    html = edit_signature_text(html, text);
    ASSERT_EQ(signature_text(html), text) << html;
  }
  // The 4 characters cut off are the closing </p>. A <br> may remain before it once the line is
  // taken back, as "Ann<br>" does above, so the HTML needn't equal the template although its text
  // does.
  EXPECT_TRUE(html.starts_with(kTemplate.substr(0, kTemplate.size() - 4))) << html;
  EXPECT_EQ(signature_text(html), start);
}

}  // namespace
}  // namespace ui::sigs
