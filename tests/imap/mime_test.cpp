/*
 * Builds outgoing messages with build_message() and reads the bytes back with the program's own
 * parser, so the two sides are checked against each other. Most tests start from simple(), change
 * a few fields, pass the result through build() and look at it with header() or structure().
 * build() fixes the time and the random bytes, which makes Message-ID and Date predictable. Tests
 * of replies and forwards first turn the earlier message into a ReplyContext and hand that to
 * build() along with the Outgoing.
 */
#include "imap/mime.hpp"

#include <gtest/gtest.h>

#include "imap/headers.hpp"
#include "model/html_text.hpp"
#include "util/base64.hpp"

namespace {

using model::Importance;
using model::ReplyKind;

// As the composer sends it by default: Markdown, so with an HTML part.
model::Outgoing simple() {
  model::Outgoing o;
  o.to = {{"Bob", "bob@example.test"}};
  o.subject = "Hello";
  o.body = "Body line";
  o.markdown = true;
  return o;
}

// A failed build is recorded as a test failure and yields an empty message, so the calling test
// goes on. Tests that expect an error call build_message() directly.
imap::BuiltMessage build(const model::Outgoing& o,
                         const std::optional<imap::ReplyContext>& reply = std::nullopt,
                         bool keep_bcc = false) {
  auto built = imap::build_message(o, "Ann", "ann@example.test", keep_bcc, reply,
                                   {1765000000, "\x01\x02\x03\x04\xa0\xb0\xc0\xff"});
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().full());
  return built.ok() ? *built : imap::BuiltMessage{};
}

// The 2 keeps the line end of the last header and leaves out the blank line. The bytes must
// contain that blank line.
std::string header_block(const std::string& bytes) {
  return bytes.substr(0, bytes.find("\r\n\r\n") + 2);
}

// The (name, value) pairs of the top-level headers.
std::vector<std::pair<std::string, std::string>> headers_of(const std::string& bytes) {
  auto parsed = imap::ParsedMessage::parse(bytes);
  EXPECT_TRUE(parsed);
  return parsed ? parsed->headers() : decltype(parsed->headers()){};
}

// Names are compared exactly, case included. The last of several equal headers wins, and nullopt
// means the header is absent, as opposed to empty.
std::optional<std::string> header(const std::string& bytes, const std::string& name) {
  std::optional<std::string> out;
  for (const auto& [n, v] : headers_of(bytes))
    if (n == name) out = v;
  return out;
}

// Content types of every part in walk order.
std::vector<std::string> structure(const std::string& bytes) {
  // Walk order puts a multipart before the parts it contains, so nesting shows as sequence. Bytes
  // that don't parse give an empty list.
  auto parsed = imap::ParsedMessage::parse(bytes);
  std::vector<std::string> out;
  for (size_t i = 0; parsed && i < parsed->part_count(); ++i) {
    auto h = parsed->part_headers(i);
    out.push_back(h.type + "/" + h.subtype);
  }
  return out;
}

TEST(ImapBuild, HeadersInOrderAndEnvelope) {
  auto o = simple();
  // Blanks around the name and the address must go: the name ends up empty and the address
  // trimmed, both in the header and in the envelope.
  o.cc = {{"  ", "  carol@example.test "}};
  o.bcc = {{"Dan", "dan@example.test"}};
  auto m = build(o);
  std::vector<std::string> names;
  for (const auto& [n, v] : headers_of(m.bytes)) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"From", "Subject", "Message-ID", "Date", "To", "Cc",
                                             "MIME-Version"}));
  // The part before the dot is the fixed time, the part after it the eight fixed bytes in hex: 01
  // 02 03 04 a0 b0 c0 ff.
  EXPECT_EQ(header(m.bytes, "Message-ID"), "<1765000000.01020304a0b0c0ff@tamsivane>");
  EXPECT_EQ(header(m.bytes, "Date"), "Sat, 06 Dec 2025 05:46:40 +0000");
  EXPECT_EQ(header(m.bytes, "Cc"), "carol@example.test");  // blank name: no display name
  EXPECT_EQ(m.envelope.sender, "ann@example.test");
  EXPECT_EQ(
      m.envelope.recipients,
      (std::vector<std::string>{"bob@example.test", "carol@example.test", "dan@example.test"}));
  EXPECT_EQ(m.bytes.find("dan@"), std::string::npos);  // Bcc only in the envelope

  // With keep_bcc set the same message does show its blind recipients in a header.
  auto kept = build(o, std::nullopt, true);
  EXPECT_EQ(header(kept.bytes, "Bcc"), "Dan <dan@example.test>");
  // Every line ends in CRLF.
  for (size_t at = m.bytes.find('\n'); at != std::string::npos; at = m.bytes.find('\n', at + 1))
    ASSERT_EQ(m.bytes[at - 1], '\r');
}

