/*
 * Checks how IMAP data turns into stored messages: flags, dates and header blocks become rows, and
 * fetched bytes become bodies, attachments and previews. Most inputs are written with bare
 * newlines and pass through crlf(); row_of() adds the fixed ids and times that the expected values
 * rely on. Headers have two readers, the quick read_header_fields and the full ParsedMessage, and
 * several tests run both over the same bytes so that a row and a body parsed later cannot
 * disagree.
 */
#include "imap/headers.hpp"

#include <gtest/gtest.h>

#include "imap/mime.hpp"
#include "model/html_text.hpp"
#include "util/unicode.hpp"

namespace {

using model::FlagStatus;
using model::Importance;

// Expects bare newlines: text that already has "\r\n" would come out as "\r\r\n", so cases written
// with explicit line ends do not go through it.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ImapFlags, SummaryOfFlagLists) {
  struct Case {
    std::vector<std::string> flags;
    FlagStatus flag;
    bool read, draft;
    std::vector<std::string> tags;
  };
  // \Flagged wins over $Completed, and $Completed matches in any case. The "$Tag_" prefix is
  // case-sensitive, so "$tag_x" gives no category. After the prefix, "=XX" is a hex byte:
  // "=20=26=20" becomes " & " and "=5F" an underscore. "=FF" decodes to a byte that is not valid
  // UTF-8, so that tag is dropped.
  const Case cases[] = {
      {{"\\Flagged", "$Completed"}, FlagStatus::Flagged, false, false, {}},
      {{"$cOMPLETED"}, FlagStatus::Complete, false, false, {}},
      {{"\\Seen", "\\Draft", "\\Answered", "\\Recent", "\\*", "$Tag_Red=20=26=20Blue", "$tag_x",
        "$Tag_To=5Fdo", "Junk"},
       FlagStatus::None,
       true,
       true,
       {"Red & Blue", "To_do"}},
      {{"$Tag_=FF"}, FlagStatus::None, false, false, {}},
  };
  for (const auto& c : cases) {
    auto s = imap::flags_summary(c.flags);
    EXPECT_EQ(s.flag, c.flag);
    EXPECT_EQ(s.is_read, c.read);
    EXPECT_EQ(s.is_draft, c.draft);
    EXPECT_EQ(s.categories, c.tags);
  }
}

TEST(ImapHeaders, InternalDate) {
  // The zone is subtracted: 02:44:25 at -0700 is 09:44:25 UTC.
  EXPECT_EQ(imap::parse_internal_date("17-Jul-1996 02:44:25 -0700"), 837596665);
  // IMAP pads a one-digit day with a space, so a leading blank must be accepted.
  EXPECT_EQ(imap::parse_internal_date(" 1-Jan-2020 00:00:00 +0000"), 1577836800);
  // An unknown month, a day the month does not have and a missing zone each give no value, which
  // lets the caller fall back to another date.
  EXPECT_EQ(imap::parse_internal_date("1-Foo-2020 00:00:00 +0000"), std::nullopt);
  EXPECT_EQ(imap::parse_internal_date("31-Feb-2020 00:00:00 +0000"), std::nullopt);
  EXPECT_EQ(imap::parse_internal_date("1-Jan-2020 00:00:00"), std::nullopt);
}

// Builds a row the way the sync would, for item 42 in mailbox 7. The default `internal` is
// 1577836800 in Unix time, and the final 1000 stands in for the current time, so an expected
// `received` of 1000 means that no usable date was found.
store::Message row_of(const std::string& header,
                      std::optional<std::string> internal = "01-Jan-2020 00:00:00 +0000",
                      std::vector<std::string> flags = {}) {
  imap::HeaderItem item{42, flags, internal, crlf(header)};
  store::Folder folder;
  folder.id = "imap:7:INBOX";
  return imap::message_from_header(item, 7, 99, "INBOX", folder, imap::flags_summary(flags), true,
                                   {}, 1000);
}

