// Filling signature templates: both placeholder forms in any case, escaped
// values, and the removal of the short lines an empty field leaves behind.
#include <gtest/gtest.h>

#include "signatures/signatures.hpp"

namespace {

using signatures::fill_template;
using signatures::Profile;

TEST(FillTemplate, FormsAndValues) {
  // The padded name checks trimming and the markup characters check escaping. The mail value is
  // itself a placeholder, to show what happens to a form that arrives inside a value.
  const Profile profile{{"displayName", "  Ann & <Lee>  "},
                        {"jobTitle", "Say \"hi\" it's me"},
                        {"city", "Oslo"},
                        {"mail", "{{city}}"}};
  struct Case {
    const char* html;
    const char* want;
  };
  // A form must match exactly apart from case: spaces inside the braces, single braces or a
  // missing percent sign leave the text as it was. Two forms side by side don't share their
  // percent signs. A field the profile lacks is filled with nothing, as for surname. "É" keeps its
  // length in lower case, so the capital form after it is still found.
  const Case cases[] = {
      {"{{displayName}}", "Ann &amp; &lt;Lee&gt;"},
      {"{{DISPLAYNAME}} %%displayname%% %%DisplayName%%",
       "Ann &amp; &lt;Lee&gt; Ann &amp; &lt;Lee&gt; Ann &amp; &lt;Lee&gt;"},
      {"{{jobTitle}}", "Say &quot;hi&quot; it's me"},
      {"{{ city }} {city} %%City%", "{{ city }} {city} %%City%"},
      {"%%city%%%%CITY%%", "OsloOslo"},
      // A value is searched by later forms, never by the form that put it in.
      {"{{mail}}", "Oslo"},
      // Lower-casing "ẞ" grows the text, so only the exact forms are found.
      {"\xE1\xBA\x9E {{city}} {{CITY}}", "\xE1\xBA\x9E Oslo {{CITY}}"},
      {"É {{CITY}}", "É Oslo"},
      {"<b>{{surname}}</b>", "<b></b>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fill_template(c.html, profile, std::nullopt), c.want) << c.html;
}

TEST(FillTemplate, MailboxReplacesTheProfileFields) {
  const Profile profile{{"mailboxName", "Old"}, {"mailboxAddress", "old@x"}};
  store::Mailbox box;
  box.display_name = "Help desk";
  box.address = "help@x";
  // The angle brackets come from the template and stay as they are; escaping applies to the values
  // put in.
  EXPECT_EQ(fill_template("{{mailboxName}} <{{mailboxAddress}}>", profile, box),
            "Help desk <help@x>");
  EXPECT_EQ(fill_template("{{mailboxName}}", profile, std::nullopt), "Old");
}

TEST(FillTemplate, ShortLinesOfEmptyFieldsGo) {
  // A department of blanks is trimmed to nothing and then counts as empty, like the missing
  // mobilePhone and state.
  const Profile profile{
      {"displayName", "Ann"}, {"city", "Oslo"}, {"businessPhone", "555 12"}, {"department", "  "}};
  struct Case {
    const char* what;
    const char* html;
    const char* want;
  };
  // A line with an empty field goes when the rest of it, without tags and separators, has at most
  // 8 bytes and no digit. "Rio Bravo" counts as 8 and goes, "Rio Grande" as 9 and stays, and "555
  // 12" stays for its digits though it has 5. A line without an empty field isn't touched, however
  // short. In the span case the search runs back to the first <p> and on to the next </p>, so
  // "AnnxTel", 7 bytes, goes as one line. A table row is judged as a whole, so its label cell goes
  // with the empty one.
  const Case cases[] = {
      {"label and empty field", "<p>Ann</p><p>Mobile: {{mobilePhone}}</p>", "<p>Ann</p>"},
      {"label over 8 bytes stays", "<p>Mobile phone: {{mobilePhone}}</p>", "<p>Mobile phone: </p>"},
      {"white space only counts as empty", "<p>Dept {{department}}</p>x", "x"},
      {"city of 4 letters goes with the empty state", "<p>{{city}}, {{state}}</p>", ""},
      {"long city stays", "<p>Trondheim, {{state}}</p>", "<p>Trondheim, </p>"},
      {"two words over 8 bytes stay", "<p>Rio Grande, {{state}}</p>", "<p>Rio Grande, </p>"},
      {"two short words count as one", "<p>Rio Bravo, {{state}}</p>", ""},
      {"digits keep the line", "<p>{{businessPhone}} {{mobilePhone}}</p>", "<p>555 12 </p>"},
      {"nbsp and tags inside", "<p><b>M</b>&nbsp;|&nbsp;<i>{{mobilePhone}}</i></p>", ""},
      {"list item", "<ul><li>{{mobilePhone}}</li><li>Ann</li></ul>", "<ul><li>Ann</li></ul>"},
      {"opening with attributes", "<P class=x>Fax {{mobilePhone}}</P>", ""},
      {"the nearest opening", "<p>Ann</p>x<p>Tel <b>{{mobilePhone}}</b></p>", "<p>Ann</p>x"},
      {"an earlier element's opening spans both",
       "<p>Ann</p>x<span>Tel {{mobilePhone}}</span></p>y", "y"},
      {"pre is not p", "<pre>{{mobilePhone}}</pre>", "<pre></pre>"},
      {"outside any element", "Call {{mobilePhone}} now", "Call  now"},
      {"no closing", "<p>Tel {{mobilePhone}}", "<p>Tel "},
      {"table row goes, table stays",
       "<table><tr><td>Tel</td><td>{{businessPhone}}</td></tr>"
       "<tr><td>Mobile</td><td>{{mobilePhone}}</td></tr></table>",
       "<table><tr><td>Tel</td><td>555 12</td></tr></table>"},
      {"div before tr: the div holding only that row goes whole",
       "<div><table><tr><td>Fax</td><td>{{mobilePhone}}</td></tr></table></div><p>Ann</p>",
       "<p>Ann</p>"},
      {"the same row without a div leaves the table",
       "<table><tr><td>Fax</td><td>{{mobilePhone}}</td></tr></table>", "<table></table>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fill_template(c.html, profile, std::nullopt), c.want) << c.what;
}

TEST(SignatureText, LinesEscapesAndSeparators) {
  using signatures::lines_to_html;
  const std::string p = "<p style=\"margin:0\">";
  EXPECT_EQ(lines_to_html(""), "");
  // A line feed ends a line and takes a carriage return before it along; the final one opens no
  // further paragraph.
  EXPECT_EQ(lines_to_html("a\r\nb\n"), p + "a</p>" + p + "b</p>");
  // A carriage return with no line feed after it is ordinary text, and an empty first line still
  // makes a paragraph.
  EXPECT_EQ(lines_to_html("\na\r"), p + "</p>" + p + "a\r</p>");
  EXPECT_EQ(lines_to_html("a\n\nb"), p + "a</p>" + p + "</p>" + p + "b</p>");
  // The apostrophe is left alone, so escaped text fits in element content and in double-quoted
  // attributes, but not in single-quoted ones.
  EXPECT_EQ(signatures::escape_html("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  // Spaces, a no-break space and a control character go as well as punctuation. The \x01 escape
  // ends before "l", which is not a hex digit, so that letter belongs to the expected text.
  EXPECT_EQ(signatures::strip_separators("a | b·c•d-e–f—g:h,i/j\u00A0k\x01l"), "abcdefghijkl");
}

}  // namespace
