#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/assistant.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/moved_mail.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MessagesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mb = add_mailbox("me@example.com");
    ASSERT_TRUE(sync_folders(
                    db(), mb,
                    {Folder{"in", mb, {}, "Inbox", "inbox"},
                     Folder{"sent", mb, {}, "Sent", "sentitems"}, Folder{"other", mb, {}, "Other"}})
                    .ok());
  }
  std::vector<std::string> ids(const Result<std::vector<Message>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error().full());
    std::vector<std::string> out;
    if (list.ok())
      for (const auto& m : *list) out.push_back(m.id);
    return out;
  }
  int64_t rid(const std::string& id) {
    return count("SELECT rid FROM messages WHERE id='" + id + "'");
  }
  std::string fts_body(int64_t rowid) {
    auto stmt = db().db().prepare("SELECT body FROM msg_fts WHERE rowid=?");
    EXPECT_TRUE(stmt->bind(1, rowid).ok());
    EXPECT_TRUE(*stmt->step());
    return *stmt->text(0);
  }
  int64_t mb = 0;
};

TEST_F(MessagesTest, EmptyUpsertOpensNoTransaction) {
  exec("BEGIN");  // a second BEGIN would fail
  EXPECT_TRUE(upsert_messages(db(), {}).ok());
  exec("ROLLBACK");
}

// A page's senders reach the address book once an address, with what one
// upsert a message would leave: hits counted, the latest time, the last
// non-empty name, the first spelling for a new entry, NOCASE matching.
TEST_F(MessagesTest, SendersOfAPageCountInTheAddressBookAsOneByOne) {
  exec("INSERT INTO addr_book VALUES('bob@x.org','Old name',7,99)");
  auto from = [&](const std::string& id, const std::string& address, const std::string& name,
                  int64_t received) {
    Message m = message(id, mb, "in", received);
    m.from_addr = address;
    m.from_name = name;
    return m;
  };
  ASSERT_TRUE(upsert_messages(db(), {from("1", "Ann@X.org", "", 10), from("2", "ann@x.org", "Ann", 30),
                                     from("3", "ANN@x.org", "", 20), from("4", "Bob@x.org", "", 50),
                                     from("5", "", "Nobody", 60), from("6", "cy@x.org", "Cyril", 5),
                                     from("7", "cy@x.org", "", 4)})
                  .ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book WHERE address='Ann@X.org' COLLATE BINARY AND "
                  "name='Ann' AND hits=3 AND last=30"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book WHERE address='bob@x.org' COLLATE BINARY AND "
                  "name='Old name' AND hits=8 AND last=99"),
            1);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM addr_book WHERE address='cy@x.org' AND name='Cyril' AND hits=2 "
            "AND last=5"),
      1);
}

TEST_F(MessagesTest, EveryFieldRoundTrips) {
  Message m = message("m1", mb, "in", 1700000000);
  m.to = {{"To One", "one@x"}, {"", "two@x"}};
  m.cc = {{"Cc", "cc@x"}};
  m.is_read = true;
  m.flag = model::FlagStatus::Complete;
  m.importance = model::Importance::High;
  m.has_attachments = true;
  m.categories = {"Red", "", "Blue"};
  m.is_draft = true;
  m.list_unsubscribe = true;
  m.one_click_unsubscribe = true;
  upsert({m});
  auto back = get_message(db(), "m1");
  ASSERT_TRUE(back.ok() && back->has_value());
  const Message& b = **back;
  EXPECT_EQ(b.id, m.id);
  EXPECT_EQ(b.conversation_id, m.conversation_id);
  EXPECT_EQ(b.to, m.to);
  EXPECT_EQ(b.cc, m.cc);
  EXPECT_EQ(b.received, m.received);
  EXPECT_TRUE(b.is_read);
  EXPECT_EQ(b.flag, model::FlagStatus::Complete);
  EXPECT_EQ(b.importance, model::Importance::High);
  EXPECT_TRUE(b.has_attachments);
  EXPECT_EQ(b.categories, m.categories);
  EXPECT_TRUE(b.is_draft);
  EXPECT_TRUE(b.list_unsubscribe);
  EXPECT_TRUE(b.one_click_unsubscribe);
  EXPECT_EQ(*get_message(db(), "missing"), std::nullopt);
}