TEST(ImapHeaders, RowFromHeaderBlock) {
  // The From name is a quoted string with escaped quotes inside, and both layers must go. An empty
  // group such as "undisclosed:;" adds no recipient, while "team:" is replaced by its members, so
  // To and Cc end up with two entries each.
  auto m = row_of(
      "From: \"\\\"Ann Smith\\\"\" <ann@example.test>\n"
      "To: Bob <bob@example.test>, undisclosed:;, carol@example.test\n"
      "Cc: team: dan@example.test, Eve <eve@example.test>;\n"
      "Subject: =?utf-8?B?SMOpbGxv?= there\n"
      "Date: Wed, 01 Jan 2025 10:00:00 +0100\n"
      "Content-Type: Multipart/MIXED; boundary=x\n"
      "\n",
      std::nullopt, {"\\Seen", "$Tag_Work"});
  // The id joins mailbox 7, the 99 passed by row_of, item 42 and the folder's name.
  EXPECT_EQ(m.id, "imap:7:99:42:INBOX");
  EXPECT_EQ(m.folder_id, "imap:7:INBOX");
  EXPECT_EQ(m.subject, "Héllo there");
  EXPECT_EQ(m.from_name, "Ann Smith");
  EXPECT_EQ(m.from_addr, "ann@example.test");
  ASSERT_EQ(m.to.size(), 2u);
  EXPECT_EQ(m.to[0], (model::Recipient{"Bob", "bob@example.test"}));
  EXPECT_EQ(m.to[1], (model::Recipient{"", "carol@example.test"}));
  ASSERT_EQ(m.cc.size(), 2u);
  EXPECT_EQ(m.cc[0].address, "dan@example.test");
  EXPECT_EQ(m.received, 1735722000);  // Date, zone applied, with no INTERNALDATE
  // Judged from the top-level multipart/mixed type alone, matched in any case, since a header
  // block has no parts to look at.
  EXPECT_TRUE(m.has_attachments);
  EXPECT_TRUE(m.is_read);
  EXPECT_EQ(m.categories, std::vector<std::string>{"Work"});
  // With nothing to thread by, the message forms a conversation of its own.
  EXPECT_EQ(m.conversation_id, m.id);  // no threading headers at all
  EXPECT_EQ(m.preview, "");
}

// What the sync keeps of a list's unsubscribe offer: a usable entry, and
// one-click only with an https entry and the RFC 8058 Post field.
TEST(ImapHeaders, ListUnsubscribeOfferIsKeptOnTheRow) {
  // `offer` needs at least one usable entry: an ftp link and a mailto without a domain do not
  // count, and the Post field alone offers nothing. `one_click` is the stricter result, so no case
  // expects it without `offer`.
  struct Case {
    const char* what;
    const char* header;
    bool offer, one_click;
  } cases[] = {
      {"none", "Subject: s\n\n", false, false},
      {"mailto only", "List-Unsubscribe: <mailto:leave@list.test?subject=bye>\n\n", true, false},
      {"https without Post", "List-Unsubscribe: <https://list.test/u?1>\n\n", true, false},
      {"https with Post",
       "List-Unsubscribe: <mailto:l@list.test>, <https://list.test/u>\n"
       "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n\n",
       true, true},
      {"Post names no one-click",
       "List-Unsubscribe: <https://list.test/u>\nList-Unsubscribe-Post: other\n\n", true, false},
      {"http cannot be one-click",
       "List-Unsubscribe: <http://list.test/u>\n"
       "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n\n",
       true, false},
      {"folded, names in other case",
       "list-unsubscribe: <mailto:l@list.test>,\n <https://list.test/u>\n"
       "LIST-UNSUBSCRIBE-POST: list-unsubscribe=one-click\n\n",
       true, true},
      {"no usable entry", "List-Unsubscribe: <ftp://list.test/u>, <mailto:nobody>\n\n", false,
       false},
      {"Post alone", "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n\n", false, false},
  };
  for (const auto& c : cases) {
    const auto m = row_of(c.header);
    EXPECT_EQ(m.list_unsubscribe, c.offer) << c.what;
    EXPECT_EQ(m.one_click_unsubscribe, c.one_click) << c.what;
  }
}

TEST(ImapHeaders, ReceivedPrefersInternalDateThenDateThenNow) {
  // The server's INTERNALDATE of 2020 wins although the Date header says 2025.
  EXPECT_EQ(row_of("Date: Wed, 01 Jan 2025 10:00:00 +0000\n\n").received, 1577836800);
  // An INTERNALDATE that cannot be parsed is treated like a missing one: 10:00 UTC from the Date
  // header is used.
  EXPECT_EQ(row_of("Date: Wed, 01 Jan 2025 10:00:00 +0000\n\n", "garbage").received, 1735725600);
  EXPECT_EQ(row_of("Subject: x\n\n", std::nullopt).received, 1000);
}

TEST(ImapHeaders, EmptyGroupSenderAndEmptyBlock) {
  // The group has no members, so there is no sender; the group's own name must not end up as
  // from_name.
  auto m = row_of("From: undisclosed-recipients:;\nSubject: s\n\n");
  EXPECT_EQ(m.from_name, "");
  EXPECT_EQ(m.from_addr, "");
  // An empty block must still give a complete row, because the flags and the id do not come from
  // the header.
  auto empty = row_of("", std::nullopt, {"\\Flagged"});
  EXPECT_EQ(empty.subject, "");
  EXPECT_EQ(empty.importance, Importance::Normal);
  EXPECT_FALSE(empty.has_attachments);
  EXPECT_EQ(empty.conversation_id, empty.id);
  EXPECT_EQ(empty.received, 1000);
  EXPECT_EQ(empty.flag, FlagStatus::Flagged);
}

