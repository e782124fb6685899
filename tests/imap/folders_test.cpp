// The folder list: roles, parents, names and counts, from the fake's
// scripted LIST answers (Gmail-like and odd ones) and from Dovecot.
#include <gtest/gtest.h>

#include "fake_imap.hpp"
#include "imap/commands.hpp"
#include "imap/folders.hpp"
#include "servers.hpp"

namespace imap {
namespace {

using testing::Dovecot;
using testing::FakeImap;
using testing::FakeImapServer;

// One expected folder. `name` is the full name as the server sends it, still encoded, because the
// folder ids are built from it; `display` is the decoded last component.
struct Row {
  std::string name;
  std::string display;
  std::optional<std::string> well_known;
  std::optional<std::string> parent;  // full name
};

// Runs the real connect and list_mailboxes against a fake that answers with these LIST lines.
// Mailbox id 4 is fixed here and reappears in the ids that expect_rows builds. A failure is
// recorded and gives an empty list, so callers need no check of their own.
std::vector<store::Folder> list_with(const std::vector<std::string>& lines,
                                     std::map<std::string, std::string> status = {},
                                     std::vector<std::string> failing = {}) {
  FakeImap config;
  config.list_lines = lines;
  config.status = std::move(status);
  config.failing_status = std::move(failing);
  FakeImapServer server(config);
  auto s = connect(server.params(), "pw", server.options());
  EXPECT_TRUE(s.ok()) << s.error().full();
  if (!s.ok()) return {};
  auto folders = list_mailboxes(4, *s);
  EXPECT_TRUE(folders.ok()) << folders.error().full();
  return folders.ok() ? *folders : std::vector<store::Folder>{};
}

void expect_rows(const std::vector<store::Folder>& folders, const std::vector<Row>& rows) {
  // ASSERT returns from this helper alone; the calling test carries on, so it must check the size
  // again before it indexes the list.
  ASSERT_EQ(folders.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(folders[i].id, "imap:4:" + rows[i].name);
    EXPECT_EQ(folders[i].mailbox_id, 4);
    EXPECT_EQ(folders[i].name, rows[i].display);
    EXPECT_EQ(folders[i].well_known, rows[i].well_known);
    // Stays empty for a row without a parent, so the comparison also catches a parent that should
    // not be there.
    std::optional<std::string> parent;
    if (rows[i].parent) parent = "imap:4:" + *rows[i].parent;
    EXPECT_EQ(folders[i].parent_id, parent);
    EXPECT_FALSE(folders[i].delta);
  }
}

TEST(ImapFolderList, GmailStyle) {
  auto folders = list_with({
      "* LIST (\\HasNoChildren) \"/\" \"INBOX\"",
      "* LIST (\\HasChildren \\Noselect) \"/\" \"[Gmail]\"",
      "* LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"",
      "* LIST (\\Drafts \\HasNoChildren) \"/\" \"[Gmail]/Drafts\"",
      "* LIST (\\HasNoChildren \\Important) \"/\" \"[Gmail]/Important\"",
      "* LIST (\\HasNoChildren \\Sent) \"/\" \"[Gmail]/Sent Mail\"",
      "* LIST (\\HasNoChildren \\Junk) \"/\" \"[Gmail]/Spam\"",
      "* LIST (\\Flagged \\HasNoChildren) \"/\" \"[Gmail]/Starred\"",
      "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"",
      "* LIST (\\HasNoChildren) \"/\" \"Receipts\"",
  });
  // The \Noselect "[Gmail]" is not listed, so its children have no parent. The \Important and
  // \Flagged folders are left out as well.
  expect_rows(folders, {{"INBOX", "Inbox", "inbox", {}},
                        {"[Gmail]/All Mail", "All Mail", "archive", {}},
                        {"[Gmail]/Drafts", "Drafts", "drafts", {}},
                        {"[Gmail]/Sent Mail", "Sent Mail", "sentitems", {}},
                        {"[Gmail]/Spam", "Spam", "junkemail", {}},
                        {"[Gmail]/Trash", "Trash", "deleteditems", {}},
                        {"Receipts", "Receipts", {}, {}}});
  // With an \Archive folder, All Mail is left out.
  auto with_archive =
      list_with({"* LIST (\\All) \"/\" \"[Gmail]/All Mail\"", "* LIST (\\Archive) \"/\" \"Kept\""});
  expect_rows(with_archive, {{"Kept", "Kept", "archive", {}}});
}

TEST(ImapFolderList, RolesByAttributeThenByName) {
  auto folders = list_with({
      "* LIST () \"/\" Inbox",
      "* LIST () \"/\" Archive/Inbox",
      "* LIST (\\Sent) \"/\" Outgoing",
      "* LIST (\\Sent) \"/\" Outgoing2",
      "* LIST () \"/\" \"Sent Items\"",
      "* LIST () \"/\" Trash",
      "* LIST () \"/\" \"Deleted Items\"",
      "* LIST () \"/\" Projects",
      "* LIST () \"/\" Projects/Archive",
      "* LIST () \"/\" \"JUNK E-MAIL\"",
      "* LIST () \"/\" \"Junk E-mail\"",
      "* LIST () \"/\" Junk-Mail",
      "* LIST () \"/\" &AMQ-nderungen",
      "* LIST () \"/\" Drafts",
  });
  // Attributes win over names: Outgoing takes sentitems, so neither the second \Sent folder nor
  // "Sent Items" gets it. Among names the first match wins, ignoring case: Trash beats "Deleted
  // Items", and "JUNK E-MAIL" beats "Junk E-mail". Archive/Inbox has no parent because no Archive
  // folder is listed. "&AMQ-" is modified UTF-7 for U+00C4, so the display name starts with "Ä"
  // while the id keeps the encoded form.
  expect_rows(folders, {{"Inbox", "Inbox", "inbox", {}},
                        {"Archive/Inbox", "Inbox", {}, {}},  // the rule looks at the full name
                        {"Outgoing", "Outgoing", "sentitems", {}},
                        {"Outgoing2", "Outgoing2", {}, {}},
                        {"Sent Items", "Sent Items", {}, {}},
                        {"Trash", "Trash", "deleteditems", {}},
                        {"Deleted Items", "Deleted Items", {}, {}},
                        {"Projects", "Projects", {}, {}},
                        {"Projects/Archive", "Archive", "archive", "Projects"},
                        {"JUNK E-MAIL", "JUNK E-MAIL", "junkemail", {}},
                        {"Junk E-mail", "Junk E-mail", {}, {}},
                        {"Junk-Mail", "Junk-Mail", {}, {}},
                        {"&AMQ-nderungen", "Änderungen", {}, {}},
                        {"Drafts", "Drafts", "drafts", {}}});
}

TEST(ImapFolderList, ParentsDelimitersAndCounts) {
  // A NIL delimiter means no hierarchy, so the dot in Flat.Name belongs to the name. "{5}"
  // announces a literal: the five bytes after the line break, "Lit.X", are the name.
  auto folders = list_with({"* LIST () \".\" A", "* LIST () \".\" A.B.C", "* LIST () NIL Flat.Name",
                            "* LIST () \".\" {5}\r\nLit.X", "* LIST (\\NonExistent) \".\" Ghost"},
                           {{"\"A\"", "(MESSAGES 12 UNSEEN 3)"}, {"\"A.B.C\"", "(MESSAGES 5)"}},
                           {"\"Flat.Name\""});
  // A.B is not listed, so A.B.C hangs under its nearest listed ancestor, A. Lit.X has none, and
  // the \NonExistent Ghost is dropped.
  expect_rows(folders, {{"A", "A", {}, {}},
                        {"A.B.C", "C", {}, "A"},
                        {"Flat.Name", "Flat.Name", {}, {}},
                        {"Lit.X", "X", {}, {}}});
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0].total, 12);
  EXPECT_EQ(folders[0].unread, 3);
  EXPECT_EQ(folders[1].total, 5);
  // The scripted answer for A.B.C has no UNSEEN item, which counts as 0.
  EXPECT_EQ(folders[1].unread, 0);
  EXPECT_EQ(folders[2].total, 0);  // STATUS failed: listed with 0 and 0
}