TEST(ImapBuild, OutsideTextCannotStartAHeader) {
  // Line breaks are planted in three places that end up in headers: the subject, a display name
  // and an attachment's file name.
  auto o = simple();
  o.subject = "Hi\r\nBcc: evil@example.test\0x";
  o.to = {{"Bob\r\nX-Evil: 1", "bob@example.test"}};
  o.attachments = {{"a\r\nX-Evil: 2.txt", "text/plain", util::base64_encode("x"), 1}};
  auto m = build(o);
  for (const auto& [n, v] : headers_of(m.bytes)) {
    EXPECT_NE(n, "X-Evil");
    EXPECT_NE(n, "Bcc");
  }
  // The CR and LF are dropped without a blank in their place, so "Hi" and "Bcc:" run together on
  // one harmless subject line.
  EXPECT_EQ(header(m.bytes, "Subject"), "HiBcc: evil@example.test");
  // Searches the raw bytes, because headers_of() sees the top-level headers alone and the
  // attachment's name is written in the headers of its part.
  EXPECT_EQ(m.bytes.find("\r\nX-Evil"), std::string::npos);
}

TEST(ImapBuild, Importance) {
  auto o = simple();
  // Low sets Importance alone, High adds X-Priority, and Normal writes neither header.
  o.importance = Importance::Low;
  auto low = build(o);
  EXPECT_EQ(header(low.bytes, "Importance"), "low");
  EXPECT_EQ(header(low.bytes, "X-Priority"), std::nullopt);
  o.importance = Importance::High;
  auto high = build(o);
  EXPECT_EQ(header(high.bytes, "Importance"), "high");
  EXPECT_EQ(header(high.bytes, "X-Priority"), "1");
  o.importance = Importance::Normal;
  auto normal = build(o);
  EXPECT_EQ(header(normal.bytes, "Importance"), std::nullopt);
  EXPECT_EQ(header(normal.bytes, "X-Priority"), std::nullopt);
  // The parsing side reads back what the building side wrote.
  EXPECT_EQ(imap::message_from_header({1, {}, std::nullopt, header_block(high.bytes)}, 1, 1,
                                      "INBOX", {}, {}, true, {}, 0)
                .importance,
            Importance::High);
}

// The earlier message that replies and forwards refer to. Its References header is folded over two
// lines. After the text come four parts that differ in how they name themselves: a PDF with a
// disposition and file name, an inline picture with a Content-ID, a JPEG named by its Content-Type
// alone, and a ZIP with no name at all.
const std::string kEarlier =
    "Message-ID: <third@x>\r\nReferences: <first@x>\r\n <second@x>\r\nSubject: earlier\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
    "text/plain\r\n\r\nhello\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
    "filename=\"r.pdf\"\r\n\r\nPDF\r\n"
    "--b\r\nContent-Type: image/png\r\nContent-Disposition: inline\r\nContent-ID: "
    "<logo>\r\n\r\nPNG\r\n"
    "--b\r\nContent-Type: image/jpeg; name=photo.jpg\r\n\r\nJPG\r\n"
    "--b\r\nContent-Type: application/zip\r\n\r\nZIP\r\n--b--\r\n";

TEST(ImapBuild, ReplyAndForwardThreading) {
  auto reply = imap::reply_context(kEarlier, ReplyKind::Reply);
  ASSERT_TRUE(reply);
  // Ids are kept without their angle brackets, and the message's own id stays apart from the list
  // it refers to.
  EXPECT_EQ(reply->references, (std::vector<std::string>{"first@x", "second@x"}));
  EXPECT_EQ(reply->parent_message_id, "third@x");
  EXPECT_TRUE(reply->forwarded.empty());

  auto o = simple();
  o.reply = {{ReplyKind::Reply, "imap:1:1:1:INBOX"}};
  auto m = build(o, reply);
  EXPECT_EQ(header(m.bytes, "In-Reply-To"), "<third@x>");
  // The parent's own id goes after its references, so the thread reads from oldest to newest.
  EXPECT_EQ(header(m.bytes, "References"), "<first@x> <second@x> <third@x>");

  o.reply = {{ReplyKind::Forward, "imap:1:1:1:INBOX"}};
  auto forward = imap::reply_context(kEarlier, ReplyKind::Forward);
  auto f = build(o, forward);
  // A forward stays in the thread through References but isn't marked as an answer to the parent.
  EXPECT_EQ(header(f.bytes, "In-Reply-To"), std::nullopt);
  EXPECT_EQ(header(f.bytes, "References"), "<first@x> <second@x> <third@x>");

  auto no_id =
      imap::reply_context("References: <first@x>\r\nSubject: s\r\n\r\nbody\r\n", ReplyKind::Reply);
  ASSERT_TRUE(no_id);
  o.reply = {{ReplyKind::Reply, "imap:1:1:1:INBOX"}};
  // Without a parent id neither header is written, and the known reference "first@x" is dropped as
  // well.
  auto n = build(o, no_id);
  EXPECT_EQ(header(n.bytes, "In-Reply-To"), std::nullopt);
  EXPECT_EQ(header(n.bytes, "References"), std::nullopt);
}