TEST(ImapHeaders, Importance) {
  struct Case {
    std::string headers;
    Importance expected;
  };
  // High from either header wins: "Importance: low" with X-Priority 1 is High, and so is
  // "Importance: High" with X-Priority 5. X-Priority counts by its leading digit, so a trailing
  // "(Normal)" is ignored, and both 4 and 5 mean Low. An Importance value that is not valid UTF-8
  // has no say, which leaves the decision to X-Priority.
  const Case cases[] = {
      {"Importance: High\nX-Priority: 5\n", Importance::High},
      {"Importance: low\nX-Priority: 1 (Highest)\n", Importance::High},
      {"X-Priority: 3 (Normal)\n", Importance::Normal},
      {"Importance:   LOW  \n", Importance::Low},
      {"X-Priority: 4\n", Importance::Low},
      {"Importance: high\nImportance: normal\n", Importance::Normal},  // the last one counts
      {"Subject: none\n", Importance::Normal},
      {"Importance: high\xff\nX-Priority: 5\n", Importance::Low},  // not UTF-8: as if empty
  };
  for (const auto& c : cases)
    EXPECT_EQ(row_of(c.headers + "\n").importance, c.expected) << c.headers;
}

TEST(ImapHeaders, ConversationRoot) {
  // The first id in References names the start of the thread, so all replies share it. In-Reply-To
  // and then Message-ID are used when the earlier headers are absent. The mailbox number in front
  // keeps equal ids from two mailboxes apart.
  EXPECT_EQ(
      row_of("References: <a@x> <b@x>\nIn-Reply-To: <b@x>\nMessage-ID: <c@x>\n\n").conversation_id,
      "imap:7:<a@x>");
  EXPECT_EQ(row_of("In-Reply-To: <b@x>\nMessage-ID: <c@x>\n\n").conversation_id, "imap:7:<b@x>");
  EXPECT_EQ(row_of("Message-ID: <c@x>\n\n").conversation_id, "imap:7:<c@x>");
  // A header that is present but empty still ends the search: the result is an empty id in
  // brackets, not the Message-ID.
  EXPECT_EQ(row_of("References:\nMessage-ID: <c@x>\n\n").conversation_id, "imap:7:<>");
}

TEST(ImapPreview, HtmlAndPlain) {
  EXPECT_EQ(
      imap::preview_text(
          "<html><head><title>T</title></head><p>Hi&nbsp;there</p><style>p{}</style>Bye", true),
      "Hi there Bye");
  // An unclosed script swallows the rest of the text, so code cannot leak into a preview that is
  // built from cut-off HTML.
  EXPECT_EQ(imap::preview_text("Before<script>var x = 1;", true), "Before");
  // A "<" that is never closed is taken for the start of a tag, and what follows it is lost.
  EXPECT_EQ(imap::preview_text("one <b>two</b> three < four", true), "one two three");
  // Entities are decoded once: "&amp;lt;" must become "&lt;" and not go on to "<". An entity the
  // preview does not know, here "&eacute;", stays as written.
  EXPECT_EQ(imap::preview_text("&amp;lt; &lt;x&gt; &quot;q&quot; &#39;s&#39; &eacute;", true),
            "&lt; <x> \"q\" 's' &eacute;");
  // The no-break space and U+2003 count as white space too, so each run shrinks to one blank and
  // the ends are trimmed.
  EXPECT_EQ(imap::preview_text("  a\n\t b\u00a0\u2003c  ", false), "a b c");
  std::string long_text;
  for (int i = 0; i < 10000; ++i) long_text += "é";
  // The limit is 220 characters, not bytes. With a two-byte character throughout, a cut made by
  // byte count would give another size.
  std::string p = imap::preview_text(long_text, false);
  EXPECT_EQ(p.size(), 440u);  // 220 two-byte characters
}

// A message with every kind of attachment part, and the ids they get.
const std::string kMixed = crlf(
    "From: a@example.test\n"
    "To: b@example.test\n"
    "Subject: parts\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "--outer\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\n"
    "\n"
    "--alt\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Plain body\n"
    "--alt\n"
    "Content-Type: multipart/related; boundary=\"rel\"\n"
    "\n"
    "--rel\n"
    "Content-Type: text/html; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "<p>H=E9llo <img src=3D\"cid:logo\"></p>\n"
    "--rel\n"
    "Content-Type: image/png\n"
    "Content-ID: <logo@x>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBORw0KGgo=\n"
    "--rel--\n"
    "--alt--\n"
    "--outer\n"
    "Content-Type: application/pdf; name=\"ignored.pdf\"\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQK\n"
    "--outer\n"
    "Content-Type: image/png\n"
    "\n"
    "raw\n"
    "--outer\n"
    "Content-Type: image/gif; name=\"pic.gif\"\n"
    "Content-ID: <<pic@x>>\n"
    "Content-Disposition: attachment\n"
    "\n"
    "GIF\n"
    "--outer\n"
    "Content-Type: text/plain\n"
    "Content-Disposition: INLINE; filename=\"notes.txt\"\n"
    "\n"
    "notes\n"
    "--outer\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "Subject: inner\n"
    "\n"
    "inner body\n"
    "--outer\n"
    "Content-Type: image\n"
    "\n"
    "x\n"
    "--outer--\n");

