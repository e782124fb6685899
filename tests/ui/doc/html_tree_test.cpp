/*
 * Entity decoding and tree building are checked by comparing strings. shape walks a node and its
 * children recursively, so one expected string pins names, nesting and text order at once; parsed
 * joins the root's children and leaves the root itself out. Attributes don't show in that form, so
 * their test reads them through attr instead. The case loops stream the input into the assertion,
 * which makes a failing row easy to find.
 */
#include <gtest/gtest.h>

#include "ui/doc/html_tree.hpp"

namespace ui::doc {
namespace {

// Compact form of a tree: elements as name(children), texts quoted.
std::string shape(const HtmlNode& n) {
  if (n.is_text()) return "\"" + n.text + "\"";
  std::string out = n.name;
  if (n.children.empty()) return out;
  out += "(";
  for (size_t i = 0; i < n.children.size(); ++i) out += (i ? " " : "") + shape(n.children[i]);
  return out + ")";
}

std::string parsed(std::string_view html) {
  HtmlNode root = parse_html_tree(html);
  std::string out;
  for (size_t i = 0; i < root.children.size(); ++i) out += (i ? " " : "") + shape(root.children[i]);
  return out;
}

// A reference that can't be read stays exactly as typed. Letter case matters for names: &AMP;
// decodes while &Amp; is kept.
TEST(DecodeEntities, KnownUnknownAndMalformedReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a&nbsp;&nbsp;b", "a  b"},
      {"&amp &bogus; &AMP; &Amp;", "&amp &bogus; & &Amp;"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"&#160;", " "},
      {"&zwj;&shy;x&lrm;", "x"},
      {"&hellip;&euro;&check;", "\u2026\u20AC\u2713"},
      {"&#12a; &#; &#x;", "&#12a; &#; &#x;"},
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
      {"no references", "no references"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
}

TEST(DecodeEntities, InvalidNumbersBecomeReplacementNeverNul) {
  // Zero, a surrogate, a value above 0x10FFFF and a number too long for an integer each give
  // exactly one U+FFFD.
  for (const char* in : {"&#0;", "&#xD800;", "&#x110000;", "&#99999999999;", "&#x0;"}) {
    std::string out = decode_entities(in);
    EXPECT_EQ(out, "\uFFFD") << in;
    EXPECT_EQ(out.find('\0'), std::string::npos);
  }
}

TEST(ParseHtmlTree, CommentsScriptsAndRawText) {
  // The text on both sides of the comment ends up in one node, hence "ab" and not "a" "b".
  EXPECT_EQ(parsed("a<!-- x <b>y</b> -->b"), "\"ab\"");
  EXPECT_EQ(parsed("a<!-- never closed <p>hidden"), "\"a\"");
  EXPECT_EQ(parsed("<!DOCTYPE html><?xml x?>t"), "\"t\"");
  EXPECT_EQ(parsed("x<script>if (a<b) {}</script>y"), "\"xy\"");
  EXPECT_EQ(parsed("x<script>never closed <p>y"), "\"x\"");
  EXPECT_EQ(parsed("<title>T</title><style>p{}</STYLE>z"), "\"z\"");
  // Entities are decoded inside a textarea, but tags there stay literal text.
  EXPECT_EQ(parsed("<textarea>a &lt;b&gt; <i>c</i></textarea>"), "textarea(\"a <b> <i>c</i>\")");
}

// A div closes a p that is its direct parent, but stays nested when a b stands between them. An
// inner ul likewise shields the outer li from the inner one.
TEST(ParseHtmlTree, TagNamesAndImpliedEnds) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<P>a</p>", "p(\"a\")"},
      {"<p>a<p>b", "p(\"a\") p(\"b\")"},
      {"<p><b>a<div>b</div></b></p>", "p(b(\"a\" div(\"b\")))"},
      {"<p>a<div>b</div>", "p(\"a\") div(\"b\")"},
      {"<ul><li>a<li>b</ul>", "ul(li(\"a\") li(\"b\"))"},
      {"<ul><li>a<ul><li>b</ul>c</ul>", "ul(li(\"a\" ul(li(\"b\")) \"c\"))"},
      {"<table><tr><th>a<td>b<tr><td>c</table>", "table(tr(th(\"a\") td(\"b\")) tr(td(\"c\")))"},
      {"a</b>c</br>d", "\"acd\""},
      {"<br/>x<img src=a>y", "br \"x\" img \"y\""},
      {"x < y", "\"x < y\""},
      {"<div>unclosed", "div(\"unclosed\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.in), c.out) << c.in;
}

TEST(ParseHtmlTree, Attributes) {
  HtmlNode root = parse_html_tree(
      "<a HREF=\"x > y\" title='it&#39;s' data-x=plain checked id=1 id=2 =junk class=\"c\">t</a>");
  ASSERT_EQ(root.children.size(), 1u);
  const HtmlNode& a = root.children[0];
  EXPECT_EQ(attr(a, "href"), "x > y");
  EXPECT_EQ(attr(a, "title"), "it's");
  EXPECT_EQ(attr(a, "data-x"), "plain");
  // An attribute without a value reads as an empty string, unlike a missing one, which tests
  // false.
  EXPECT_EQ(attr(a, "checked"), "");
  // The first of two equal names wins.
  EXPECT_EQ(attr(a, "id"), "1");
  EXPECT_EQ(attr(a, "class"), "c");
  EXPECT_FALSE(attr(a, "missing"));
  EXPECT_EQ(shape(a), "a(\"t\")");
}

TEST(ParseHtmlTree, SelfClosingTagsTakeNoChildren) {
  EXPECT_EQ(parsed("<div/>a<span />b"), "div \"a\" span \"b\"");
}

}  // namespace
}  // namespace ui::doc
