/*
 * Checks the HTML built for an outgoing message: the body in a styled wrapper, then the signature,
 * whose embedded data: pictures are replaced by cid: references and added to a JSON list as inline
 * attachments. Expected pages are put together from the two helpers below and compared character
 * by character, so any change in the markup shows up here.
 */
#include "outgoing/html.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "markdown/markdown.hpp"

namespace {

using nlohmann::json;

const std::string kStyle = "font-family:Calibri,Arial,sans-serif;font-size:11pt";
const std::string kPng = "iVBORw0KGgo=";  // decodes
const std::string kJpeg = "/9j/4AA=";

// Leaves body and html open on purpose: the signature goes between this and the closing tags,
// which each test adds itself.
std::string body_wrapper(const std::string& body_html) {
  return "<html><body><div style=\"" + kStyle + "\">" + body_html + "</div>";
}
std::string signature_block(const std::string& s) {
  return "<br><div id=\"Signature\" style=\"" + kStyle + "\">" + s + "</div>";
}

TEST(OutgoingHtml, EmptySignatureGivesTheBodyWrapperOnly) {
  std::vector<json> pictures;
  // A plain body is escaped and its line break becomes <br>, so the text can't turn into markup.
  std::string html = outgoing::html_with_inline_images("Hello\nthere & <you>", false, "", pictures);
  EXPECT_EQ(html, body_wrapper("Hello<br>there &amp; &lt;you&gt;") + "</body></html>");
  EXPECT_TRUE(pictures.empty());
}

TEST(OutgoingHtml, MarkdownBodyGoesThroughTheMarkdownWriter) {
  std::vector<json> pictures;
  std::string html = outgoing::html_with_inline_images("**bold** & <b>\nnext", true, "", pictures);
  // The expected text comes from the same markdown writer, so this proves only that the body is
  // passed through it. The next check shows separately that a raw tag is escaped.
  EXPECT_EQ(html, body_wrapper(markdown::to_html("**bold** & <b>\nnext")) + "</body></html>");
  EXPECT_NE(html.find("&lt;b&gt;"), std::string::npos);
}

TEST(OutgoingHtml, EmbeddedPicturesBecomeNumberedInlineAttachments) {
  std::vector<json> pictures;
  pictures.push_back(json{{"keep", 1}});  // the caller's list is only appended to
  std::string sig = "<p>Me</p><img src=\"data:image/png;base64," + kPng +
                    "\"><img src=\"data:image/jpeg;base64," + kJpeg + "\" alt=x>";
  std::string html = outgoing::html_with_inline_images("Hi", false, sig, pictures);
  EXPECT_EQ(html, body_wrapper("Hi") +
                      signature_block("<p>Me</p><img src=\"cid:tvnsig1@tamsivane\"><img "
                                      "src=\"cid:tvnsig2@tamsivane\" alt=x>") +
                      "</body></html>");
  // One entry was there before and two are added. Picture numbers start at 1 whatever the list
  // already holds.
  ASSERT_EQ(pictures.size(), 3u);
  // The contentId is the cid: address without its scheme; if the two differed, a mail reader
  // couldn't tie the picture to its place in the page.
  EXPECT_EQ(pictures[1], (json{{"@odata.type", "#microsoft.graph.fileAttachment"},
                               {"name", "signature1.png"},
                               {"contentType", "image/png"},
                               {"contentBytes", kPng},
                               {"isInline", true},
                               {"contentId", "tvnsig1@tamsivane"}}));
  // The ending is the subtype as written in the data: address, so it is "jpeg" and not "jpg".
  EXPECT_EQ(pictures[2]["name"], "signature2.jpeg");
  EXPECT_EQ(pictures[2]["contentId"], "tvnsig2@tamsivane");
  EXPECT_EQ(pictures[2]["contentBytes"], kJpeg);
}

TEST(OutgoingHtml, UndecodablePictureKeepsItsNumberButAddsNoObject) {
  // One sample has a line break inside and the other lacks its final padding, so the decoder has
  // to be strict to turn both down.
  for (const std::string bad : {"iVBORw0K\nGgo=", "iVBORw0KGgo"}) {
    std::vector<json> pictures;
    std::string sig = "<img src=\"data:image/png;base64," + bad +
                      "\"><img src=\"data:image/svg+xml;base64," + kPng +
                      "\"><img src=\"data:;base64," + kPng + "\">";
    std::string html = outgoing::html_with_inline_images("", false, sig, pictures);
    EXPECT_NE(
        html.find("<img src=\"cid:tvnsig1@tamsivane\"><img src=\"cid:tvnsig2@tamsivane\"><img "
                  "src=\"cid:tvnsig3@tamsivane\">"),
        std::string::npos)
        << html;
    // Three references but two objects: the first number is used up by the picture that failed, so
    // later names and ids still match the page.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]["name"], "signature2.svg+xml");
    // An empty media type is accepted, and the name then ends at its dot.
    EXPECT_EQ(pictures[1]["name"], "signature3.");
    EXPECT_EQ(pictures[1]["contentType"], "");
  }
}

// Cases pair a signature with the one expected after the scan, and give the number of attachments
// it should yield.
TEST(OutgoingHtml, ScanStopsAtAUriItCannotTakeApart) {
  struct Case {
    std::string signature;
    std::string expected;
    size_t objects;
  };
  const std::string png = "<img src=\"data:image/png;base64," + kPng + "\">";
  const std::string svg = "<img src=\"data:image/svg+xml,%3Csvg%3E\">";
  const Case cases[] = {
      // Not Base64: it and everything after it stay; the one before is replaced.
      {png + svg + png, "<img src=\"cid:tvnsig1@tamsivane\">" + svg + png, 1},
      // No closing quote.
      {png + "<img src=\"data:image/png;base64," + kPng,
       "<img src=\"cid:tvnsig1@tamsivane\"><img src=\"data:image/png;base64," + kPng, 1},
      // Web addresses, single quotes and upper-case SRC are not embedded pictures.
      {"<img src=\"https://x.test/a.png\"><img src='data:image/png;base64," + kPng +
           "'><img SRC=\"data:image/png;base64," + kPng + "\">",
       "<img src=\"https://x.test/a.png\"><img src='data:image/png;base64," + kPng +
           "'><img SRC=\"data:image/png;base64," + kPng + "\">",
       0},
  };
  for (const auto& c : cases) {
    // The list is new for each case, so its size is exactly what this signature added.
    std::vector<json> pictures;
    std::string html = outgoing::html_with_inline_images("", false, c.signature, pictures);
    // A signature in which nothing was replaced still gets its own block, unchanged.
    EXPECT_EQ(html, body_wrapper("") + signature_block(c.expected) + "</body></html>");
    EXPECT_EQ(pictures.size(), c.objects);
  }
}

}  // namespace