TEST(ImapParse, BodiesAndAttachmentsOfAMixedMessage) {
  auto b = imap::parse_fetched_message("imap:1:2:3:INBOX", kMixed);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->message_id, "imap:1:2:3:INBOX");
  EXPECT_TRUE(b->is_html);
  // The HTML part wins over the plain one. Quoted-printable and ISO-8859-1 are both undone ("=E9"
  // becomes "é" in UTF-8, "=3D" becomes "="), and the line break before the boundary belongs to
  // the boundary, not to the text.
  EXPECT_EQ(b->content, "<p>Héllo <img src=\"cid:logo\"></p>");
  EXPECT_EQ(b->text, model::html_to_text(b->content));
  EXPECT_EQ(b->preview, "Héllo");
  EXPECT_TRUE(b->has_attachments);
  // One expected attachment. A size of -1 means that the size is not compared, as for the attached
  // message.
  struct Want {
    std::string id, name, type;
    bool inline_;
    std::string cid;
    int64_t size;
  };
  // Parts: 0 mixed, 1 alternative, 2 plain, 3 related, 4 html, 5 logo, 6 pdf,
  // 7 png, 8 gif, 9 notes, 10 message, 11 image without subtype.
  const Want want[] = {
      {"part:5", "attachment", "image/png", true, "logo@x", 8},
      {"part:6", "report.pdf", "application/pdf", false, "", 9},
      {"part:7", "attachment", "image/png", false, "", 3},
      {"part:8", "pic.gif", "image/gif", false, "pic@x", 3},
      {"part:9", "notes.txt", "text/plain", false, "", 5},
      {"part:10", "Attached message.eml", "message/rfc822", false, "", -1},
      {"part:11", "attachment", "image/octet-stream", false, "", 1},
  };
  // Containers take numbers as well, so the first attachment is part 5, and the inside of the
  // attached message takes none: the part after 10 is 11. Sizes are those of the decoded bytes, so
  // the 12 base64 characters of the PDF make 9. The filename parameter wins over name, which makes
  // it "report.pdf" and not "ignored.pdf". The logo, an image with a Content-ID and no
  // disposition, is inline; the GIF also has a Content-ID but is declared an attachment, and the
  // text file is no inline attachment despite its INLINE disposition.
  ASSERT_EQ(b->attachments.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const auto& a = b->attachments[i];
    EXPECT_EQ(a.id, want[i].id);
    EXPECT_EQ(a.name, want[i].name) << a.id;
    EXPECT_EQ(a.content_type, want[i].type) << a.id;
    EXPECT_EQ(a.inline_, want[i].inline_) << a.id;
    EXPECT_EQ(a.content_id, want[i].cid) << a.id;
    if (want[i].size >= 0) {
      EXPECT_EQ(a.size, want[i].size) << a.id;
    }
  }
  // The same bytes give the same numbering, and the ids resolve to the bytes.
  auto again = imap::ParsedMessage::parse(kMixed);
  ASSERT_TRUE(again);
  // The number is the one in "part:6". Ids hold nothing but this position, so a later download
  // depends on every parse numbering the parts alike.
  EXPECT_EQ(again->part_bytes(6), "%PDF-1.4\n");
  EXPECT_EQ(again->part_bytes(10).find("Subject: inner"), 0u);
}

TEST(ImapParse, OnlyAnInlineImageIsNoRealAttachment) {
  // The image has a Content-ID and no disposition, so it belongs to the body. It is still listed,
  // since the HTML may refer to it, but it does not make the message count as having attachments,
  // even though the top-level type is multipart/mixed.
  auto b = imap::parse_fetched_message(
      "m", crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                "Content-Type: text/html\n\n<b>x</b>\n--b\n"
                "Content-Type: image/png\nContent-ID: <i@x>\n\npng\n--b--\n"));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->attachments.size(), 1u);
  EXPECT_TRUE(b->attachments[0].inline_);
  EXPECT_FALSE(b->has_attachments);
}