TEST(ImapBuild, ForwardCarriesTheEarlierAttachmentsAfterTheUsersOwn) {
  auto forward = imap::reply_context(kEarlier, ReplyKind::Forward);
  ASSERT_TRUE(forward);
  // Three of the five parts count: the text is the body, and the inline logo is left out.
  ASSERT_EQ(forward->forwarded.size(), 3u);
  EXPECT_EQ(forward->forwarded[0], (imap::SendAttachment{"r.pdf", "application/pdf", "PDF"}));
  EXPECT_EQ(forward->forwarded[1], (imap::SendAttachment{"photo.jpg", "image/jpeg", "JPG"}));
  // A part with no name of its own is called "attachment".
  EXPECT_EQ(forward->forwarded[2], (imap::SendAttachment{"attachment", "application/zip", "ZIP"}));

  auto o = simple();
  o.reply = {{ReplyKind::Forward, "imap:1:1:1:INBOX"}};
  o.attachments = {{"mine.txt", "text/plain", util::base64_encode("mine"), 4}};
  auto m = build(o, forward);
  auto body = imap::parse_fetched_message("x", m.bytes);
  ASSERT_TRUE(body);
  std::vector<std::string> names;
  for (const auto& a : body->attachments) names.push_back(a.name);
  // The user's own file comes first, then the forwarded ones in their earlier order.
  EXPECT_EQ(names, (std::vector<std::string>{"mine.txt", "r.pdf", "photo.jpg", "attachment"}));
}

TEST(ImapBuild, QuoteInBothBodies) {
  auto o = simple();
  o.quoted = "a < b\nnext";
  o.signature_html = "<p>Ann</p>";
  auto m = build(o);
  auto parsed = imap::ParsedMessage::parse(m.bytes);
  ASSERT_TRUE(parsed && parsed->html_body() && parsed->text_body());
  std::string html = parsed->part_text(*parsed->html_body());
  EXPECT_NE(html.find("<div id=\"Signature\""), std::string::npos);
  // In the HTML part the quote is escaped, so "<" becomes "&lt;" and the line break becomes
  // "<br>". It stands inside the closing tags.
  std::string quote_block =
      "<br><hr style=\"border:none;border-top:1px solid #ccc\"><div>a &lt; "
      "b<br>next</div></body></html>";
  // The distance from the last match to the end equals the block's length, so nothing follows the
  // quote.
  EXPECT_EQ(html.size() - html.rfind(quote_block), quote_block.size()) << html;
  // The text part has the body, the signature turned into text, and the quote, with a blank line
  // between them.
  std::string expected = "Body line\n\n" + model::html_to_text("<p>Ann</p>") + "\n\na < b\nnext";
  std::string crlf;
  // Text comes back with CRLF line ends, so the expected text is converted before comparing.
  for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parsed->part_text(*parsed->text_body()), crlf);

  // A body that itself holds the closing tags still gets the quote once.
  EXPECT_EQ(imap::html_with_quote("<p></body></html></p></body></html>", "q"),
            "<p></body></html></p><br><hr style=\"border:none;border-top:1px solid "
            "#ccc\"><div>q</div></body></html>");
  // An empty quote adds nothing, not even the ruled line.
  EXPECT_EQ(imap::html_with_quote("<html></body></html>", ""), "<html></body></html>");
}