TEST_F(MessagesTest, ServerCopyOverwritesLocalStateButKeepsMailboxAndRowId) {
  upsert({message("m1", mb, "in", 100)});
  int64_t first_rid = rid("m1");
  exec("UPDATE messages SET is_read=1");
  int64_t other = add_mailbox("other@example.com");
  exec("UPDATE messages SET list_unsubscribe=1, one_click_unsubscribe=1");
  Message again = message("m1", other, "other", 200);
  again.subject = "Changed";
  upsert({again});
  Message b = **get_message(db(), "m1");
  EXPECT_FALSE(b.is_read);
  EXPECT_FALSE(b.list_unsubscribe);
  EXPECT_FALSE(b.one_click_unsubscribe);
  EXPECT_EQ(b.mailbox_id, mb);
  EXPECT_EQ(b.folder_id, "other");
  EXPECT_EQ(rid("m1"), first_rid);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'changed'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
}

// A page mixing new and cached messages: each index row is its own
// message's, whichever came before it in the page.
TEST_F(MessagesTest, MixedPageIndexesEachMessageAtItsOwnRow) {
  Message cached = message("m1", mb, "in", 100);
  cached.subject = "before";
  upsert({cached, message("m4", mb, "in", 100)});
  const struct {
    const char* id;
    const char* subject;
  } page[] = {{"m2", "alpha"}, {"m1", "bravo"}, {"m3", "charlie"}, {"m4", "delta"}};
  std::vector<Message> messages;
  for (const auto& p : page) {
    Message m = message(p.id, mb, "in", 200);
    m.subject = p.subject;
    messages.push_back(m);
  }
  upsert(messages);
  for (const auto& p : page) {
    SCOPED_TRACE(p.id);
    auto stmt = db().db().prepare("SELECT subject FROM msg_fts WHERE rowid=?");
    ASSERT_TRUE(stmt->bind(1, rid(p.id)).ok());
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(*stmt->text(0), p.subject);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'before'"), 0);
}

TEST_F(MessagesTest, IndexRowTakesACachedBodysText) {
  upsert({message("m1", mb, "in", 100), message("m2", mb, "in", 100)});
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "content", "quarterly figures", {}}).ok());
  upsert({message("m1", mb, "in", 100), message("m2", mb, "in", 100)});
  EXPECT_EQ(fts_body(rid("m1")), "quarterly figures");
  EXPECT_EQ(fts_body(rid("m2")), "");
  Message noname = message("m3", mb, "in", 1);
  noname.from_name = "";
  noname.from_addr = "x@y";
  upsert({noname});
  auto stmt = db().db().prepare("SELECT sender FROM msg_fts WHERE rowid=?");
  ASSERT_TRUE(stmt->bind(1, rid("m3")).ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->text(0), " x@y");
}

TEST_F(MessagesTest, FailedBatchLeavesNothing) {
  Message bad = message("m2", mb, "in", 1);
  upsert({message("m0", mb, "in", 1)});
  exec(
      "CREATE TRIGGER no_m2 BEFORE INSERT ON messages WHEN NEW.id='m2' BEGIN SELECT RAISE(ABORT, "
      "'refused'); END");
  auto st = upsert_messages(db(), {message("m1", mb, "in", 1), bad});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().full(), "refused");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  EXPECT_EQ(count("SELECT hits FROM addr_book"), 1);
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(MessagesTest, AddressBookFromHeaders) {
  Message first = message("m1", mb, "in", 500);
  first.from_name = "Ann Smith";
  first.from_addr = "ann@example.com";
  Message older = message("m2", mb, "in", 100);
  older.from_name = "";
  older.from_addr = "ANN@example.com";
  Message nobody = message("m3", mb, "in", 900);
  nobody.from_addr = "";
  upsert({first, older, nobody});
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book"), 1);
  auto stmt = db().db().prepare("SELECT name, hits, last FROM addr_book");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->text(0), "Ann Smith");
  EXPECT_EQ(*stmt->int64(1), 2);
  EXPECT_EQ(*stmt->int64(2), 500);
}

TEST_F(MessagesTest, OddColumnValues) {
  upsert({message("m1", mb, "in", 1)});
  exec(
      "UPDATE messages SET to_json='not json', flag=7, importance=5, categories='a' || char(31) || "
      "char(31) || 'b'");
  Message m = **get_message(db(), "m1");
  EXPECT_THAT(m.to, IsEmpty());
  EXPECT_EQ(m.flag, model::FlagStatus::None);
  EXPECT_EQ(m.importance, model::Importance::Normal);
  EXPECT_THAT(m.categories, ElementsAre("a", "", "b"));
  exec("UPDATE messages SET is_read='no'");
  EXPECT_FALSE(get_message(db(), "m1").ok());
  EXPECT_FALSE(conversation_messages(db(), "conv-m1", 10).ok());
}