TEST(ImapParse, PlainOnlyAndPdfOnly) {
  auto plain = imap::parse_fetched_message("m", crlf("Subject: x\n\nJust text\nmore\n"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->is_html);
  // Plain content keeps its line breaks, including the last one, because no boundary follows it;
  // the preview folds them into blanks.
  EXPECT_EQ(plain->content, "Just text\r\nmore\r\n");
  EXPECT_EQ(plain->text, plain->content);
  EXPECT_EQ(plain->preview, "Just text more");
  EXPECT_TRUE(plain->attachments.empty());

  auto pdf =
      imap::parse_fetched_message("m", crlf("Content-Type: application/pdf\nContent-Disposition: "
                                            "attachment; filename=a.pdf\n\n%PDF\n"));
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->attachments.size(), 1u);
  // A message without a multipart container is itself part 0.
  EXPECT_EQ(pdf->attachments[0].id, "part:0");
  EXPECT_EQ(pdf->attachments[0].name, "a.pdf");
  EXPECT_FALSE(pdf->attachments[0].inline_);
  EXPECT_TRUE(pdf->has_attachments);
  // The PDF is the whole message, so there is no text to show and the body is empty rather than
  // missing.
  EXPECT_EQ(pdf->content, "");

  // No bytes at all give no result, which differs from a message with an empty body.
  EXPECT_FALSE(imap::parse_fetched_message("m", ""));
}

// Real-world messages that common readers show whole.
TEST(ImapParse, MessagesReadAsCommonReadersReadThem) {
  // One raw message and the body expected from it. Cases with a NUL byte append it as a char to a
  // std::string, since a string literal converted to std::string would end there.
  struct Case {
    const char* name;
    std::string raw;
    bool is_html;
    std::string content;
    std::vector<std::pair<std::string, std::string>> attachments;  // name, type
  };
  // A NUL byte becomes U+FFFD (EF BF BD in UTF-8), whether or not the text needs converting, while
  // bytes that are invalid in the declared charset are dropped. A Content-Type that is empty,
  // malformed or lacks a subtype is read as plain text. A line that cannot be a header field, such
  // as "hello there" or a boundary, ends the header even without a blank line before it.
  const Case cases[] = {
      {"a NUL byte inside the text",
       std::string("Content-Type: text/plain; charset=utf-8\r\n\r\nbefore") + '\0' + "after\r\n",
       false,
       "before\xEF\xBF\xBD"
       "after\r\n",
       {}},
      {"a NUL byte inside converted text",
       std::string("Content-Type: text/plain; charset=iso-8859-1\r\n\r\nH\xE9") + '\0' + "ja\r\n",
       false,
       "H\xC3\xA9\xEF\xBF\xBDja\r\n",
       {}},
      // The charset converter drops what it can't read; text it would pass
      // unchanged skips it, and must come out the same.
      {"a byte that isn't UTF-8 in UTF-8 text",
       std::string("Content-Type: text/plain; charset=utf-8\r\n\r\nbad \xFF byte, caf\xC3\xA9\r\n"),
       false,
       "bad  byte, caf\xC3\xA9\r\n",
       {}},
      {"8-bit bytes in ASCII text",
       std::string("Content-Type: text/plain; charset=us-ascii\r\n\r\ncaf\xC3\xA9!\r\n"),
       false,
       "caf!\r\n",
       {}},
      {"base64 UTF-8 text",
       std::string("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                   "base64\r\n\r\nY2Fmw6k=\r\n"),
       false,
       "caf\xC3\xA9",
       {}},
      {"windows-1252 text",
       std::string("Content-Type: text/plain; charset=windows-1252\r\n\r\n\x93quoted\x94 \x80\r\n"),
       false,
       "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC\r\n",
       {}},
      {"an empty Content-Type", crlf("Content-Type: ;\n\nhello\n"), false, "hello\r\n", {}},
      {"a Content-Type that is not a token",
       crlf("Content-Type: <html>\n\nhello\n"),
       false,
       "hello\r\n",
       {}},
      {"a Content-Type without a subtype",
       crlf("Content-Type: text; charset=us-ascii\n\nhello\n"),
       false,
       "hello\r\n",
       {}},
      {"no blank line after the header",
       crlf("Subject: x\nFrom: a@example.test\nhello there\n"),
       false,
       "hello there\r\n",
       {}},
      {"a preamble straight after the header",
       crlf("Subject: x\nContent-Type: multipart/alternative; boundary=b\n--b\n"
            "Content-Type: text/plain\n\nplain\n--b\nContent-Type: text/html\n\n<p>html</p>\n"
            "--b--\n"),
       true,
       "<p>html</p>",
       {}},
      {"named inline text parts only",
       crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
            "Content-Type: text/plain\nContent-Disposition: inline; filename=one.txt\n\none\n"
            "--b\nContent-Type: text/plain\nContent-Disposition: inline; filename=two.txt\n\ntwo\n"
            "--b--\n"),
       false,
       "one",
       {{"two.txt", "text/plain"}}},
      {"a second plain text leaf is kept",
       crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
            "--b\nContent-Type: text/plain\n\nfooter\n--b--\n"),
       false,
       "body",
       {{"attachment", "text/plain"}}},
      {"an empty-typed part beside the body",
       crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
            "--b\nContent-Type: ;\n\nmore\n--b--\n"),
       false,
       "body",
       {{"attachment", "text/plain"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = imap::parse_fetched_message("m", c.raw);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->is_html, c.is_html);
    EXPECT_EQ(b->content, c.content);
    // The first text part becomes the body even when it has a filename, as with one.txt. Later
    // text parts are kept as attachments so that no content is lost, and a part without a name is
    // called "attachment".
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : b->attachments) {
      got.emplace_back(a.name, a.content_type);
      EXPECT_FALSE(a.inline_) << a.name;
    }
    EXPECT_EQ(got, c.attachments);
  }
}

}  // namespace