TEST(ImapBuild, StructureByPicturesAndAttachments) {
  auto o = simple();
  EXPECT_EQ(structure(build(o).bytes),
            (std::vector<std::string>{"multipart/alternative", "text/plain", "text/html"}));
  // A content type that doesn't parse falls back to application/octet-stream. "AAEC" is the three
  // bytes 00 01 02.
  o.attachments = {{"a.bin", "not a type", "AAEC", 3}};
  EXPECT_EQ(structure(build(o).bytes),
            (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain",
                                      "text/html", "application/octet-stream"}));
  // Two pictures embedded in the signature as data URLs. Each becomes a part of its own, and the
  // one with the bogus type goes out as image/png.
  o.signature_html = "<img src=\"data:image/gif;base64,R0lG\"><img src=\"data:bogus;base64,AAAA\">";
  auto m = build(o);
  // The containers nest: mixed holds the alternative and the file, alternative holds the text and
  // the related, and related holds the HTML with its pictures.
  EXPECT_EQ(structure(m.bytes),
            (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain",
                                      "multipart/related", "text/html", "image/gif", "image/png",
                                      "application/octet-stream"}));
  auto body = imap::parse_fetched_message("x", m.bytes);
  ASSERT_TRUE(body);
  // Signature pictures are listed among the attachments too, marked inline and numbered from 1 in
  // their content ids.
  ASSERT_EQ(body->attachments.size(), 3u);
  EXPECT_EQ(body->attachments[0].content_id, "tvnsig1@tamsivane");
  EXPECT_TRUE(body->attachments[0].inline_);
  EXPECT_EQ(body->attachments[1].content_id, "tvnsig2@tamsivane");
  EXPECT_EQ(body->attachments[2].name, "a.bin");
  EXPECT_FALSE(body->attachments[2].inline_);
  // Without files the outer multipart/mixed disappears, while the pictures still need
  // multipart/related.
  o.attachments.clear();
  EXPECT_EQ(structure(build(o).bytes),
            (std::vector<std::string>{"multipart/alternative", "text/plain", "multipart/related",
                                      "text/html", "image/gif", "image/png"}));
}

// Plain text goes out alone, as typed: blanks, tabs, Markdown-like marks and
// line ends kept; the signature as text and the quote follow it.
TEST(ImapBuild, PlainTextIsOneTextPartAsTyped) {
  auto o = simple();
  o.markdown = false;
  // Holds what a Markdown pass or a careless encoder would alter: leading, double and trailing
  // blanks, a tab, asterisks, a tag, an empty line and characters outside ASCII.
  o.body = "  two  blanks\tand a tab\n**not bold** <b>\n\n\u00e9t\u00e9 \xe2\x80\x94 done ";
  EXPECT_EQ(structure(build(o).bytes), (std::vector<std::string>{"text/plain"}));
  auto parsed = imap::ParsedMessage::parse(build(o).bytes);
  ASSERT_TRUE(parsed && parsed->text_body());
  EXPECT_FALSE(parsed->html_body());
  std::string crlf;
  for (char c : o.body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parsed->part_text(*parsed->text_body()), crlf);

  o.signature_html = "<p>Ann</p><img src=\"data:image/gif;base64,R0lG\">";
  o.quoted = "a < b";
  o.attachments = {{"a.bin", "not a type", "AAEC", 3}};
  const auto m = build(o);
  // The signature's picture gets no part here, since there is no HTML that could show it.
  EXPECT_EQ(structure(m.bytes), (std::vector<std::string>{"multipart/mixed", "text/plain",
                                                          "application/octet-stream"}));
  parsed = imap::ParsedMessage::parse(m.bytes);
  ASSERT_TRUE(parsed && parsed->text_body());
  const std::string text = parsed->part_text(*parsed->text_body());
  EXPECT_EQ(text.substr(0, crlf.size()), crlf);
  EXPECT_NE(text.find("Ann"), std::string::npos) << text;
  // The searched text is four line-end characters plus the five of "a < b", so 9 means the quote
  // ends the message.
  EXPECT_EQ(text.size() - text.rfind("\r\n\r\na < b"), 9u) << text;
}