TEST_F(MessagesTest, QualifiedColumns) {
  EXPECT_EQ(qualified_columns(),
            "m.id, m.mailbox_id, m.folder_id, m.conversation_id, m.subject, m.from_name, "
            "m.from_addr, m.to_json, "
            "m.cc_json, m.received, m.preview, m.is_read, m.flag, m.importance, m.has_attachments, "
            "m.categories, "
            "m.is_draft, m.list_unsubscribe, m.one_click_unsubscribe");
}

TEST_F(MessagesTest, RelevanceSearch) {
  Message old_match = message("old", mb, "in", 86400 * 100);
  old_match.subject = "Budget review";
  Message new_match = message("new", mb, "in", 86400 * 200);
  new_match.subject = "Budget review";
  Message draft = message("draft", mb, "in", 86400 * 300);
  draft.subject = "Budget draft";
  draft.is_draft = true;
  Message unrelated = message("plain", mb, "in", 86400 * 250);
  Message quoted = message("quoted", mb, "in", 86400 * 10);
  quoted.subject = "abc";
  upsert({old_match, new_match, draft, unrelated, quoted});
  EXPECT_THAT(ids(relevant_messages(db(), {"budg"}, 10)), ElementsAre("new", "old"));
  EXPECT_THAT(ids(relevant_messages(db(), {"ab\"c"}, 10)), ElementsAre("quoted"));
  // No words, or only drafts matching: the newest non-drafts.
  EXPECT_THAT(ids(relevant_messages(db(), {}, 2)), ElementsAre("plain", "new"));
  EXPECT_THAT(ids(relevant_messages(db(), {"draft"}, 2)), ElementsAre("plain", "new"));
}

TEST_F(MessagesTest, ShortLists) {
  Message sent1 = message("s1", mb, "sent", 10);
  sent1.conversation_id = "c";
  Message sent2 = message("s2", mb, "sent", 20);
  Message sent_draft = message("s3", mb, "sent", 30);
  sent_draft.is_draft = true;
  Message in1 = message("i1", mb, "in", 100);
  in1.conversation_id = "c";
  Message in2 = message("i2", mb, "in", 50);
  Message in_old = message("i3", mb, "in", 5);
  Message elsewhere = message("o1", mb, "other", 100);
  upsert({sent1, sent2, sent_draft, in1, in2, in_old, elsewhere});
  EXPECT_THAT(ids(conversation_messages(db(), "c", 10)), ElementsAre("i1", "s1"));
  EXPECT_THAT(ids(conversation_messages(db(), "c", 1)), ElementsAre("i1"));
  EXPECT_THAT(ids(recent_sent_messages(db(), 10)), ElementsAre("s2", "s1"));
  ASSERT_TRUE(set_autolabel(db(), "i2", "").ok());
  EXPECT_THAT(ids(messages_to_autolabel(db(), 10, 10)), ElementsAre("i1"));
  Mailbox m = **get_mailbox(db(), mb);
  m.enabled = false;
  ASSERT_TRUE(update_mailbox_settings(db(), m).ok());
  EXPECT_THAT(ids(messages_to_autolabel(db(), 0, 10)), IsEmpty());
  EXPECT_THAT(*message_ids_in_folder(db(), "sent"),
              ::testing::UnorderedElementsAre("s1", "s2", "s3"));
  ASSERT_TRUE(put_body(db(), MessageBody{"i1", false, "b", "b", {}}).ok());
  EXPECT_THAT(*messages_missing_body(db(), mb, 3), ElementsAre("o1", "i2", "s3"));
}

// Once every body is cached the search is skipped; it must still find the
// one message of any mailbox that lacks its body, and nothing once it has it.
TEST_F(MessagesTest, MissingBodiesOnceAlmostEveryBodyIsCached) {
  int64_t other = add_mailbox("other@example.com");
  ASSERT_TRUE(sync_folders(db(), other, {Folder{"o-in", other, {}, "Inbox", "inbox"}}).ok());
  upsert({message("a1", mb, "in", 3), message("a2", mb, "in", 2), message("b1", other, "o-in", 1)});
  for (const char* id : {"a1", "a2"})
    ASSERT_TRUE(put_body(db(), MessageBody{id, false, "b", "b", {}}).ok());
  EXPECT_THAT(*messages_missing_body(db(), mb, 10), IsEmpty());
  EXPECT_THAT(*messages_missing_body(db(), other, 10), ElementsAre("b1"));
  ASSERT_TRUE(put_body(db(), MessageBody{"b1", false, "b", "b", {}}).ok());
  EXPECT_THAT(*messages_missing_body(db(), other, 10), IsEmpty());
  // A new message, or a body removed, is missing again.
  upsert({message("a3", mb, "in", 1)});
  EXPECT_THAT(*messages_missing_body(db(), mb, 10), ElementsAre("a3"));
  exec("DELETE FROM bodies WHERE message_id='a1'");
  EXPECT_THAT(*messages_missing_body(db(), mb, 10), ElementsAre("a1", "a3"));
}