namespace {

// The fields read straight from a block must be the full parser's answers,
// or a folder sync and a later body fetch would disagree about a message.
TEST(ImapHeaders, FieldsReadDirectlyMatchTheFullParser) {
  // Covers folding, repeated fields, broken lines, raw 8-bit bytes, encoded words and mbox
  // separator lines. Most blocks lack the closing blank line, so both readers must also cope with
  // a header that simply stops. No expected values are written here: the full parser's answer is
  // the standard, so a new case needs just another string.
  const std::string blocks[] = {
      "",
      "Subject: plain\n",
      "Subject:   padded  \n",
      "Subject: =?UTF-8?B?w4RuZGVydW5nZW4=?= und =?ISO-8859-1?Q?K=E4se?=\n",
      "Subject: folded\n\tover two\n  lines\n",
      "Received: from a\n\tby b\nSubject: after\n a skipped fold\nTo: t@x\n\tfolded too\n",
      "Subject: first\nSubject: second\n",
      "Subject: caf\xe9 in latin-1\n",
      "Subject: caf\xc3\xa9 in UTF-8,  two spaces\tand a tab\n",
      "Subject: =?windows-1252?Q?=93caf=E9=94?= and \xc3\xa9t\xc3\xa9\n",
      "Subject: x=?utf-8?q?a?=y, =? unfinished\n",
      "Subject: price =? and ?= apart\n",
      "From: =?ISO-8859-15?Q?Ren=E9_=A4?= <rene@example.test>\n",
      "From: \"Ann \\\"A\\\" Lee\" <ann@example.test>, bob@example.test\n",
      "From: undisclosed:;\nFrom: Late <late@example.test>\n",
      "From: =?UTF-8?Q?Zo=C3=AB?= <zoe@example.test>\n",
      "To: team: dan@example.test, Eve <eve@example.test>;, x@y.test\n"
      "Cc: <only@angle.test>\ncc: second@cc.test\n",
      "To: broken <\n",
      "Date: Mon, 14 Dec 2026 10:00:00 +0100\n",
      "Date: 14 Dec 2026 10:00 -0500 (EST)\n",
      "Date: not a date at all\n",
      "Date: Mon, 14 Dec 2026 10:00:00 +0000\nDate: Tue, 15 Dec 2026 10:00:00 +0000\n",
      "Importance: High\nX-Priority: 5\n",
      "Importance:  LOW  \nimportance: normal\nX-Priority: 3 (Normal)\n",
      "References: <a@x> <b@x>\nIn-Reply-To: <b@x>\nMessage-ID: <c@x>\n",
      "In-Reply-To: <b@x>\nMessage-ID: <c@x>\n",
      "Message-ID: no-brackets@x trailing\n",
      "Message-ID:\n",
      "References:\n\t<folded@x>\n",
      "Content-Type: multipart/mixed; boundary=b\n",
      "Content-Type: MULTIPART/Mixed\n",
      "Content-Type: multipart/alternative; boundary=b\n",
      "Content-Type: multipart\n",
      "Content-Type: text/plain\nContent-Type: multipart/mixed\n",
      "no colon here\nSubject: after a bad line\n",
      "Subject: a\nno colon here\nFrom: b@example.test\n",
      " leading continuation\nSubject: s\n",
      "Subject: before the end\n\nSubject: in the body\n",
      // Saved from an mbox file: the separator line comes first.
      "From ann@example.test Mon Dec 14 10:00:00 2026\nSubject: mbox\nFrom: Ann "
      "<ann@example.test>\nTo: bob@example.test\nCc: cy@example.test\nMessage-ID: <m@x>\n",
      "From ann@example.test Mon Dec 14 10:00:00 2026\n\tcontinued?\nSubject: s\n",
      "From ann@example.test Mon Dec 14 10:00:00 2026\nSubject: s\nno colon\nTo: t@x\n",
      "From ann@example.test Mon Dec 14 10:00:00 2026\n",
      "From : spaced@example.test\nSubject: a field, not a separator\n",
      "Subject: s\nFrom ann@example.test Mon Dec 14 10:00:00 2026\nTo: t@x\n",
  };
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    const std::string bytes = crlf(block);
    auto fast = imap::read_header_fields(bytes);
    auto full = imap::ParsedMessage::parse(bytes);
    // When the full parser gives no message, the quick reader must report empty fields instead of
    // failing.
    if (!full) {
      EXPECT_EQ(fast.subject, "");
      EXPECT_TRUE(fast.from.empty() && fast.to.empty() && fast.cc.empty());
      EXPECT_FALSE(fast.thread_root.has_value());
      continue;
    }
    EXPECT_EQ(fast.subject, full->subject());
    EXPECT_EQ(fast.from, full->addresses("From"));
    EXPECT_EQ(fast.to, full->addresses("To"));
    EXPECT_EQ(fast.cc, full->addresses("Cc"));
    EXPECT_EQ(fast.date, full->date());
    // Surrounding white space may differ between the readers and is ignored, but a missing header
    // stays distinct from an empty one.
    auto trimmed = [](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (!v) return v;
      return std::string(util::trim_white_space(*v));
    };
    EXPECT_EQ(trimmed(fast.importance), trimmed(full->last_raw_header("Importance")));
    EXPECT_EQ(trimmed(fast.x_priority), trimmed(full->last_raw_header("X-Priority")));
    // Works out the thread root independently: the first of the three headers that is present
    // decides, even when it holds no id. "Message-ID:" alone must therefore give an empty string,
    // while a block with none of them gives no value.
    std::optional<std::string> root;
    for (const char* header : {"References", "In-Reply-To", "Message-ID"}) {
      if (!full->has_header(header)) continue;
      auto ids = full->message_ids(header);
      root = ids.empty() ? std::string() : ids.front();
      break;
    }
    EXPECT_EQ(fast.thread_root, root);
    // Part 0 exists only if parsing produced any part; otherwise default headers stand in for it.
    auto top = full->part_count() > 0 ? full->part_headers(0) : imap::ParsedMessage::PartHeaders{};
    // Both halves of the type are needed: a bare "multipart" or multipart/alternative does not
    // count as mixed, and letter case makes no difference.
    EXPECT_EQ(fast.multipart_mixed, top.has_content_type &&
                                        util::ascii_iequals(top.type, "multipart") &&
                                        util::ascii_iequals(top.subtype, "mixed"));
  }
}