TEST(ImapBuild, AttachmentIdsResolveToTheSameBytesLater) {
  auto o = simple();
  std::string binary;
  // 7 is odd, so i * 7 runs through all 256 byte values, NUL, CR and LF among them, before it
  // repeats.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
  // The third attachment isn't valid Base64. It is still sent, as an empty file of size 0, and the
  // build doesn't fail.
  o.attachments = {
      {"bin.dat", "application/octet-stream", util::base64_encode(binary), 3000},
      {"Ünïcode name.txt", "text/plain; charset=utf-8", util::base64_encode("line\nline\n"), 10},
      {"bad.b64", "application/pdf", "not base64!", 0}};
  auto m = build(o);
  auto first = imap::parse_fetched_message("x", m.bytes);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->attachments.size(), 3u);
  EXPECT_EQ(first->attachments[1].name, "Ünïcode name.txt");
  EXPECT_EQ(first->attachments[2].size, 0);
  // A later fetch of the same bytes: each "part:N" gives the attachment's bytes.
  auto later = imap::ParsedMessage::parse(m.bytes);
  ASSERT_TRUE(later);
  const std::string expected[] = {binary, "line\nline\n", ""};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& id = first->attachments[i].id;
    ASSERT_EQ(id.rfind("part:", 0), 0u);
    // What follows "part:" is the index that part_bytes() takes, so an id can be resolved from a
    // fresh parse without the first one.
    std::string bytes = later->part_bytes(std::stoul(id.substr(5)));
    // A text attachment may come back with either kind of line end. The others must match byte for
    // byte.
    if (i == 1) {
      EXPECT_EQ(bytes == "line\nline\n" || bytes == "line\r\nline\r\n", true) << bytes;
    } else {
      EXPECT_EQ(bytes, expected[i]) << id;
    }
  }
}

TEST(ImapBuild, AddressErrors) {
  struct Case {
    std::string address;
    bool ok;
  };
  const Case cases[] = {{"  bob@example.test  ", true}, {"bob", false},
                        {"@example.test", false},       {"bob@", false},
                        {"a b@example.test", false},    {"", false}};
  for (const auto& c : cases) {
    // A name of blanks must come back empty, and a valid address trimmed.
    auto r = imap::recipient_mailbox("  ", c.address);
    EXPECT_EQ(r.ok(), c.ok) << c.address;
    if (r.ok()) {
      EXPECT_EQ(r->address, "bob@example.test");
      EXPECT_EQ(r->name, "");
    } else {
      // The error quotes the address as it was given, so an empty one shows as a pair of quotes.
      EXPECT_EQ(r.error().message(), "\"" + c.address + "\" isn't a valid email address");
    }
  }
  auto o = simple();
  o.cc = {{"x", "not-an-address"}};
  // One bad address in Cc fails the whole message, although the To address is valid.
  auto bad = imap::build_message(o, "Ann", "ann@example.test", false, std::nullopt);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "\"not-an-address\" isn't a valid email address");
  // The sender's address is checked as well.
  auto bad_from = imap::build_message(simple(), "Ann", "ann", false, std::nullopt);
  ASSERT_FALSE(bad_from.ok());
  o = simple();
  // simple() sets neither Cc nor Bcc, so no recipient is left at all.
  o.to.clear();
  auto none = imap::build_message(o, "Ann", "ann@example.test", false, std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "missing destination address, invalid envelope");
}

TEST(ImapBuild, MessageIdsDifferWithinOneSecond) {
  // No fixed time or bytes are passed here. Both builds will normally fall in the same second, so
  // the rest of the id has to tell them apart.
  auto a = imap::build_message(simple(), "", "ann@example.test", false, std::nullopt);
  auto b = imap::build_message(simple(), "", "ann@example.test", false, std::nullopt);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(header(a->bytes, "Message-ID"), header(b->bytes, "Message-ID"));
}

TEST(ImapBuild, NonAsciiHeadersAreEncodedWords) {
  auto o = simple();
  o.subject = "Grüße";
  o.to = {{"Jürgen", "j@example.test"}};
  auto m = build(o);
  std::string head = header_block(m.bytes);
  // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would be negative
  // and pass the comparison.
  for (unsigned char c : head) ASSERT_LT(c, 0x80);
  // The parser decodes the encoded words, so the subject reads as it was typed.
  EXPECT_EQ(header(m.bytes, "Subject"), "Grüße");
  auto parsed = imap::ParsedMessage::parse(m.bytes);
  EXPECT_EQ(parsed->addresses("To"), (std::vector<model::Recipient>{{"Jürgen", "j@example.test"}}));
  // The bodies are UTF-8 as they say, whatever characters they hold.
  o.body = "Hällo wörld";
  auto body = imap::parse_fetched_message("x", build(o).bytes);
  ASSERT_TRUE(body);
  EXPECT_NE(body->content.find("Hällo wörld"), std::string::npos);
  auto text = imap::ParsedMessage::parse(build(o).bytes);
  // With no signature or quote the text part is exactly the body, without an added line end.
  EXPECT_EQ(text->part_text(*text->text_body()), "Hällo wörld");
}

}  // namespace
