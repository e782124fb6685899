/*
 * Runs the store's message functions against a real cache and checks what they leave in several
 * tables at once: the message row, its full-text row, cached bodies, the address book and the
 * records kept for moves. The tests write through the store functions, then read back either
 * through the typed getters or with plain SQL, so that a wrong column and a wrong reader can be
 * told apart. Plain SQL also sets up states that the writers would not produce, such as unknown
 * flag numbers or uncut headers. The row id ties a message to its index row, so many checks look
 * at both. Later tests build an oversized header and push it through the different writers and the
 * reader to see the same limits applied.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/assistant.hpp"
#include "store/bulk.hpp"
#include "store/changes.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/moved_mail.hpp"
#include "store_fixture.hpp"
#include "util/unicode.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives a test one mailbox with three folders. "in" and "sent" carry a well-known name while
// "other" has none, and lists meant for the inbox or for sent mail must tell them apart by that
// name, not by the display name.
class MessagesTest : public StoreTest {
 protected:
  // The base set-up has to run first, since it provides the db() used here. A failed ASSERT in
  // SetUp makes GoogleTest skip the test body, so no test runs on half-made folders.
  void SetUp() override {
    StoreTest::SetUp();
    mb = add_mailbox("me@example.com");
    ASSERT_TRUE(sync_folders(
                    db(), mb,
                    {Folder{"in", mb, {}, "Inbox", "inbox"},
                     Folder{"sent", mb, {}, "Sent", "sentitems"}, Folder{"other", mb, {}, "Other"}})
                    .ok());
  }
  // Reduces a list to its ids in the order received, so callers can check the ordering too. An
  // error is recorded as a failure before the empty vector is returned, so a test expecting an
  // empty list can't pass because the query failed.
  std::vector<std::string> ids(const Result<std::vector<Message>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error().full());
    std::vector<std::string> out;
    if (list.ok())
      for (const auto& m : *list) out.push_back(m.id);
    return out;
  }
  // Reads the integer key that the message shares with its full-text row. The id is pasted into
  // the SQL, so it must not contain a single quote.
  int64_t rid(const std::string& id) {
    return count("SELECT rid FROM messages WHERE id='" + id + "'");
  }
  // Looks at the text stored in one index row instead of searching for it, which also lets a test
  // see that the body column is empty.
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
  // This needs the outer transaction to be still open: had the empty upsert committed it, SQLite
  // would have nothing to roll back.
  exec("ROLLBACK");
}

// A page's senders reach the address book once an address, with what one
// upsert a message would leave: hits counted, the latest time, the last
// non-empty name, the first spelling for a new entry, NOCASE matching.
TEST_F(MessagesTest, SendersOfAPageCountInTheAddressBookAsOneByOne) {
  // Bob starts with 7 hits and a last time of 99, later than his message below at 50. The upsert
  // must therefore give 8 hits but keep 99, and his empty new name must not wipe "Old name".
  exec("INSERT INTO addr_book VALUES('bob@x.org','Old name',7,99)");
  auto from = [&](const std::string& id, const std::string& address, const std::string& name,
                  int64_t received) {
    Message m = message(id, mb, "in", received);
    m.from_addr = address;
    m.from_name = name;
    return m;
  };
  // Messages 1 to 3 are one address in three spellings, with times out of order: 3 hits, latest
  // time 30, and the name "Ann" from message 2 survives the empty one in message 3. Message 5 has
  // no address and adds no entry. For cy the second message is both older and nameless, so 5 and
  // "Cyril" stay.
  ASSERT_TRUE(upsert_messages(db(), {from("1", "Ann@X.org", "", 10), from("2", "ann@x.org", "Ann", 30),
                                     from("3", "ANN@x.org", "", 20), from("4", "Bob@x.org", "", 50),
                                     from("5", "", "Nobody", 60), from("6", "cy@x.org", "Cyril", 5),
                                     from("7", "cy@x.org", "", 4)})
                  .ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book"), 3);
  // COLLATE BINARY overrides the column's case-blind comparison; without it, any of the three
  // spellings would satisfy the query.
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
  // The second recipient has no name, which must come back as an empty name and not drop the
  // recipient.
  m.to = {{"To One", "one@x"}, {"", "two@x"}};
  m.cc = {{"Cc", "cc@x"}};
  m.is_read = true;
  m.flag = model::FlagStatus::Complete;
  m.importance = model::Importance::High;
  m.has_attachments = true;
  m.categories = {"Red", "Blue"};
  m.is_draft = true;
  m.list_unsubscribe = true;
  // The lists above are far below the limits, yet 7 must come back: a count that arrives with the
  // message is kept, not worked out again from the lists.
  m.more_recipients = 7;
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
  EXPECT_EQ(b.more_recipients, 7);
  // An unknown id is a successful read that holds nothing. Dereferencing the result relies on
  // that, as an error would have no value to compare.
  EXPECT_EQ(*get_message(db(), "missing"), std::nullopt);
}

TEST_F(MessagesTest, ServerCopyOverwritesLocalStateButKeepsMailboxAndRowId) {
  upsert({message("m1", mb, "in", 100)});
  // The row id must survive the second upsert because the index row is filed under it. A row
  // deleted and inserted again could get another number and leave its old index text behind.
  int64_t first_rid = rid("m1");
  exec("UPDATE messages SET is_read=1");
  int64_t other = add_mailbox("other@example.com");
  exec("UPDATE messages SET list_unsubscribe=1, one_click_unsubscribe=1");
  // Same id, but another mailbox, folder and time. On a known id the folder is taken from the new
  // copy, while the mailbox stays the one first stored.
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
  // The word from the new subject is found, and the total of one row shows that the old index
  // entry was replaced, not joined by a second.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'changed'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
}

// A page mixing new and cached messages: each index row is its own
// message's, whichever came before it in the page.
TEST_F(MessagesTest, MixedPageIndexesEachMessageAtItsOwnRow) {
  Message cached = message("m1", mb, "in", 100);
  cached.subject = "before";
  // m1 and m4 are cached beforehand, so the page below alternates new, cached, new, cached.
  // SQLite's last inserted row id doesn't move on an update, so code relying on it would index m1
  // under m2's row.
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
    // Reads by row id instead of searching: a search would find "bravo" even if it were filed
    // under another message's number.
    auto stmt = db().db().prepare("SELECT subject FROM msg_fts WHERE rowid=?");
    ASSERT_TRUE(stmt->bind(1, rid(p.id)).ok());
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(*stmt->text(0), p.subject);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 4);
  // The former subject of m1 must be gone from the index, or searches would go on finding the
  // message by words it no longer has.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'before'"), 0);
}

TEST_F(MessagesTest, IndexRowTakesACachedBodysText) {
  upsert({message("m1", mb, "in", 100), message("m2", mb, "in", 100)});
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "content", "quarterly figures", {}}).ok());
  // A header page carries no body text, so writing the index row again has to fetch it from the
  // cached body. Otherwise each sync of headers would make m1's body unsearchable. m2 has no
  // cached body and gets an empty text.
  upsert({message("m1", mb, "in", 100), message("m2", mb, "in", 100)});
  EXPECT_EQ(fts_body(rid("m1")), "quarterly figures");
  EXPECT_EQ(fts_body(rid("m2")), "");
  // The index's sender column joins name and address with a space, and the space stays when the
  // name is empty: "" and "x@y" give " x@y".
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
  // m0 is stored before the trigger exists, so the counts of 1 below are its own row, index entry
  // and sender hit.
  upsert({message("m0", mb, "in", 1)});
  // The trigger lets m1 through and refuses m2, so the batch fails after part of its work is done
  // and has something to undo.
  exec(
      "CREATE TRIGGER no_m2 BEFORE INSERT ON messages WHEN NEW.id='m2' BEGIN SELECT RAISE(ABORT, "
      "'refused'); END");
  auto st = upsert_messages(db(), {message("m1", mb, "in", 1), bad});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().full(), "refused");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  // The sender's hit for m1 must not outlive the failed batch; a retry of the page would otherwise
  // count the same message twice.
  EXPECT_EQ(count("SELECT hits FROM addr_book"), 1);
  // A transaction left open here would make the next BEGIN on this connection fail.
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(MessagesTest, AddressBookFromHeaders) {
  Message first = message("m1", mb, "in", 500);
  first.from_name = "Ann Smith";
  first.from_addr = "ann@example.com";
  Message older = message("m2", mb, "in", 100);
  older.from_name = "";
  older.from_addr = "ANN@example.com";
  // This is the newest of the three at 900, but it has no address, so it must neither add an entry
  // nor move the last time, which stays at 500.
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
  // Puts values in the row that the reader has to survive: text that isn't JSON gives no
  // recipients, and unknown numbers for flag and importance fall back to None and Normal. The two
  // separators in a row, char(31), give the pieces "a", "" and "b".
  exec(
      "UPDATE messages SET to_json='not json', flag=7, importance=5, categories='a' || char(31) || "
      "char(31) || 'b'");
  Message m = **get_message(db(), "m1");
  EXPECT_THAT(m.to, IsEmpty());
  EXPECT_EQ(m.flag, model::FlagStatus::None);
  EXPECT_EQ(m.importance, model::Importance::Normal);
  EXPECT_THAT(m.categories, ElementsAre("a", "b"));  // an empty tag name is dropped
  // SQLite stores text in an integer column if it can't convert it. Unlike the odd values above,
  // this one fails the read, and it fails the conversation list as a whole instead of leaving the
  // message out.
  exec("UPDATE messages SET is_read='no'");
  EXPECT_FALSE(get_message(db(), "m1").ok());
  EXPECT_FALSE(conversation_messages(db(), "conv-m1", 10).ok());
}

TEST_F(MessagesTest, QualifiedColumns) {
  // The names carry the prefix m, so a query using this list has to give the messages table that
  // alias. The order is pinned along with the names.
  EXPECT_EQ(qualified_columns(),
            "m.id, m.mailbox_id, m.folder_id, m.conversation_id, m.subject, m.from_name, "
            "m.from_addr, m.to_json, "
            "m.cc_json, m.received, m.preview, m.is_read, m.flag, m.importance, m.has_attachments, "
            "m.categories, "
            "m.is_draft, m.list_unsubscribe, m.one_click_unsubscribe, m.more_recipients");
}

TEST_F(MessagesTest, RelevanceSearch) {
  // The two matches have the same subject and differ only in age, 100 against 200 days, so the
  // expected order shows that recency decides between equal matches.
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
  // "budg" finds "Budget", so a word matches as a prefix. The draft begins the same way and is the
  // newest match, but is left out.
  EXPECT_THAT(ids(relevant_messages(db(), {"budg"}, 10)), ElementsAre("new", "old"));
  // A double quote would end a quoted string in an FTS5 query. Here it must neither break the
  // query nor split the word: ab"c finds the subject "abc".
  EXPECT_THAT(ids(relevant_messages(db(), {"ab\"c"}, 10)), ElementsAre("quoted"));
  // No words, or only drafts matching: the newest non-drafts.
  EXPECT_THAT(ids(relevant_messages(db(), {}, 2)), ElementsAre("plain", "new"));
  // The one match for this word is a draft, so the list falls back to plain (day 250) and new (day
  // 200), cut at the limit of 2.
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
  // A conversation spans folders and lists the newest first: i1 at 100 from the inbox, then s1 at
  // 10 from the sent mail.
  EXPECT_THAT(ids(conversation_messages(db(), "c", 10)), ElementsAre("i1", "s1"));
  EXPECT_THAT(ids(conversation_messages(db(), "c", 1)), ElementsAre("i1"));
  EXPECT_THAT(ids(recent_sent_messages(db(), 10)), ElementsAre("s2", "s1"));
  // An empty label still records that i2 has been dealt with, so it must not be offered for
  // labelling again.
  ASSERT_TRUE(set_autolabel(db(), "i2", "").ok());
  // Just i1 is left: i3 was received at 5, before the bound of 10, i2 already has its record, and
  // the others lie outside the inbox.
  EXPECT_THAT(ids(messages_to_autolabel(db(), 10, 10)), ElementsAre("i1"));
  Mailbox m = **get_mailbox(db(), mb);
  m.enabled = false;
  ASSERT_TRUE(update_mailbox_settings(db(), m).ok());
  // With the bound at 0, i1 and i3 would both qualify, so the empty list is due to the disabled
  // mailbox.
  EXPECT_THAT(ids(messages_to_autolabel(db(), 0, 10)), IsEmpty());
  // Unlike the list of recent sent mail, this one includes the draft s3. No order is expected of
  // it.
  EXPECT_THAT(*message_ids_in_folder(db(), "sent"),
              ::testing::UnorderedElementsAre("s1", "s2", "s3"));
  ASSERT_TRUE(put_body(db(), MessageBody{"i1", false, "b", "b", {}}).ok());
  // Newest first, without i1, whose body was just stored: o1 at 100, i2 at 50, s3 at 30. Drafts
  // count here, and the mailbox being disabled makes no difference.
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
  // One body is missing in the whole cache, and it belongs to the second mailbox. A shortcut that
  // looked at the totals too loosely would return nothing here.
  EXPECT_THAT(*messages_missing_body(db(), other, 10), ElementsAre("b1"));
  ASSERT_TRUE(put_body(db(), MessageBody{"b1", false, "b", "b", {}}).ok());
  EXPECT_THAT(*messages_missing_body(db(), other, 10), IsEmpty());
  // A new message, or a body removed, is missing again.
  upsert({message("a3", mb, "in", 1)});
  EXPECT_THAT(*messages_missing_body(db(), mb, 10), ElementsAre("a3"));
  // The body goes by plain SQL, not through a store function, and a1 must still be reported, ahead
  // of a3 because it is newer (3 against 1).
  exec("DELETE FROM bodies WHERE message_id='a1'");
  EXPECT_THAT(*messages_missing_body(db(), mb, 10), ElementsAre("a1", "a3"));
}

TEST_F(MessagesTest, DeleteInFolderSkipsMovedMessages) {
  upsert({message("m1", mb, "in", 1), message("m2", mb, "other", 1)});
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "b", "b", {}}).ok());
  // Each id is deleted only if its message is still in the folder named. m2 sits in "other", as
  // after a move, so a late delete for "in" must leave it alone, and the unknown id is no error.
  ASSERT_TRUE(delete_messages_in_folder(db(), {"m1", "m2", "nope"}, "in").ok());
  EXPECT_EQ(*get_message(db(), "m1"), std::nullopt);
  EXPECT_TRUE(get_message(db(), "m2")->has_value());
  // The one index row left is m2's; m1's index row and body had to go along with the message.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  EXPECT_TRUE(delete_messages_in_folder(db(), {}, "in").ok());
}

TEST_F(MessagesTest, RenameCarriesBodyAndSnoozeAndKeepsRowId) {
  upsert({message("old", mb, "in", 1)});
  int64_t before = rid("old");
  ASSERT_TRUE(put_body(db(), MessageBody{"old", false, "b", "b", {}}).ok());
  // Both ids have a snooze before the rename. The one of the old id must win and take the new id's
  // place, which origin_folder makes visible.
  exec(
      "INSERT INTO snoozed(message_id,mailbox_id,origin_folder,due,created) VALUES"
      "('old'," +
      std::to_string(mb) + ",'from-old',5,1),('new'," + std::to_string(mb) + ",'from-new',6,1)");
  // The label record is expected to stay under the old id, unlike the body and the snooze.
  exec("INSERT INTO autolabeled VALUES('old','',1)");
  ASSERT_TRUE(rename_message_id(db(), "old", "new").ok());
  // With the row id unchanged, the index row still belongs to the renamed message.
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
  // The refused rename must also close its transaction, not just leave the rows as they were.
  EXPECT_FALSE(db().db().in_transaction());
}

// What a move keeps of its messages stays until the new id is taken over;
// one never taken over goes once a month old.
TEST_F(MessagesTest, KeptMessageIdsOfAMoveLeaveWithTheRenameOrAfterAMonth) {
  constexpr int64_t kDay = 24 * 3600;
  upsert({message("a", mb, "in", 1)});
  // The last argument is the time of the record, here day 100. b has no cached message, so a
  // record doesn't need one.
  ASSERT_TRUE(remember_moved_messages(db(), {{"a", "a@x"}, {"b", "b@x"}}, 100 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "a"), "a@x");
  EXPECT_EQ(*moved_message_id(db(), "c"), std::nullopt);
  // A second try keeps the same records.
  ASSERT_TRUE(remember_moved_messages(db(), {{"a", "a@x"}}, 101 * kDay).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM moved_messages"), 2);

  // Taking over the new id removes the record of a in the same call, while b, not renamed, keeps
  // its own.
  ASSERT_TRUE(rename_message_id(db(), "a", "a2").ok());
  EXPECT_EQ(*moved_message_id(db(), "a"), std::nullopt);
  EXPECT_EQ(*moved_message_id(db(), "b"), "b@x");

  ASSERT_TRUE(remember_moved_messages(db(), {{"d", "d@x"}}, 130 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "b"), "b@x");  // 30 days old
  // On day 131 the record of b, made on day 100, is 31 days old and goes; a day earlier, at 30, it
  // stayed. The clearing happens inside this call, as a side effect of remembering d.
  ASSERT_TRUE(remember_moved_messages(db(), {{"d", "d@x"}}, 131 * kDay).ok());
  EXPECT_EQ(*moved_message_id(db(), "b"), std::nullopt);
  EXPECT_EQ(*moved_message_id(db(), "d"), "d@x");
}

TEST_F(MessagesTest, CompleteAddress) {
  // The values are address, name, hits and last time. "jo" has to match the start of a word in
  // name or address in either case, so JOE@x and Mary Jones qualify, while Majority, with "jo" in
  // its middle, does not despite its 50 hits.
  exec(
      "INSERT INTO addr_book VALUES('john@x','Johanna Doe',5,10),('b@x','Mary Jones',5,20),"
      "('JOE@x','',9,1),('c@x','Majority',50,1),('d@x','Other',1,1)");
  EXPECT_THAT(*complete_address(db(), "  ", 10), IsEmpty());
  auto found = complete_address(db(), " jo ", 10);
  ASSERT_TRUE(found.ok());
  using P = std::pair<std::string, std::string>;
  // More hits come first, so JOE@x with 9 leads. The other two tie at 5 hits and the later time
  // decides: 20 before 10.
  EXPECT_THAT(*found,
              ElementsAre(P{"", "JOE@x"}, P{"Mary Jones", "b@x"}, P{"Johanna Doe", "john@x"}));
  EXPECT_THAT(*complete_address(db(), "jo", 1), ElementsAre(P{"", "JOE@x"}));
}


// --- headers past the cache's limits ---

TEST(HeaderLimits, Utf8PrefixEndsAtACharacterBoundary) {
  // These characters take 2, 3 and 4 bytes in UTF-8. A cut inside one must drop it whole: "a" plus
  // the 4-byte one within 4 bytes gives "a", and within 5 gives both.
  const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
  struct Case {
    std::string text;
    size_t most;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},          {"abc", 3, "abc"},         {"abc", 2, "ab"},
      {"a" + e, 2, "a"},          {"a" + e, 3, "a" + e},     {euro, 2, ""},
      {"a" + smile, 4, "a"},      {"a" + smile, 5, "a" + smile}, {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_prefix(c.text, c.most), c.want) << c.text << " within " << c.most;
}

// Holds a header that breaks the limits in several ways at once, and the check of what must be
// left of it, so that the writers and the reader are held to one result.
class HugeHeaderTest : public MessagesTest {
 protected:
  // Numbers the recipients from 0 so that a position can be read off the address: the last one
  // kept being To499 means the first 500 were kept, in order.
  static std::vector<model::Recipient> crowd(const std::string& tag, size_t n) {
    std::vector<model::Recipient> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
      out.push_back({tag + " " + std::to_string(i), tag + std::to_string(i) + "@crowd.example"});
    return out;
  }
  // Everything a server can send too much of: 60,000 To and 600 Cc
  // recipients, a 10 MB subject whose 4,096th byte falls inside a
  // character, a megabyte of sender name, a million empty tag names
  // around real ones, one of them too long, and more names than kept.
  Message hostile(const std::string& id) {
    Message m = message(id, mb, "in", 100);
    m.to = crowd("To", 60000);
    m.cc = crowd("Cc", 600);
    // Index 1 lies within the recipients kept, so this long name tests the cut of a name and isn't
    // dropped with the excess.
    m.cc[1].name = std::string(1000, 'n');
    m.to[3].name = "Brace } \"quoted\" \\ [{";  // the column's punctuation inside a name
    m.subject = "a";
    // The leading "a" puts the two-byte characters at an odd offset, so one of them takes bytes
    // 4,096 and 4,097, and the subject has to end at 4,095.
    for (size_t i = 0; i < 5'000'000; ++i) m.subject += "\xc3\xa9";
    m.from_name = std::string(1 << 20, 'f');
    m.categories.assign(1'000'000, "");
    m.categories[10] = "Red category";
    m.categories[20] = std::string(store::kMostCategoryBytes - 1, 'x') + "\xc3\xa9";  // one byte over
    for (int i = 0; i < 60; ++i) m.categories.push_back("tag " + std::to_string(i));
    return m;
  }
  // Returns void because ASSERT macros need that. A failed ASSERT leaves this function but not the
  // calling test.
  void expect_fitted(const Message& got) {
    ASSERT_EQ(got.to.size(), kMostRecipientsEach);
    ASSERT_EQ(got.cc.size(), kMostRecipientsEach);
    EXPECT_EQ(got.to.front(), (model::Recipient{"To 0", "To0@crowd.example"}));
    EXPECT_EQ(got.to.back().address, "To499@crowd.example");
    EXPECT_EQ(got.to[3].name, "Brace } \"quoted\" \\ [{");
    EXPECT_EQ(got.cc[1].name, std::string(kMostNameBytes, 'n'));
    // Adds up what was cut from both lists: 60,000 - 500 = 59,500 To and 600 - 500 = 100 Cc.
    EXPECT_EQ(got.more_recipients, 59500 + 100);
    EXPECT_EQ(got.subject.size(), 4095u);  // "a" and 2,047 two-byte characters
    EXPECT_TRUE(util::is_valid_utf8(got.subject));
    EXPECT_EQ(got.from_name.size(), kMostNameBytes);
    // Empty names must be dropped before the limit is applied, or the first 50 entries would hold
    // one real name. After "Red category" and the shortened name come "tag 0" to "tag 47", 2 + 48
    // = 50.
    ASSERT_EQ(got.categories.size(), kMostCategories);
    EXPECT_EQ(got.categories[0], "Red category");
    EXPECT_EQ(got.categories[1], std::string(store::kMostCategoryBytes - 1, 'x'));
    EXPECT_EQ(got.categories[2], "tag 0");
    EXPECT_EQ(got.categories.back(), "tag 47");
  }
  void expect_index_sound() {
    // FTS5 takes an insert into the column named like the table as a command. This one checks the
    // index, and the statement fails if it is damaged.
    exec("INSERT INTO msg_fts(msg_fts) VALUES('integrity-check')");
  }
};

// Both write paths every backend's headers take cut them the same way, the
// row and its full-text row alike, so a later write can take the text out
// of the index again.
TEST_F(HugeHeaderTest, IsCutWhenStoredByEitherWritePath) {
  using Write = std::function<Status(const Store&, std::vector<Message>)>;
  const std::pair<const char*, Write> paths[] = {
      {"upsert_messages",
       [](const Store& s, std::vector<Message> page) { return upsert_messages(s, page); }},
      {"write_batch",
       [](const Store& s, std::vector<Message> page) { return write_batch(s, page, {}); }},
  };
  for (const auto& [name, write] : paths) {
    SCOPED_TRACE(name);
    // An id for each path makes the first write of both an insert, not an update of the other's
    // row.
    const std::string id = std::string("huge-") + name;
    ASSERT_TRUE(write(db(), {hostile(id)}).ok());
    auto got = get_message(db(), id);
    ASSERT_TRUE(got.ok() && got->has_value());
    expect_fitted(**got);
    // Reads the column lengths directly, since get_message cuts too and would hide a row stored
    // whole. 1,000 recipients at about 50 characters come to some 50,000, against about 3 million
    // uncut.
    EXPECT_LT(count("SELECT length(to_json) + length(cc_json) + length(categories) FROM messages "
                    "WHERE id='" + id + "'"),
              100000);
    expect_index_sound();
    // Stored again as read, it stays as it is: the count isn't added twice.
    ASSERT_TRUE(write(db(), {**got}).ok());
    auto again = get_message(db(), id);
    ASSERT_TRUE(again.ok() && again->has_value());
    expect_fitted(**again);
    // A later header with a short list holds no count of the old one.
    Message small = message(id, mb, "in", 100);
    ASSERT_TRUE(write(db(), {small}).ok());
    EXPECT_EQ(count("SELECT more_recipients FROM messages WHERE id='" + id + "'"), 0);
    expect_index_sound();
  }
}

// A row an older cache stored whole reads back cut, with the count.
TEST_F(HugeHeaderTest, StoredWholeByAnOlderCacheReadsCut) {
  // A normal upsert makes the row and its index entry first; the update below then puts the long
  // values in without passing through a function that cuts.
  upsert({message("old", mb, "in", 100)});
  const Message h = hostile("old");
  auto update = db().db().prepare(
      "UPDATE messages SET to_json=?1, cc_json=?2, subject=?3, from_name=?4, categories=?5 "
      "WHERE id='old'");
  ASSERT_TRUE(update.ok());
  // The values follow the order of ?1 to ?5. more_recipients is not set, so the count expected
  // afterwards must be worked out while reading.
  ASSERT_TRUE(update->bind_all(recipients_json(h.to), recipients_json(h.cc), h.subject,
                               h.from_name, join_categories(h.categories))
                  .ok());
  ASSERT_TRUE(update->run().ok());
  auto got = get_message(db(), "old");
  ASSERT_TRUE(got.ok() && got->has_value());
  expect_fitted(**got);
}

// The other writers of the tag column: a server's changed flags and the
// user's (or the MCP server's) own categorize.
TEST_F(HugeHeaderTest, TagNamesAreCutByEveryWriterOfTheColumn) {
  upsert({message("t", mb, "in", 100)});
  Message flags = hostile("t");
  ASSERT_TRUE(update_message_flags(db(), "in", {flags}).ok());
  auto got = get_message(db(), "t");
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ((*got)->categories.size(), kMostCategories);
  // The getter would cut the names anyway, so the length of the stored column is what shows that
  // the writer did it.
  EXPECT_EQ(count("SELECT length(categories) < 2000 FROM messages WHERE id='t'"), 1);

  // Emptied so that the names read next can only come from the categorize operation.
  exec("UPDATE messages SET categories='' WHERE id='t'");
  model::Op::Categorize op;
  op.ids = {"t"};
  op.categories = flags.categories;
  ASSERT_TRUE(apply_op_locally(db(), model::Op{op}).ok());
  got = get_message(db(), "t");
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ((*got)->categories.size(), kMostCategories);
  EXPECT_EQ((*got)->categories.front(), "Red category");
}

}  // namespace
}  // namespace store::testing