// Both readers skip an mbox separator: agreeing on nothing would pass above.
TEST(ImapHeaders, AnMboxSeparatorLineIsSkipped) {
  // The first line, "From " without a colon, is what an mbox file puts before each message. Taken
  // as a malformed field, it could end the header at once and turn the real fields into body text.
  const std::string raw = crlf(
      "From ann@example.test Mon Dec 14 10:00:00 2026\nSubject: Minutes\nFrom: Ann "
      "<ann@example.test>\nTo: bob@example.test\nCc: cy@example.test\nReferences: <r@x>\n"
      "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
      "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=m.pdf\n\n"
      "x\n--b--\n");
  auto fields = imap::read_header_fields(raw);
  EXPECT_EQ(fields.subject, "Minutes");
  EXPECT_EQ(fields.from, (std::vector<model::Recipient>{{"Ann", "ann@example.test"}}));
  EXPECT_EQ(fields.to, (std::vector<model::Recipient>{{"", "bob@example.test"}}));
  EXPECT_EQ(fields.cc, (std::vector<model::Recipient>{{"", "cy@example.test"}}));
  // The root is kept without angle brackets here, while the conversation ids of the rows show
  // them.
  EXPECT_EQ(fields.thread_root, "r@x");
  EXPECT_TRUE(fields.multipart_mixed);
  // The same bytes must also parse into a body and an attachment, so the separator line must not
  // shift where the header ends.
  auto body = imap::parse_fetched_message("m", raw);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->content, "body");
  ASSERT_EQ(body->attachments.size(), 1u);
  EXPECT_EQ(body->attachments[0].name, "m.pdf");
}

}  // namespace