TEST(ImapFolderList, AgainstDovecot) {
  SKIP_WITHOUT_DOVECOT();
  Dovecot server;
  ASSERT_TRUE(server.running()) << server.log();
  ImapSession s = server.admin();
  // "&APw-" is modified UTF-7 for U+00FC, so the last folder must be shown as "Entwürfe".
  for (const char* f : {"Work", "Work/Reports", "Entw&APw-rfe"})
    ASSERT_TRUE(named_command(s, "CREATE", f).ok());
  testing::append_message(s, "INBOX", "x@test", "X");
  testing::append_message(s, "INBOX", "y@test", "Y", "\\Seen");
  // Selecting a folder first lets the test see below that listing and counting leave the selection
  // alone.
  ASSERT_TRUE(ensure_selected(s, "Work").ok());
  auto folders = list_mailboxes(9, s);
  ASSERT_TRUE(folders.ok()) << folders.error().full();
  EXPECT_EQ(s.selected, "Work");
  std::map<std::string, store::Folder> by_id;
  for (const auto& f : *folders) by_id[f.id] = f;
  // Checked by count because operator[] on the map would insert an empty folder for a missing id.
  ASSERT_EQ(by_id.count("imap:9:INBOX"), 1u);
  EXPECT_EQ(by_id["imap:9:INBOX"].total, 2);
  // One of the two appended messages carries \Seen, which leaves one unread.
  EXPECT_EQ(by_id["imap:9:INBOX"].unread, 1);
  EXPECT_EQ(by_id["imap:9:Sent"].well_known, "sentitems");
  EXPECT_EQ(by_id["imap:9:Trash"].well_known, "deleteditems");
  EXPECT_EQ(by_id["imap:9:Drafts"].well_known, "drafts");
  EXPECT_EQ(by_id["imap:9:Work/Reports"].parent_id, "imap:9:Work");
  EXPECT_EQ(by_id["imap:9:Work/Reports"].name, "Reports");
  EXPECT_EQ(by_id["imap:9:Entw&APw-rfe"].name, "Entwürfe");
}

}  // namespace
}  // namespace imap
