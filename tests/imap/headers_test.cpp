#include "imap/headers.hpp"

#include <gtest/gtest.h>

#include "model/html_text.hpp"

namespace {

using model::FlagStatus;
using model::Importance;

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
  EXPECT_EQ(imap::parse_internal_date("17-Jul-1996 02:44:25 -0700"), 837596665);
  EXPECT_EQ(imap::parse_internal_date(" 1-Jan-2020 00:00:00 +0000"), 1577836800);
  EXPECT_EQ(imap::parse_internal_date("1-Foo-2020 00:00:00 +0000"), std::nullopt);
  EXPECT_EQ(imap::parse_internal_date("31-Feb-2020 00:00:00 +0000"), std::nullopt);
  EXPECT_EQ(imap::parse_internal_date("1-Jan-2020 00:00:00"), std::nullopt);
}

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
  auto m = row_of(
      "From: \"\\\"Ann Smith\\\"\" <ann@example.test>\n"
      "To: Bob <bob@example.test>, undisclosed:;, carol@example.test\n"
      "Cc: team: dan@example.test, Eve <eve@example.test>;\n"
      "Subject: =?utf-8?B?SMOpbGxv?= there\n"
      "Date: Wed, 01 Jan 2025 10:00:00 +0100\n"
      "Content-Type: Multipart/MIXED; boundary=x\n"
      "\n",
      std::nullopt, {"\\Seen", "$Tag_Work"});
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
  EXPECT_TRUE(m.has_attachments);
  EXPECT_TRUE(m.is_read);
  EXPECT_EQ(m.categories, std::vector<std::string>{"Work"});
  EXPECT_EQ(m.conversation_id, m.id);  // no threading headers at all
  EXPECT_EQ(m.preview, "");
}

TEST(ImapHeaders, ReceivedPrefersInternalDateThenDateThenNow) {
  EXPECT_EQ(row_of("Date: Wed, 01 Jan 2025 10:00:00 +0000\n\n").received, 1577836800);
  EXPECT_EQ(row_of("Date: Wed, 01 Jan 2025 10:00:00 +0000\n\n", "garbage").received, 1735725600);
  EXPECT_EQ(row_of("Subject: x\n\n", std::nullopt).received, 1000);
}

TEST(ImapHeaders, EmptyGroupSenderAndEmptyBlock) {
  auto m = row_of("From: undisclosed-recipients:;\nSubject: s\n\n");
  EXPECT_EQ(m.from_name, "");
  EXPECT_EQ(m.from_addr, "");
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
  EXPECT_EQ(
      row_of("References: <a@x> <b@x>\nIn-Reply-To: <b@x>\nMessage-ID: <c@x>\n\n").conversation_id,
      "imap:7:<a@x>");
  EXPECT_EQ(row_of("In-Reply-To: <b@x>\nMessage-ID: <c@x>\n\n").conversation_id, "imap:7:<b@x>");
  EXPECT_EQ(row_of("Message-ID: <c@x>\n\n").conversation_id, "imap:7:<c@x>");
  EXPECT_EQ(row_of("References:\nMessage-ID: <c@x>\n\n").conversation_id, "imap:7:<>");
}

TEST(ImapPreview, HtmlAndPlain) {
  EXPECT_EQ(
      imap::preview_text(
          "<html><head><title>T</title></head><p>Hi&nbsp;there</p><style>p{}</style>Bye", true),
      "Hi there Bye");
  EXPECT_EQ(imap::preview_text("Before<script>var x = 1;", true), "Before");
  EXPECT_EQ(imap::preview_text("one <b>two</b> three < four", true), "one two three");
  EXPECT_EQ(imap::preview_text("&amp;lt; &lt;x&gt; &quot;q&quot; &#39;s&#39; &eacute;", true),
            "&lt; <x> \"q\" 's' &eacute;");
  EXPECT_EQ(imap::preview_text("  a\n\t b\u00a0\u2003c  ", false), "a b c");
  std::string long_text;
  for (int i = 0; i < 10000; ++i) long_text += "é";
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
  EXPECT_EQ(b->content, "<p>Héllo <img src=\"cid:logo\"></p>");
  EXPECT_EQ(b->text, model::html_to_text(b->content));
  EXPECT_EQ(b->preview, "Héllo");
  EXPECT_TRUE(b->has_attachments);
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
      {"part:9", "notes.txt", "text/plain", true, "", 5},
      {"part:10", "Attached message.eml", "message/rfc822", false, "", -1},
      {"part:11", "attachment", "image/octet-stream", false, "", 1},
  };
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
  EXPECT_EQ(again->part_bytes(6), "%PDF-1.4\n");
  EXPECT_EQ(again->part_bytes(10).find("Subject: inner"), 0u);
}

TEST(ImapParse, OnlyAnInlineImageIsNoRealAttachment) {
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
  EXPECT_EQ(plain->content, "Just text\r\nmore\r\n");
  EXPECT_EQ(plain->text, plain->content);
  EXPECT_EQ(plain->preview, "Just text more");
  EXPECT_TRUE(plain->attachments.empty());

  auto pdf =
      imap::parse_fetched_message("m", crlf("Content-Type: application/pdf\nContent-Disposition: "
                                            "attachment; filename=a.pdf\n\n%PDF\n"));
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->attachments.size(), 1u);
  EXPECT_EQ(pdf->attachments[0].id, "part:0");
  EXPECT_EQ(pdf->attachments[0].name, "a.pdf");
  EXPECT_FALSE(pdf->attachments[0].inline_);
  EXPECT_TRUE(pdf->has_attachments);
  EXPECT_EQ(pdf->content, "");

  EXPECT_FALSE(imap::parse_fetched_message("m", ""));
}

}  // namespace