namespace {

// Encoded words are decoded one by one: GMime joins two base64 words of one
// charset before decoding them, and a padded first word ended the text there.
TEST(ImapHeaders, EncodedWordsDecodeOneByOne) {
  struct Case {
    const char* name;
    std::string value;
    std::string expected;
  };
  // White space between two encoded words is dropped, so the blank in "Müller Bärbel" has to come
  // from inside the second word: "IELD" decodes to a space, "B" and the first byte of "ä". Words
  // of one charset may split a character: "TcM=" ends in C3 and "vGxsZXI=" starts with BC, so
  // their decoded bytes must be joined before the charset is converted. A word that cannot be
  // decoded stays as written, together with the blank next to it.
  const Case cases[] = {
      {"padded B then B", "=?UTF-8?B?TcO8bGxlcg==?= =?UTF-8?B?IELDpHJiZWw=?=", "Müller Bärbel"},
      {"padded B then B, folded",
       "=?UTF-8?B?TcO8bGxlcg==?=\n =?utf-8?b?IELDpHJiZWw=?=", "Müller Bärbel"},
      {"B then Q", "=?UTF-8?B?TcO8bGxlcg==?= =?UTF-8?Q?_B=C3=A4rbel?=", "Müller Bärbel"},
      {"two charsets", "=?ISO-8859-1?B?TfxsbGU=?= =?UTF-8?B?ciBCw6RyYmVs?=", "Müller Bärbel"},
      {"a character split across B words", "=?UTF-8?B?TcM=?= =?UTF-8?B?vGxsZXI=?=", "Müller"},
      {"a character split across Q words", "=?UTF-8?Q?M=C3?=\n\t=?UTF-8?Q?=BCller?=", "Müller"},
      {"a Shift_JIS character split", "=?Shift_JIS?B?kw==?= =?Shift_JIS?B?+pZ7?=", "日本"},
      {"text between words keeps its spaces",
       "Re: =?UTF-8?B?TcO8bGxlcg==?=  and  =?UTF-8?Q?B=C3=A4rbel?= !", "Re: Müller  and  Bärbel !"},
      {"an unknown charset keeps the word",
       "=?x-no-such-charset?Q?abc?= =?UTF-8?Q?d?=", "=?x-no-such-charset?Q?abc?= d"},
      {"bad base64 keeps the word", "=?UTF-8?B?TcO8b!!!?= rest", "=?UTF-8?B?TcO8b!!!?= rest"},
      {"a bad Q escape keeps the word",
       "=?UTF-8?B?TcO8bGxlcg==?= =?UTF-8?Q?a=ZZ?=", "Müller =?UTF-8?Q?a=ZZ?="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string block = crlf("Subject: " + c.value + "\n\n");
    // Both readers are held to the literal text, since comparing them with each other would miss a
    // mistake they share.
    EXPECT_EQ(imap::read_header_fields(block).subject, c.expected);
    auto full = imap::ParsedMessage::parse(block);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->subject(), c.expected);
  }
}

TEST(ImapHeaders, NamesAndAttachmentNamesInSeveralEncodedWords) {
  // The three senders cover a folded pair of words, a character split between words inside a
  // quoted name, and something that looks like an encoded word in the address, which must stay as
  // it is.
  const std::string from =
      "From: =?UTF-8?B?TcO8bGxlcg==?=\n =?UTF-8?B?IELDpHJiZWw=?= <mb@example.test>,\n"
      " \"=?UTF-8?B?TcM=?= =?UTF-8?B?vGxsZXI=?=\" <m@example.test>,"
      " =?utf-8?q?a?=@example.test\n";
  const std::vector<model::Recipient> expected = {
      {"Müller Bärbel", "mb@example.test"},
      {"Müller", "m@example.test"},
      {"", "=?utf-8?q?a?=@example.test"},  // an address is no phrase
  };
  // The first attachment has its encoded words in a quoted filename with plain ".pdf" after them;
  // the second has just an unquoted name parameter with a blank between the words. Both forms
  // break the strict syntax but have to give readable names.
  const std::string raw =
      crlf(from +
           "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
           "--b\nContent-Type: application/pdf\nContent-Disposition: attachment;\n"
           " filename=\"=?UTF-8?B?TcO8bGxlcg==?= =?UTF-8?B?IELDpHJiZWw=?=.pdf\"\n\nx\n"
           "--b\nContent-Type: application/pdf;\n name==?UTF-8?B?TcO8bGxlcg==?= "
           "=?UTF-8?B?IELDpHJiZWw=?=\n\nx\n"
           "--b--\n");
  EXPECT_EQ(imap::read_header_fields(raw).from, expected);
  auto full = imap::ParsedMessage::parse(raw);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->addresses("From"), expected);
  auto body = imap::parse_fetched_message("m", raw);
  ASSERT_TRUE(body);
  // Collected into a list so that one comparison covers the number, the order and the decoded
  // names of the attachments.
  std::vector<std::string> names;
  for (const auto& a : body->attachments) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Müller Bärbel.pdf", "Müller Bärbel"}));
}

}  // namespace
