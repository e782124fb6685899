/*
 * Pins the text forms that ids, tags and mailbox names take, by comparing literal strings with
 * what the id functions return. Message and folder ids are colon-separated with the name last, so
 * the name may hold colons itself. Tags and mailbox names go through two different escapings, and
 * their tables run both ways, so each pair must survive encoding and decoding. Text that a parser
 * refuses comes back as an empty optional, which differs from an empty name.
 */
#include "imap/ids.hpp"

#include <gtest/gtest.h>

namespace imap {
namespace {

TEST(ImapIds, MessageIdKeepsColonsOfTheFolderName) {
  auto ref = parse_message_id("imap:4:77:12:Archive:2024:Q1");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->uidvalidity, 77u);
  EXPECT_EQ(ref->uid, 12u);
  EXPECT_EQ(ref->folder, "Archive:2024:Q1");
  EXPECT_EQ(message_id(4, 77, 12, "Archive:2024:Q1"), "imap:4:77:12:Archive:2024:Q1");
}

TEST(ImapIds, MessageIdEdgeCases) {
  auto empty_folder = parse_message_id("imap:4:77:12:");
  ASSERT_TRUE(empty_folder);
  EXPECT_EQ(empty_folder->folder, "");
  EXPECT_FALSE(parse_message_id("imap:4:77:12"));                // no fifth part
  EXPECT_FALSE(parse_message_id("imap:4:<abc@example.com>"));    // conversation id
  EXPECT_FALSE(parse_message_id("imap:4:77:4294967296:INBOX"));  // UID past 32 bits
  EXPECT_TRUE(parse_message_id("imap:4:77:4294967295:INBOX"));
  EXPECT_FALSE(parse_message_id("IMAP:4:77:12:INBOX"));
  EXPECT_FALSE(parse_message_id("imap:4:-1:12:INBOX"));
}

TEST(ImapIds, FolderIds) {
  EXPECT_EQ(parse_folder_id("imap:word:INBOX/Sub"), "INBOX/Sub");
  EXPECT_EQ(parse_folder_id("imap:4:"), "");
  EXPECT_FALSE(parse_folder_id("imap:4"));
  EXPECT_EQ(folder_id(4, "INBOX"), "imap:4:INBOX");
  // The split form needs a number, which may be negative, where parse_folder_id() takes "word" as
  // well. It also decodes the name: "&APw-" holds the UTF-16 unit 00FC, "ü".
  auto split = split_folder_id("imap:-3:Entw&APw-rfe");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->mailbox_id, -3);
  EXPECT_EQ(split->name, "Entwürfe");
  EXPECT_FALSE(split_folder_id("imap:word:INBOX"));
  EXPECT_FALSE(split_folder_id("imap::INBOX"));
}

TEST(ImapIds, TagKeywords) {
  struct Case {
    const char* tag;
    const char* keyword;
  } cases[] = {{"Red & Blue", "$Tag_Red=20=26=20Blue"},
               {"To_do", "$Tag_To=5Fdo"},
               {"Été", "$Tag_=C3=89t=C3=A9"},
               {"", "$Tag_"},
               {"a=b", "$Tag_a=3Db"},
               {"x.y-z", "$Tag_x.y-z"}};
  for (const auto& c : cases) {
    EXPECT_EQ(tag_to_keyword(c.tag), c.keyword) << c.tag;
    EXPECT_EQ(keyword_to_tag(c.keyword), c.tag) << c.keyword;
  }
  // Lower-case hex decodes too, and an "=" without two hex digits stays as it is. "=FF" is refused
  // because the byte FF can't occur in UTF-8.
  EXPECT_EQ(keyword_to_tag("$Tag_=c3=a9"), "é");
  EXPECT_EQ(keyword_to_tag("$Tag_a="), "a=");
  EXPECT_EQ(keyword_to_tag("$Tag_a=4"), "a=4");
  EXPECT_EQ(keyword_to_tag("$Tag_a=zz"), "a=zz");
  EXPECT_FALSE(keyword_to_tag("$Tag_=FF"));
  EXPECT_FALSE(keyword_to_tag("$tag_Red"));
  EXPECT_FALSE(keyword_to_tag("\\Seen"));
}

TEST(ImapIds, ModifiedUtf7) {
  struct Case {
    const char* text;
    const char* wire;
  } cases[] = {{"Entwürfe", "Entw&APw-rfe"},
               {"日本語", "&ZeVnLIqe-"},
               {"Sent & Archive", "Sent &- Archive"},
               {"a😀b", "a&2D3eAA-b"},
               {"Änderungen", "&AMQ-nderungen"},
               {"tab\there", "tab&AAk-here"},
               {"INBOX/Sub", "INBOX/Sub"}};
  for (const auto& c : cases) {
    std::string wire = encode_mailbox_name(c.text);
    EXPECT_EQ(wire, c.wire) << c.text;
    // The Base64 goes without padding: "😀" is D83D DE00, 32 bits, hence six digits and no "==".
    EXPECT_EQ(wire.find('='), std::string::npos);
    EXPECT_EQ(decode_mailbox_name(c.wire), c.text) << c.wire;
  }
  EXPECT_EQ(decode_mailbox_name("Tom & Jerry"), "Tom & Jerry");  // no "-" after the "&"
  EXPECT_EQ(decode_mailbox_name("x&A-y"), "xy");                 // not Base64: gives nothing
  EXPECT_EQ(decode_mailbox_name("&2D0-"), "\uFFFD");             // lone high surrogate
}

}  // namespace
}  // namespace imap