TEST_F(MessagesTest, DeleteInFolderSkipsMovedMessages) {
  upsert({message("m1", mb, "in", 1), message("m2", mb, "other", 1)});
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "b", "b", {}}).ok());
  ASSERT_TRUE(delete_messages_in_folder(db(), {"m1", "m2", "nope"}, "in").ok());
  EXPECT_EQ(*get_message(db(), "m1"), std::nullopt);
  EXPECT_TRUE(get_message(db(), "m2")->has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  EXPECT_TRUE(delete_messages_in_folder(db(), {}, "in").ok());
}

TEST_F(MessagesTest, RenameCarriesBodyAndSnoozeAndKeepsRowId) {
  upsert({message("old", mb, "in", 1)});
  int64_t before = rid("old");
  ASSERT_TRUE(put_body(db(), MessageBody{"old", false, "b", "b", {}}).ok());
  exec(
      "INSERT INTO snoozed(message_id,mailbox_id,origin_folder,due,created) VALUES"
      "('old'," +
      std::to_string(mb) + ",'from-old',5,1),('new'," + std::to_string(mb) + ",'from-new',6,1)");
  exec("INSERT INTO autolabeled VALUES('old','',1)");
  ASSERT_TRUE(rename_message_id(db(), "old", "new").ok());
  EXPECT_EQ(rid("new"), before);
  EXPECT_TRUE(has_body(db(), "new"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM snoozed"), 1);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM snoozed WHERE message_id='new' AND origin_folder='from-old'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM autolabeled WHERE message_id='old'"), 1);
  // A new id already taken by another message refuses the rename whole.
  upsert({message("third", mb, "in", 1)});
  EXPECT_FALSE(rename_message_id(db(), "third", "new").ok());
  EXPECT_TRUE(get_message(db(), "third")->has_value());
  EXPECT_FALSE(db().db().in_transaction());
}

// What a move keeps of its messages stays until the new id is taken over;
// one never taken over goes once a month old.
TEST_F(MessagesTest, KeptMessageIdsOfAMoveLeaveWithTheRenameOrAfterAMonth) {
  constexpr int64_t kDay = 24 * 3600;
  upsert({message("a", mb, "in", 1)});
  ASSERT_TRUE(remember_moved_messages(db(), {{"a", "a@x"}, {"b", "b@x"}}, 100 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "a"), "a@x");
  EXPECT_EQ(*moved_message_id(db(), "c"), std::nullopt);
  // A second try keeps the same records.
  ASSERT_TRUE(remember_moved_messages(db(), {{"a", "a@x"}}, 101 * kDay).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM moved_messages"), 2);

  ASSERT_TRUE(rename_message_id(db(), "a", "a2").ok());
  EXPECT_EQ(*moved_message_id(db(), "a"), std::nullopt);
  EXPECT_EQ(*moved_message_id(db(), "b"), "b@x");

  ASSERT_TRUE(remember_moved_messages(db(), {{"d", "d@x"}}, 130 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "b"), "b@x");  // 30 days old
  ASSERT_TRUE(remember_moved_messages(db(), {{"d", "d@x"}}, 131 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "b"), std::nullopt);
  EXPECT_EQ(*moved_message_id(db(), "d"), "d@x");
}

TEST_F(MessagesTest, CompleteAddress) {
  exec(
      "INSERT INTO addr_book VALUES('john@x','Johanna Doe',5,10),('b@x','Mary Jones',5,20),"
      "('JOE@x','',9,1),('c@x','Majority',50,1),('d@x','Other',1,1)");
  EXPECT_THAT(*complete_address(db(), "  ", 10), IsEmpty());
  auto found = complete_address(db(), " jo ", 10);
  ASSERT_TRUE(found.ok());
  using P = std::pair<std::string, std::string>;
  EXPECT_THAT(*found,
              ElementsAre(P{"", "JOE@x"}, P{"Mary Jones", "b@x"}, P{"Johanna Doe", "john@x"}));
  EXPECT_THAT(*complete_address(db(), "jo", 1), ElementsAre(P{"", "JOE@x"}));
}

}  // namespace
}  // namespace store::testing
